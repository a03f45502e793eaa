/*
 * Routes the Edit menu to whichever edit field has the focus inside the active document window,
 * and falls back to the document's undo history for Undo and Redo. Every command looks the field
 * up again through FocusedEditField(), acts on it and ends in UpdateEditActions(), which also runs
 * on signals from the focus, the field, the clipboard, the MDI area and the undo stack. The two
 * search dialogs are created on demand and tracked by guarded pointers. While a Replace dialog is
 * open, the message and destinations views fetch its values through a callback registered here.
 */
#include "app/editcommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUndoStack>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/finddlg.h"
#include "app/mainframe.h"
#include "app/recordcommandwiring.h"
#include "app/replacedlg.h"
#include "common/undokeys.h"
#include "document/quillerydoc.h"
#include "editor/messageview.h"
#include "records/destinationsview.h"

namespace {

bool ClipboardHasText()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// A field with an undo of its own: one whose text is not document text.
bool HasOwnUndo(const QWidget* field)
{
    // A field that never had the property set yields an invalid variant, which converts to false,
    // so it counts as having its own undo.
    return field && !field->property(kDocumentUndoProperty).toBool();
}

// Undo() and UpdateEditActions() both ask this, so the menu state and the command agree on whose
// history is stepped. Null fields and other widget types give false.
bool OwnUndoAvailable(QWidget* field, bool redo)
{
    if (!HasOwnUndo(field))
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return redo ? line->isRedoAvailable() : line->isUndoAvailable();
    QTextDocument* document = nullptr;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        document = plain->document();
    else if (auto* rich = qobject_cast<QTextEdit*>(field))
        document = rich->document();
    return document && (redo ? document->isRedoAvailable() : document->isUndoAvailable());
}

}  // namespace

CEditCommands::CEditCommands(CMainFrame* mainFrame)
    : QObject(mainFrame)
    , m_pMainFrame(mainFrame)
    , m_pMdiArea(mainFrame->MdiArea())
{
    setObjectName(QStringLiteral("editCommands"));
    using namespace command;
    // The order here must match the enabled[] array in UpdateEditActions(), which is paired with
    // this list by index. Redo is kept apart in its own member.
    for (int id : {kEditUndo, kEditCut, kEditCopy, kEditPaste, kEditSelectAll})
        m_editActions.append(mainFrame->Action(id));
    m_pRedoAction = mainFrame->Action(kEditRedo);
    connect(mainFrame->Action(kEditUndo), &QAction::triggered, this, &CEditCommands::Undo);
    connect(m_pRedoAction, &QAction::triggered, this, &CEditCommands::Redo);
    connect(mainFrame->Action(kEditCut), &QAction::triggered, this, &CEditCommands::Cut);
    connect(mainFrame->Action(kEditCopy), &QAction::triggered, this, &CEditCommands::Copy);
    connect(mainFrame->Action(kEditPaste), &QAction::triggered, this, &CEditCommands::Paste);
    connect(mainFrame->Action(kEditSelectAll), &QAction::triggered, this, &CEditCommands::SelectAll);
    connect(mainFrame->Action(kEditFind), &QAction::triggered, this, &CEditCommands::OpenFindDialog);
    connect(mainFrame->Action(kEditReplace), &QAction::triggered, this, &CEditCommands::OpenReplaceDialog);
    // Find and Replace are switched on once; UpdateEditActions() does not touch them.
    mainFrame->Action(kEditFind)->setEnabled(true);
    mainFrame->Action(kEditReplace)->setEnabled(true);

    // The state follows the focus, the focused field's text and selection, and the clipboard.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        WatchFocusedField(now);
        UpdateEditActions();
    });
    // Paste depends on whether the clipboard holds text, which can change while the focus stays
    // put.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &CEditCommands::UpdateEditActions);
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CEditCommands::UpdateEditActions);

    // The message pane's ReplaceOne reads the values of the Replace dialog open at that moment.
    // The same for the destinations pane's ReplaceOne.
    QPointer<CEditCommands> self(this);
    // The views keep this callback outside the object's lifetime, hence the guarded pointer
    // instead of a plain this. It returns false, leaving the request unfilled, when no Replace
    // dialog is open.
    auto source = [self](CReplaceRequest& request) {
        if (!self || !self->m_pReplaceDlg)
            return false;
        self->m_pReplaceDlg->FillRequest(request);
        return true;
    };
    CMessageView::SetReplaceRequestSource(source);
    CDestinationsView::SetReplaceRequestSource(source);
    UpdateEditActions();
}

CEditCommands::~CEditCommands()
{
    // The sources are set on the view classes, not on single views, so they are withdrawn when
    // their provider goes.
    CMessageView::SetReplaceRequestSource({});
    CDestinationsView::SetReplaceRequestSource({});
}

