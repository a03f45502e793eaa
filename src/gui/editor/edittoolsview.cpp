#include "editor/edittoolsview.h"

CEditToolsView::CEditToolsView(CQuilleryDoc* doc, QWidget* parent)
    : QWidget(parent)
    , m_pDoc(doc)
{
}

void CEditToolsView::SetPanes(const CPaneSet& panes)
{
    m_panes = panes;
}

void CEditToolsView::UpdateButtons() {}
