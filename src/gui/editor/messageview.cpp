#include "editor/messageview.h"

CMessageView::CMessageView(CQuilleryDoc* doc, QWidget* parent)
    : QWidget(parent)
    , m_pDoc(doc)
{
}

void CMessageView::SetPanes(const CPaneSet& panes)
{
    m_panes = panes;
}

std::string CMessageView::Subject() const { return {}; }
void CMessageView::SetSubject(const std::string&) {}
std::string CMessageView::Body() const { return {}; }
void CMessageView::SetBody(const std::string&) {}