CEditCommands* CEditCommands::Of(const QWidget* mainFrame)
{
    // Works because the constructor makes the object a direct child of the main frame; deeper
    // descendants are not searched.
    return mainFrame ? mainFrame->findChild<CEditCommands*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

CChildFrame* CEditCommands::ActiveChildFrame() const
{
    if (!m_pMdiArea)
        return nullptr;
    // Qt reports no active subwindow while another top-level window, such as the modeless Find
    // dialog, is active. The current subwindow still names the document the user was working in.
    QMdiSubWindow* window = m_pMdiArea->activeSubWindow();
    if (!window)
        window = m_pMdiArea->currentSubWindow();
    return window ? qobject_cast<CChildFrame*>(window->widget()) : nullptr;
}

QWidget* CEditCommands::FocusedEditField() const
{
    QWidget* focus = QApplication::focusWidget();
    CChildFrame* frame = ActiveChildFrame();
    // A focus widget outside the active document window is rejected, so typing in a search
    // dialog's own box does not make that box the target of the Edit menu.
    if (!focus || !frame || !frame->ActivePane() || !frame->isAncestorOf(focus))
        return nullptr;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus))
        return focus;
    return nullptr;
}

void CEditCommands::WatchFocusedField(QWidget* field)
{
    // The previous field's connections go first; otherwise each return to a field would add
    // another set and run the update several times per change.
    for (const QMetaObject::Connection& connection : m_fieldConnections)
        disconnect(connection);
    m_fieldConnections.clear();
    m_pWatchedField = field;
    auto update = [this] { UpdateEditActions(); };
    // A widget that is none of the three editor kinds, or null, simply leaves nothing connected.
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        m_fieldConnections << connect(line, &QLineEdit::selectionChanged, this, update)
                           << connect(line, &QLineEdit::textChanged, this, update);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        m_fieldConnections << connect(plain, &QPlainTextEdit::selectionChanged, this, update)
                           << connect(plain, &QPlainTextEdit::textChanged, this, update);
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        m_fieldConnections << connect(rich, &QTextEdit::selectionChanged, this, update)
                           << connect(rich, &QTextEdit::textChanged, this, update);
    }
}

void CEditCommands::WatchUndoStack()
{
    CChildFrame* frame = ActiveChildFrame();
    QUndoStack* stack = frame ? frame->Document()->UndoStack() : nullptr;
    // UpdateEditActions() calls this on each run, so an unchanged stack returns early instead of
    // being connected again.
    if (stack == m_pWatchedStack)
        return;
    // Only the active document's stack may drive the actions; after a window switch the former one
    // is let go. With no document open the watched stack becomes null.
    disconnect(m_stackConnection);
    m_pWatchedStack = stack;
    if (stack)
        m_stackConnection = connect(stack, &QUndoStack::indexChanged, this, &CEditCommands::UpdateEditActions);
}

// Reads the state afresh instead of tracking changes, so it can be called at any time and from any
// signal. With no focused field both flags stay false, which disables Cut, Copy, Paste and Select
// All, while Undo and Redo may still be enabled by the document.
void CEditCommands::UpdateEditActions()
{
    QWidget* field = FocusedEditField();
    bool hasSelection = false;
    bool hasText = false;
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        hasSelection = line->hasSelectedText();
        hasText = !line->text().isEmpty();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        hasSelection = plain->textCursor().hasSelection();
        hasText = !plain->document()->isEmpty();
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        hasSelection = rich->textCursor().hasSelection();
        hasText = !rich->document()->isEmpty();
    }
    WatchUndoStack();
    CChildFrame* frame = ActiveChildFrame();
    const QUndoStack* stack = frame ? frame->Document()->UndoStack() : nullptr;
    // Either history is enough, in the same order Undo() tries them: an open in-place editor
    // without typing of its own still leaves Undo enabled when the document has a step to take
    // back.
    const bool canUndo = OwnUndoAvailable(field, false) || (stack && stack->canUndo());
    const bool canRedo = OwnUndoAvailable(field, true) || (stack && stack->canRedo());
    if (m_pRedoAction)
        m_pRedoAction->setEnabled(canRedo);
    // Undo, Cut, Copy, Paste, Select All.
    const bool enabled[] = {canUndo, hasSelection, hasSelection, field != nullptr && ClipboardHasText(),
                            hasText};
    // Index i picks both the action and its state, for example i = 3 is Paste, which needs a
    // focused field and text on the clipboard. Actions already destroyed read as null and are
    // skipped.
    for (int i = 0; i < m_editActions.size(); ++i) {
        if (QAction* action = m_editActions.at(i))
            action->setEnabled(enabled[i]);
    }
}

