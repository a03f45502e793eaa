#pragma once

#include <QObject>
#include <QPointer>

#include "app/finddlg.h"
#include "app/replacedlg.h"

class CChildFrame;
class CMainFrame;
class QAction;
class QMdiArea;
class QWidget;

// The Edit menu of the main frame: Cut, Copy, Paste and Select All act on the edit field
// that has the keyboard focus inside the active document window (the subject and message
// editors, the field separator, the lists' in-place editors), and are enabled by its state.
// Undo and Redo step the active document's history, which holds the typing of the subject and
// body and every record edit and command; only a field whose text is not yet in the document
// (an open in-place editor with typing of its own, the separator box) undoes its own typing;
// an in-place editor with nothing of its own to undo is closed and the document's step undone.
// Find and Replace open the two modeless search dialogs, at most one of each, owned by the
// main frame. A child of the main frame; GUI thread only.
class CEditCommands : public QObject {
    Q_OBJECT
public:
    // Connects the Edit menu's actions of `mainFrame` and keeps their enabled state current.
    explicit CEditCommands(CMainFrame* mainFrame);
    ~CEditCommands() override;

    // The commands' owner of `mainFrame`, or nullptr when it has none.
    static CEditCommands* Of(const QWidget* mainFrame);

    // The focused single- or multi-line edit field of the active document window; nullptr
    // when the focus is elsewhere (a list, a button, another window).
    QWidget* FocusedEditField() const;

    // Find / Replace: brings an open dialog to the front, else creates it and places it so
    // that its left edge lies 1.05 dialog widths left of the main frame's right edge.
    void OpenFindDialog();
    void OpenReplaceDialog();
    // The open dialogs; nullptr once closed.
    CFindDlg* FindDialog() const { return m_pFindDlg; }
    CReplaceDlg* ReplaceDialog() const { return m_pReplaceDlg; }

    // Re-evaluates the enabled state of the five edit commands.
    void UpdateEditActions();

private:
    void Undo();
    void Redo();
    void WatchUndoStack();
    void Cut();
    void Copy();
    void Paste();
    void SelectAll();
    void WatchFocusedField(QWidget* field);
    void PlaceAndShow(QWidget* dialog);
    CChildFrame* ActiveChildFrame() const;

    CMainFrame* m_pMainFrame;
    // Focus changes arrive while the main frame is being destroyed too; these go away with
    // their objects instead of dangling.
    QPointer<QMdiArea> m_pMdiArea;
    QList<QPointer<QAction>> m_editActions;
    QPointer<QAction> m_pRedoAction;
    QPointer<QObject> m_pWatchedStack;
    QMetaObject::Connection m_stackConnection;
    QPointer<CFindDlg> m_pFindDlg;
    QPointer<CReplaceDlg> m_pReplaceDlg;
    QPointer<QWidget> m_pWatchedField;
    QList<QMetaObject::Connection> m_fieldConnections;
};

// The one call the main frame makes once its actions exist: connects the Edit menu (above) and
// the Records, Import and Export menus' record commands to the active document window.
void ConnectDocumentCommands(CMainFrame* mainFrame);
