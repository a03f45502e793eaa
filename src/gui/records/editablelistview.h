#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>

class CInPlaceEdit;

// The behaviour the record list and the field list share: a list of 16-pixel rows with a
// mark area at the right end, edited in place like a simple line editor.
//
// - A press or double-click on a row's mark area goes to MarkPressed() and changes neither the
//   selection nor the caret. A press on the caret row's text opens the editor; a press
//   elsewhere commits the editor first and then selects as a list does.
// - Without an editor: Enter opens it, Escape does nothing, Up/Down/Page Up/Page Down move,
//   Delete/Backspace call DeleteKey(); every other key marks the document modified.
// - With the editor open: Enter splits the entry at the selection, Escape commits, Up/Down/
//   Page Up/Page Down commit and reopen the editor on the neighbouring row; other keys go to
//   the editor and mark the document modified. These rules hold also while the list itself
//   has the focus (the key is handed to the editor). A split moves only the caret (in an
//   extended-selection list the selection stays).
// - CommitEdit() writes the editor's text back and closes it; an emptied entry is removed
//   when at least one other entry remains.
// Subclasses supply the model, the mark area and the differences listed with the hooks.
class CEditableListView : public QListView {
    Q_OBJECT
public:
    explicit CEditableListView(int markAreaWidth, QWidget* parent = nullptr);
    ~CEditableListView() override;

    // Opens the editor on the caret row with all its text selected and gives it the focus.
    // Does nothing when an editor is open (beyond OnBeginEditWhileOpen) or the list is empty.
    void BeginEdit();
    // Writes the editor's text into its entry and closes the editor. Returns true when the
    // entry was removed because its text was empty and other entries exist. Does nothing and
    // returns false without an editor, or while the focus guard is set.
    bool CommitEdit();

    bool IsEditing() const;
    // The open editor, or nullptr.
    CInPlaceEdit* Editor() const;
    // The row being edited, or -1.
    int EditRow() const;

    // The caret row (the current row), or -1 when there is none.
    int CaretRow() const;
    // Moves the caret to `row` (clamped to the list) and scrolls it into view; with `select`
    // that row becomes the only selected one, otherwise the selection stays as it is.
    void SetCaretRow(int row, bool select);

protected:
    bool viewportEvent(QEvent* event) override;

    // --- hooks ---
    // A press on the mark area of `row` at viewport x `x`.
    virtual void MarkPressed(int row, int x) = 0;
    // The tool tip of the mark `fromRight` pixels left of the viewport's right edge; empty
    // for none.
    virtual QString MarkToolTip(int fromRight) const = 0;
    // Delete or Backspace without an editor.
    virtual void DeleteKey() = 0;
    virtual void MarkModified() = 0;
    // The editor was just opened by BeginEdit (not by a search).
    virtual void OnEditorOpened() {}
    // BeginEdit was called while the editor is open.
    virtual void OnBeginEditWhileOpen() {}
    // A commit just ended (after a possible removal).
    virtual void AfterCommit() {}
    // A split just inserted its new entry and moved the caret there, before the editor reopens.
    virtual void AfterSplit() {}
    // The editor lost the keyboard focus (its notify flag was set).
    virtual void OnEditorFocusLost() {}

    // Opens the editor on `row` (moving the caret there without changing the selection).
    // `selectAll` selects the text, otherwise the insertion point is at the start. While the
    // editor takes the focus the focus guard is set when `guardFocus` is true.
    bool OpenEditor(int row, bool selectAll, bool guardFocus);
    // Gives the open editor the focus with the focus guard set.
    void FocusEditorGuarded();
    bool FocusGuard() const { return m_bFocusGuard; }
    int MarkAreaWidth() const { return m_nMarkAreaWidth; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Every row has the same fixed size, so a changed text or mark never moves a row: the rows
    // are repainted without the relayout of the whole list QListView would start, whose cost
    // grows with the number of rows.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HandlePress(QMouseEvent* event);
    bool HandleEditorKey(QKeyEvent* event);
    void SplitOnEnter();
    void MoveWithEditor(QKeyEvent* event);
    void EditorFocusLost();
    void DropEditor();

    int m_nMarkAreaWidth;
    QPointer<CInPlaceEdit> m_pEditor;
    QPersistentModelIndex m_editIndex;
    bool m_bFocusGuard = false;
    bool m_bMarkPressActive = false;
    bool m_bForwardingKey = false;
};
