#pragma once

#include <string>
#include <vector>

#include "records/editablelistview.h"

class CFieldListDelegate;
class CFieldListModel;

// The data-field list of the data-fields pane: one row per field name, edited in place like
// the record list (CEditableListView) with these differences: single selection (the selected
// row is the one edited); one preview mark at the right end; the editor commits when it loses
// the focus; opening the editor does not mark the document modified; every change made through
// the list (commit, split, deletion) emits fieldsChanged(), on which the pane marks the
// document modified. A document's list starts again at its first entry whenever it is
// replaced as a whole.
class CFieldListBox : public CEditableListView {
    Q_OBJECT
public:
    // A list of its own, starting with one empty entry.
    explicit CFieldListBox(QWidget* parent = nullptr);
    // A view of `model` (a document's field list; not owned, must outlive the list).
    CFieldListBox(CFieldListModel* model, QWidget* parent);
    ~CFieldListBox() override;

    CFieldListModel* Model() const { return m_pModel; }

    int GetCount() const;
    // The name of `row`; empty for an empty name or a row that does not exist.
    std::string GetFieldName(int row) const;
    // Every entry in order, empty ones included.
    const std::vector<std::string>& FieldNames() const;
    void Append(const std::string& name);
    // Inserts before `row`; at or past the end, appends.
    void InsertAt(const std::string& name, int row);
    void DeleteAt(int row);
    // Leaves the list empty; callers add the empty entry.
    void DeleteAll();
    // Replaces every entry (an open editor is discarded); an empty vector leaves one empty entry.
    // Emits nothing.
    void SetFieldNames(std::vector<std::string> names);
    // Deletes the selected row, keeps at least one (empty) entry and selects the row that took
    // its place (the new last row when the last went). Emits nothing; the caller refreshes.
    void DeleteCurrent();
    // Selects `row` (clamped) and scrolls to it.
    void SelectRow(int row);
    int SelectedRow() const { return CaretRow(); }

    // The e-mail field name drawn in blue (a document's; must outlive the list).
    void SetEmailFieldName(const std::string* emailFieldName);
    void RefreshDisplay();

    int PreviewedIndex() const;
    void SetPreviewedIndex(int row);

signals:
    // A name was edited, added or removed through the list.
    void fieldsChanged();
    // The preview mark of `row` was clicked (delivered through the event queue).
    void previewRequested(int row);
    // The document changed through a key press (the pane marks it modified).
    void modifiedByKey();

protected:
    void MarkPressed(int row, int x) override;
    QString MarkToolTip(int fromRight) const override;
    void DeleteKey() override;
    void MarkModified() override;
    void OnBeginEditWhileOpen() override;
    void AfterCommit() override;
    void AfterSplit() override;
    void OnEditorFocusLost() override;

private:
    CFieldListModel* m_pModel;
    CFieldListDelegate* m_pDelegate;
};
