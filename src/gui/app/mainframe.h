#pragma once

#include <QMainWindow>
#include <QStringList>
#include <map>

#include "app/recentfilelist.h"

class CChildFrame;
class CKeyIndicators;
class CRecordCountIndicator;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

// The program's main window: an MDI area of document windows (CChildFrame), the menus
// (resource 128 while no document is open, 129 while one is), accelerators, the toolbar, the
// status bar and the recent-file list. Every command exists as a QAction reachable by its id
// (commandids.h); commands other parts of the program handle start disabled until they are
// connected and enabled there.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The action of command `commandId`, or nullptr for an unknown id. Owned by the frame.
    QAction* Action(int commandId) const;

    // 128 or 129: which menu resource the menu bar shows.
    int MenuId() const;
    // The menus currently on the menu bar, left to right.
    QList<QMenu*> VisibleMenus() const;

    // File New: a new document window titled "Message<n>" (n counts from 1). Never null.
    CChildFrame* NewDocument();
    // File Open of `path`: activates the window that already shows it, else opens it in a
    // new window. Returns nullptr when the file cannot be read or is not a document; the user
    // has been told why and no window is left open.
    CChildFrame* OpenDocumentFile(const QString& path);
    // The open file dialog ("Quillery Files (*.qlr)"), then OpenDocumentFile.
    void PromptAndOpen();

    CChildFrame* ActiveChildFrame() const;
    CChildFrame* FindChildFrame(const QString& path) const;
    QList<CChildFrame*> ChildFrames() const;
    QMdiArea* MdiArea() const { return m_pMdiArea; }

    CRecentFileList& RecentFiles() { return m_recentFiles; }
    // Re-reads the recent-file list from the settings and shows it in the File menus.
    void LoadRecentFiles();

    // Help for `context`; with 0 (kHelpContentsContext) the help contents. The program ships
    // no help file, so nothing opens: the request is only announced by helpRequested.
    void RequestHelp(int context);
    // F1: the active document window's pane context; nothing without a document window.
    void HelpForActivePane();

    // Puts `text` into the status bar's message pane until the next prompt replaces it.
    void ShowSendStatus(const QString& text);
    // The message pane's idle text, "For Help, press F1".
    QLabel* IdleMessage() const { return m_pIdleMessage; }
    CKeyIndicators* KeyIndicators() const { return m_pKeyIndicators; }
    CRecordCountIndicator* RecordCount() const { return m_pRecordCount; }
    QToolBar* ToolBar() const { return m_pToolBar; }

signals:
    void helpRequested(int context);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // mainframeactions.cpp: the command table, menus, accelerators and toolbar.
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    QAction* AddAction(int commandId, const QString& text, const QString& prompt);

    void CreateStatusBar();
    void ConnectFrameCommands();
    void UpdateMenus();
    void UpdateWindowMenu();
    void UpdateRecentFileMenu();
    void ArrangeIcons();
    void ClearButtonPrompt();
    QMdiSubWindow* AddChildFrame(CChildFrame* frame);

    QMdiArea* m_pMdiArea;
    std::map<int, QAction*> m_actions;
    QList<QMenu*> m_menusNoDocument;
    QList<QMenu*> m_menusDocument;
    QMenu* m_pWindowMenu = nullptr;
    QList<QAction*> m_windowListActions;
    QList<QAction*> m_recentFileActions;
    QAction* m_pRecentPlaceholder = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QLabel* m_pIdleMessage = nullptr;
    CKeyIndicators* m_pKeyIndicators = nullptr;
    CRecordCountIndicator* m_pRecordCount = nullptr;
    CRecentFileList m_recentFiles;
    int m_untitledCount = 0;
};