// The field's own typing is undone first; only when it has none does the document step back.
// Without a field and without a document nothing happens.
void CEditCommands::Undo()
{
    QWidget* field = FocusedEditField();
    if (OwnUndoAvailable(field, false)) {
        if (auto* line = qobject_cast<QLineEdit*>(field))
            line->undo();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
            plain->undo();
        else if (auto* rich = qobject_cast<QTextEdit*>(field))
            rich->undo();
    } else if (CChildFrame* frame = ActiveChildFrame()) {
        // An open in-place editor would write its text over the step undone in its row.
        frame->Document()->CommitRecordEdit();
        // Both commits come before the document's step, for the same reason.
        frame->Document()->CommitFieldEdit();
        frame->Document()->Undo();
    }
    UpdateEditActions();
}

// Mirrors Undo(), with the choice between field and document made by what can be redone. A field
// that can undo but not redo therefore passes the command on to the document.
void CEditCommands::Redo()
{
    QWidget* field = FocusedEditField();
    if (OwnUndoAvailable(field, true)) {
        if (auto* line = qobject_cast<QLineEdit*>(field))
            line->redo();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
            plain->redo();
        else if (auto* rich = qobject_cast<QTextEdit*>(field))
            rich->redo();
    } else if (CChildFrame* frame = ActiveChildFrame()) {
        // Open in-place edits are closed before the step here too.
        frame->Document()->CommitRecordEdit();
        frame->Document()->CommitFieldEdit();
        frame->Document()->Redo();
    }
    UpdateEditActions();
}

// With no focused field all three casts give null and nothing is cut. Copy(), Paste() and
// SelectAll() rely on the same behaviour.
void CEditCommands::Cut()
{
    QWidget* field = FocusedEditField();
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->cut();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->cut();
    else if (auto* rich = qobject_cast<QTextEdit*>(field))
        rich->cut();
    UpdateEditActions();
}

void CEditCommands::Copy()
{
    QWidget* field = FocusedEditField();
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->copy();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->copy();
    else if (auto* rich = qobject_cast<QTextEdit*>(field))
        rich->copy();
    UpdateEditActions();
}

void CEditCommands::Paste()
{
    QWidget* field = FocusedEditField();
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->paste();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->paste();
    else if (auto* rich = qobject_cast<QTextEdit*>(field))
        rich->paste();
    UpdateEditActions();
}

void CEditCommands::SelectAll()
{
    QWidget* field = FocusedEditField();
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->selectAll();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        plain->selectAll();
        // Selecting everything moves the cursor to the end of the text, so the view is scrolled to
        // it.
        plain->ensureCursorVisible();
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        rich->selectAll();
        rich->ensureCursorVisible();
    }
    UpdateEditActions();
}

void CEditCommands::PlaceAndShow(QWidget* dialog)
{
    // The window's frame, and with it the width the placement is measured by, exists only once
    // the dialog is shown; it is moved before the event loop draws it.
    dialog->show();
    const QRect frame = m_pMainFrame->frameGeometry();
    const int rightEdge = frame.x() + frame.width();
    const QRect own = dialog->frameGeometry();
    // With a main frame at x = 100 and 1000 wide, the right edge is 1100; a dialog 400 wide goes
    // to 1100 - 420 = 680 and ends at 1080, 20 pixels inside that edge. The cast drops any
    // fraction.
    const int left = rightEdge - static_cast<int>(1.05 * own.width());
    // The top a dialog over its owner gets anyway: centred on the main frame's height.
    const int top = frame.y() + (frame.height() - own.height()) / 2;
    dialog->move(left, top);
}

void CEditCommands::OpenFindDialog()
{
    // At most one Find dialog exists: a second request brings the open one forward and keeps what
    // was typed in it.
    if (m_pFindDlg) {
        m_pFindDlg->raise();
        m_pFindDlg->activateWindow();
        return;
    }
    m_pFindDlg = new CFindDlg(m_pMainFrame);
    // Close, Esc and the close box all end in finished(): the reference goes at once, before
    // the window is deleted later.
    connect(m_pFindDlg, &QDialog::finished, this, [this] { m_pFindDlg = nullptr; });
    PlaceAndShow(m_pFindDlg);
}

void CEditCommands::OpenReplaceDialog()
{
    if (m_pReplaceDlg) {
        m_pReplaceDlg->raise();
        m_pReplaceDlg->activateWindow();
        return;
    }
    m_pReplaceDlg = new CReplaceDlg(m_pMainFrame);
    // Once this is null, the callback set up in the constructor reports that there is no request
    // to fill, even if the dialog object still exists.
    connect(m_pReplaceDlg, &QDialog::finished, this, [this] { m_pReplaceDlg = nullptr; });
    PlaceAndShow(m_pReplaceDlg);
}

void ConnectDocumentCommands(CMainFrame* mainFrame)
{
    // A repeated call must not connect the actions twice, or one click would run each command
    // twice. The existing child object serves as the mark that the work is done.
    if (CEditCommands::Of(mainFrame))
        return;
    // The main frame owns the new object as its parent, so the pointer is not kept here.
    new CEditCommands(mainFrame);
    ConnectRecordCommands(mainFrame);
}
