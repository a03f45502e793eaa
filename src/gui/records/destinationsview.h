#pragma once

#include <QFont>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "records/record.h"

class CQuilleryDoc;
class CRecordListBox;
class QLabel;
struct CReplaceRequest;

// The Destinations pane: the label "Records:" and the record list filling the rest of the
// pane with equal margins, a view of the document's records. It commits the record editor
// when the focus leaves the pane for another pane of the window, and answers the list's
// preview request with the Message Preview of that record, built from the document.
class CDestinationsView : public QWidget {
    Q_OBJECT
public:
    // Help context of this pane: 0x20000 plus its layout number.
    static constexpr int kHelpContext = 0x20083;

    explicit CDestinationsView(CQuilleryDoc* doc, QWidget* parent = nullptr);
    ~CDestinationsView() override;

    // Where the preview takes its font from (the window's message font); without one the
    // pane's own font.
    using FontSource = std::function<QFont()>;
    void SetMessageFontSource(FontSource source);

    // The records shown by the list, in order (a reference into the list; valid until the
    // records next change).
    const std::vector<CRecord>& Records() const;
    // Replaces the document's records; an empty list shows one default record. Does not mark
    // the document modified.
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
    FontSource m_fontSource;
    QLabel* m_pLabel;
    CRecordListBox* m_pList;
};
