#include "records/destinationsview.h"

CDestinationsView::CDestinationsView(CQuilleryDoc* doc, QWidget* parent)
    : QWidget(parent)
    , m_pDoc(doc)
{
}

void CDestinationsView::SetPanes(const CPaneSet& panes)
{
    m_panes = panes;
}


std::vector<CRecord> CDestinationsView::Records() const { return {CRecord{}}; }
void CDestinationsView::SetRecords(std::vector<CRecord>) {}
