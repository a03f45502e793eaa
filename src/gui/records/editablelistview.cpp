#include "records/editablelistview.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

#include "records/inplaceedit.h"
#include "records/listmarks.h"

namespace {

bool IsMoveKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

CEditableListView::CEditableListView(int markAreaWidth, QWidget* parent)
    : QListView(parent)
    , m_nMarkAreaWidth(markAreaWidth)
{
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // Below the last row the list is white, whatever the style's base colour.
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
}

CEditableListView::~CEditableListView() = default;

bool CEditableListView::IsEditing() const
{
    return m_pEditor && m_editIndex.isValid();
}

CInPlaceEdit* CEditableListView::Editor() const
{
    return IsEditing() ? m_pEditor.data() : nullptr;
}

int CEditableListView::EditRow() const
{
    return IsEditing() ? m_editIndex.row() : -1;
}

int CEditableListView::CaretRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CEditableListView::SetCaretRow(int row, bool select)
{
    if (!model())
        return;
    const int count = model()->rowCount();
    if (count == 0)
        return;
    const QModelIndex target = model()->index(std::clamp(row, 0, count - 1), 0);
    // In a single-selection list the caret row is the selected row.
    const bool selectRow = select || selectionMode() == QAbstractItemView::SingleSelection;
    selectionModel()->setCurrentIndex(target, selectRow ? QItemSelectionModel::ClearAndSelect
                                                        : QItemSelectionModel::NoUpdate);
    scrollTo(target);
}

void CEditableListView::BeginEdit()
{
    if (IsEditing()) {
        OnBeginEditWhileOpen();
        return;
    }
    if (!model() || model()->rowCount() == 0)
        return;
    const int row = CaretRow() < 0 ? 0 : CaretRow();
    if (OpenEditor(row, true, false))
        OnEditorOpened();
}

bool CEditableListView::OpenEditor(int row, bool selectAll, bool guardFocus)
{
    if (IsEditing())
        return true;
    DropEditor();
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid())
        return false;
    if (CaretRow() != row)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    // Qt gives the new editor the focus inside edit(); the guard keeps that focus move from
    // committing the editor it is opening.
    const bool oldGuard = m_bFocusGuard;
    m_bFocusGuard = guardFocus || oldGuard;
    const bool opened = edit(index, QAbstractItemView::AllEditTriggers, nullptr);
    m_bFocusGuard = oldGuard;
    if (!opened)
        return false;
    auto* editor = qobject_cast<CInPlaceEdit*>(indexWidget(index));
    if (!editor)
        return false;
    m_pEditor = editor;
    m_editIndex = index;
    editor->installEventFilter(this);
    connect(editor, &CInPlaceEdit::focusLost, this, &CEditableListView::EditorFocusLost);
    if (selectAll) {
        editor->selectAll();
    } else {
        editor->deselect();
        editor->setCursorPosition(0);
    }
    return true;
}

void CEditableListView::FocusEditorGuarded()
{
    if (!IsEditing())
        return;
    const bool oldGuard = m_bFocusGuard;
    m_bFocusGuard = true;
    m_pEditor->show();
    m_pEditor->setFocus(Qt::OtherFocusReason);
    m_bFocusGuard = oldGuard;
}

bool CEditableListView::CommitEdit()
{
    if (m_bFocusGuard || !IsEditing())
        return false;
    CInPlaceEdit* editor = m_pEditor;
    const QPersistentModelIndex index = m_editIndex;
    const bool emptied = editor->text().isEmpty();
    // Forget the editor first: closing it moves the focus, and a focus-loss notice delivered
    // meanwhile must find no editor to commit.
    DropEditor();
    editor->removeEventFilter(this);
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);

    bool removed = false;
    if (index.isValid() && emptied && model()->rowCount() >= 2) {
        const int row = index.row();
        model()->removeRow(row);
        // The caret keeps its index (the next entry moved up into it), or goes to the new
        // last entry when the last one went.
        SetCaretRow(std::min(row, model()->rowCount() - 1), false);
        removed = true;
    }
    AfterCommit();
    return removed;
}

void CEditableListView::DropEditor()
{
    if (m_pEditor)
        disconnect(m_pEditor, &CInPlaceEdit::focusLost, this, &CEditableListView::EditorFocusLost);
    m_pEditor = nullptr;
    m_editIndex = QPersistentModelIndex();
}

void CEditableListView::EditorFocusLost()
{
    if (sender() == m_pEditor && IsEditing())
        OnEditorFocusLost();
}

