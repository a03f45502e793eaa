#include "document/quillerydoc.h"

#include <QFileInfo>

CQuilleryDoc::CQuilleryDoc(QObject* parent)
    : QObject(parent)
{
}

CQuilleryDoc::~CQuilleryDoc() = default;

void CQuilleryDoc::SetPanes(const CPaneSet& panes)
{
    m_panes = panes;
}

void CQuilleryDoc::SetModifiedFlag(bool modified)
{
    if (m_bModified == modified)
        return;
    m_bModified = modified;
    emit modifiedChanged(modified);
}

void CQuilleryDoc::SetPathName(const QString& path)
{
    m_pathName = path;
    SetTitle(QFileInfo(path).fileName());
}

void CQuilleryDoc::SetTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(title);
}
