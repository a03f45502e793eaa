#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/editablelistview.h"
#include "records/recordlist.h"

class CQuilleryDoc;
class CRecordListDelegate;
class CRecordListModel;

// The record list of the Destinations pane: every record of the document as one row, edited
// in place (see CEditableListView for the shared mouse and key rules), with three marks at the
// right end: preview (asks the pane for a message preview), active (green/red) and sent.
// Extended selection. A view of its document's record model; without a document it owns a
// model of its own.
//
// The document's modified flag is set by opening the editor, toggling a mark with the mouse,
// every key the key rules do not exclude, Delete from the keyboard and the split on Enter;
// CommitEdit alone does not set it, nor do the send cursor's marks.
class CRecordListBox : public CEditableListView {
    Q_OBJECT
public:
    // `doc` (not owned, may be null in tests): its records are shown, edited and repainted as
    // they change, and it receives the modified flag.
    explicit CRecordListBox(CQuilleryDoc* doc, QWidget* parent = nullptr);
    ~CRecordListBox() override;

    CRecordListModel* Model() const { return m_pModel; }
    const CRecordList& List() const;

    // Replaces every record (an open editor is discarded, not committed); an empty vector
    // leaves one default record. Does not mark the document modified.
    void SetRecords(std::vector<CRecord> records);
    // For whole-list commands: runs `change` on the core list, then refreshes the list and puts
    // the caret on the first record. An empty result gets one default record. Callers commit
    // the editor first and set the modified flag as their command requires.
    void ChangeRecords(const std::function<void(CRecordList&)>& change);

    // The references used for drawing (a document's values, set by the constructor when there
    // is a document; they must outlive this list). Repaints.
    void SetDisplayReferences(const std::string* separator, const std::string* emailFieldName,
                              const std::vector<std::string>* fieldNames);
    // Repaints every visible row (after the separator or the e-mail field changed).
    void RefreshDisplay();

    // Deletes every selected record; leaves one default record when none is left; the caret
    // goes to the row of the old caret less the selected rows above it.
    void DeleteSelected();
    // Every record active (or not) and not sent; marks the document modified.
    void SetAllActive(bool active);

    // The send cursor (the send worker calls these on the GUI thread). MarkCurrentRecord
    // repaints the marks of the record it changed and does not mark the document modified.
    std::optional<std::string> GetNextActiveRecord(bool reset);
    void MarkCurrentRecord(RecordMark mark, int value);
    std::ptrdiff_t RunCursor() const;
    void SetRunCursor(std::ptrdiff_t cursor);

    // Row whose preview mark is shown pressed; -1 for none.
    int PreviewedIndex() const;
    void SetPreviewedIndex(int row);

    // Search and replace in the records, from the caret row on, with the in-place editor (the
    // Find and Replace dialogs use them). An empty `text` finds nothing. Matching is
    // case-sensitive with `matchCase`, else case-insensitive. When nothing (more) is found they
    // beep, show "Cannot find the string '<text>'" (ReplaceAll only when it replaced nothing),
    // put the caret on the first record and return false.
    // FindInRecords: selects the next occurrence in the editor and returns true.
    bool FindInRecords(const std::string& text, bool matchCase);
    // ReplaceInRecords: a selected occurrence is replaced and the next one selected; otherwise
    // the next occurrence is only selected. True when it replaced or selected something.
    bool ReplaceInRecords(const std::string& text, bool matchCase, const std::string& replacement);
    // ReplaceAllInRecords: replaces every occurrence in every record from the caret row on;
    // the records receive the new texts as the routine commits between records.
    bool ReplaceAllInRecords(const std::string& text, bool matchCase, const std::string& replacement);

signals:
    // The preview mark of `row` was clicked (delivered through the event queue).
    void previewRequested(int row);

protected:
    void MarkPressed(int row, int x) override;
    QString MarkToolTip(int fromRight) const override;
    void DeleteKey() override;
    void MarkModified() override;
    void OnEditorOpened() override;

private:
    // recordlistsearch.cpp
    bool OpenForSearch(int row);
    bool SearchForward(const QString& text, Qt::CaseSensitivity cs);
    bool SameAsSelected(const QString& text, Qt::CaseSensitivity cs) const;
    bool SkipRecordWithoutMatch(int& row, const QString& text, Qt::CaseSensitivity cs);
    void ReportNotFound(const std::string& text);

    CQuilleryDoc* m_pDoc;
    CRecordListModel* m_pModel;
    CRecordListDelegate* m_pDelegate;
};
