#include "document/quillerydoc.h"

#include <QFile>
#include <QFileInfo>

#include "document/documentdata.h"
#include "document/documentfile.h"
#include "editor/messageview.h"
#include "run/markjournal.h"
#include "records/destinationsview.h"
#include "recordfiles/databaseview.h"

namespace {

// Paths (and the reasons the core gives, which quote them) are in the file system's own
// encoding, not document text.
std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

}  // namespace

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

bool CQuilleryDoc::SaveFile(const QString& path, QString* error)
{
    CDocumentData data;
    data.subject = m_panes.message->Subject();
    data.body = m_panes.message->Body();
    data.records.Assign(m_panes.destinations->Records());
    // The separator and e-mail field are read from the pane's controls, as typed.
    m_panes.database->TakeOverEntries();
    data.emailFieldName = m_panes.database->EmailFieldName();
    data.separator = m_panes.database->Separator();
    data.fieldNames = m_panes.database->FieldNames();
    data.extras = m_extras;

    std::string reason;
    if (!SaveDocumentFile(NativePath(path), data, &reason)) {
        if (error)
            *error = QFile::decodeName(reason.c_str());
        return false;
    }
    // The file now holds the records as the user has them; marks a finished mailing run kept
    // beside it are in there or were undone on purpose (a run still writing keeps its journal).
    (void)RemoveMarkJournal(NativePath(path));
    SetPathName(path);
    SetModifiedFlag(false);
    return true;
}

bool CQuilleryDoc::LoadFile(const QString& path, QString* error)
{
    CDocumentData data;
    std::string reason;
    if (!LoadDocumentFile(NativePath(path), data, &reason)) {
        if (error)
            *error = QFile::decodeName(reason.c_str());
        return false;
    }
    m_panes.message->SetSubject(data.subject);
    m_panes.message->SetBody(data.body);
    // The e-mail field is set before the field list arrives; the pane keeps the name and
    // picks it once its choices are rebuilt from the list.
    m_panes.database->SetEmailFieldName(data.emailFieldName);
    m_panes.database->SetSeparator(data.separator);
    // Marks a mailing run kept beside the file without saving them into it (it was killed, or
    // its document was changed) are folded in, so no delivered record is sent again. A journal
    // that cannot be folded stays for the next open; the document opens all the same.
    (void)FoldMarkJournal(NativePath(path), data);
    m_panes.destinations->SetRecords(data.records.LoadedRecords().empty() ? data.records.Records()
                                                                          : data.records.ReleaseLoadedRecords());
    m_panes.database->SetFieldNames(data.fieldNames);
    m_fieldNames = std::move(data.m_fieldNames);
    m_extras = std::move(data.extras);
    emit extrasLoaded();

    SetPathName(path);
    // Filling the panes reports changes; a document just read is unmodified.
    SetModifiedFlag(false);
    return true;
}
