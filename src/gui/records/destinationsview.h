#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "app/panes.h"
#include "records/record.h"

class CQuilleryDoc;

class CDestinationsView : public QWidget {
    Q_OBJECT
public:
    // Help context of this pane: 0x20000 plus its layout number.
    static constexpr int kHelpContext = 0x20083;

    explicit CDestinationsView(CQuilleryDoc* doc, QWidget* parent = nullptr);

    // Called once by the document window after all four panes exist.
    void SetPanes(const CPaneSet& panes);

    // The records shown by the list, in order.
    std::vector<CRecord> Records() const;
    // Replaces the records; an empty list shows one default record.
    void SetRecords(std::vector<CRecord> records);

private:
    CQuilleryDoc* m_pDoc;
    CPaneSet m_panes;
};
