#include "recordfiles/databaseview.h"

CDatabaseView::CDatabaseView(CQuilleryDoc* doc, QWidget* parent)
    : QWidget(parent)
    , m_pDoc(doc)
{
}

void CDatabaseView::SetPanes(const CPaneSet& panes)
{
    m_panes = panes;
}

std::string CDatabaseView::Separator() const { return ";"; }
void CDatabaseView::SetSeparator(const std::string&) {}
std::string CDatabaseView::EmailFieldName() const { return "(none)"; }
void CDatabaseView::SetEmailFieldName(const std::string&) {}
std::vector<std::string> CDatabaseView::FieldNames() const { return {std::string()}; }
void CDatabaseView::SetFieldNames(const std::vector<std::string>&) {}

void CDatabaseView::TakeOverEntries() {}