void CEditableListView::HandlePress(QMouseEvent* event)
{
    if (!model() || model()->rowCount() == 0 || event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Rows are found by height alone, as in a list of fixed-height rows.
    const int row = indexAt(QPoint(0, pos.y())).row();
    if (row >= 0 && pos.x() > viewport()->width() - m_nMarkAreaWidth) {
        m_bMarkPressActive = true;
        MarkPressed(row, pos.x());
        viewport()->update(visualRect(model()->index(row, 0)));
        return;
    }
    if (row >= 0 && row == CaretRow()) {
        BeginEdit();
        return;
    }
    CommitEdit();
    QListView::mousePressEvent(event);
}

void CEditableListView::mousePressEvent(QMouseEvent* event)
{
    HandlePress(event);
}

void CEditableListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    HandlePress(event);
}

void CEditableListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bMarkPressActive) {
        m_bMarkPressActive = false;
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void CEditableListView::mouseMoveEvent(QMouseEvent* event)
{
    // A press on a mark selects nothing, so dragging from it must not select either.
    if (m_bMarkPressActive)
        return;
    QListView::mouseMoveEvent(event);
}

void CEditableListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                    const QList<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

bool CEditableListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const bool onRow = model() && indexAt(QPoint(0, help->pos().y())).isValid();
        const int fromRight = viewport()->width() - help->pos().x();
        const QString tip = onRow && fromRight < m_nMarkAreaWidth ? MarkToolTip(fromRight) : QString();
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, viewport());
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

void CEditableListView::keyPressEvent(QKeyEvent* event)
{
    // While the editor is open its rules hold even when the list itself has the focus (a click
    // on a mark gives it the focus): Delete must edit the text, not delete the records.
    if (IsEditing()) {
        // A key the editor ignores climbs back up to this list; handing it over again would
        // recurse until the stack overflows. It is handed over once and dropped if refused.
        if (m_bForwardingKey) {
            event->accept();
            return;
        }
        m_bForwardingKey = true;
        m_pEditor->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendEvent(m_pEditor, event);
        m_bForwardingKey = false;
        event->accept();
        return;
    }
    const int key = event->key();
    if (IsEnterKey(key)) {
        BeginEdit();
        MarkModified();
        return;
    }
    if (key == Qt::Key_Escape)
        return;
    if (IsMoveKey(key)) {
        QListView::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        DeleteKey();
        return;
    }
    MarkModified();
    QListView::keyPressEvent(event);
}

bool CEditableListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && IsEditing() && watched == m_pEditor)
        return HandleEditorKey(static_cast<QKeyEvent*>(event));
    return QListView::eventFilter(watched, event);
}

bool CEditableListView::HandleEditorKey(QKeyEvent* event)
{
    const int key = event->key();
    if (IsEnterKey(key)) {
        MarkModified();
        SplitOnEnter();
        return true;
    }
    if (key == Qt::Key_Escape) {
        CommitEdit();
        return true;
    }
    if (IsMoveKey(key)) {
        MoveWithEditor(event);
        return true;
    }
    MarkModified();
    return false;
}

void CEditableListView::SplitOnEnter()
{
    CInPlaceEdit* editor = m_pEditor;
    const QString text = editor->text();
    if (text.isEmpty())
        return;
    int start = editor->cursorPosition();
    int end = start;
    if (editor->hasSelectedText()) {
        start = editor->selectionStart();
        end = editor->selectionEnd();
    }
    const QString before = text.left(start);
    const QString after = text.mid(end);
    if (before.isEmpty() && after.isEmpty()) {
        editor->clear();
        return;
    }
    const int row = m_editIndex.row();
    int newRow = row;
    if (!before.isEmpty()) {
        editor->setText(before);
        CommitEdit();
        newRow = row + 1;
        model()->insertRow(newRow);
        model()->setData(model()->index(newRow, 0), after, Qt::EditRole);
    } else {
        editor->setText(after);
        CommitEdit();
        model()->insertRow(newRow);
    }
    // Only the caret moves (the selection stays), except in a single-selection list, where the
    // caret row is the selected row.
    SetCaretRow(newRow, false);
    MarkModified();
    AfterSplit();
    BeginEdit();
}

void CEditableListView::MoveWithEditor(QKeyEvent* event)
{
    const int key = event->key();
    const int editedRow = m_editIndex.row();
    m_pEditor->SetNotifyOnFocusLoss(false);
    if (CommitEdit()) {
        // The caret stands on the entry that followed the removed one, which is where Down
        // leads; when the last entry went it stands on the new last one, which is where Up
        // leads. Either way it is already on the neighbour.
        const bool lastRemoved = editedRow >= model()->rowCount();
        if (key == Qt::Key_Down || (key == Qt::Key_Up && lastRemoved)) {
            BeginEdit();
            return;
        }
    }
    const int caret = CaretRow();
    if (caret >= 0)
        viewport()->update(visualRect(model()->index(caret, 0)));
    QKeyEvent move(QEvent::KeyPress, key, event->modifiers());
    QListView::keyPressEvent(&move);
    BeginEdit();
}
