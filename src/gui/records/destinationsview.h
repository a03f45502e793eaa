#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/panes.h"
#include "records/record.h"

class CQuilleryDoc;
class CRecordListBox;
class QLabel;
struct CReplaceRequest;

// The Destinations pane: the label "Records:" and the record list filling the rest of the
// pane with equal margins. It commits the record editor when the focus leaves the pane for
// another pane of the window, and answers the list's preview request with the Message Preview
// of that record.
class CDestinationsView : public QWidget {
    Q_OBJECT
public:
    // Help context of this pane: 0x20000 plus its layout number.
    static constexpr int kHelpContext = 0x20083;

    explicit CDestinationsView(CQuilleryDoc* doc, QWidget* parent = nullptr);
    ~CDestinationsView() override;

    // Called once by the document window after all four panes exist: the list then draws with
    // the data-fields pane's separator and e-mail field and the document's field names.
    void SetPanes(const CPaneSet& panes);

    // The records shown by the list, in order (a reference into the list; valid until the
    // records next change).
    const std::vector<CRecord>& Records() const;
    // Replaces the records; an empty list shows one default record. Does not mark the
    // document modified.
    void SetRecords(std::vector<CRecord> records);

    CRecordListBox* RecordList() const { return m_pList; }

    // Builds the merged message of record `row` and shows it in the modal Message Preview
    // (the list's preview request lands here). The record editor is committed first; when
    // that removes the record, nothing is shown. The pressed preview mark is cleared after.
    void PreviewRecord(int row);

    // Where the Replace dialog's values come from for ReplaceOne; the main frame installs it
    // and it returns false while no Replace dialog is open. Process-wide, GUI thread only.
    using ReplaceRequestSource = std::function<bool(CReplaceRequest& request)>;
    static void SetReplaceRequestSource(ReplaceRequestSource source);
    // The Replace dialog's "Replace" when it searches the records (posted to the pane). -1 when
    // no Replace dialog is open (nothing done), else 0 after ReplaceInRecords with its values.
    Q_INVOKABLE int ReplaceOne();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnFocusChanged(QWidget* old, QWidget* now);

    CQuilleryDoc* m_pDoc;
    CPaneSet m_panes;
    QLabel* m_pLabel;
    CRecordListBox* m_pList;
};
