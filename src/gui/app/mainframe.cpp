/*
 * Ties the MDI area to the menus, the status bar and the recent-file list. Document commands look
 * up ActiveChildFrame when they are triggered and do nothing when it returns nullptr. Activating,
 * opening or destroying a document window leads to UpdateMenus, which chooses the menu set,
 * switches the document commands and refreshes the record count, window list and recent files.
 * Files reach the area through OpenDocumentFile, whether they come from the dialog, the recent
 * list or a drop. Closing the main window asks all documents first and closes them in a second
 * step.
 */
#include "app/mainframe.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>

#include "app/aboutdlg.h"
#include "app/childframe.h"
#include "app/commandids.h"
#include "app/disabledprompts.h"
#include "app/editcommands.h"
#include "app/keyindicators.h"
#include "app/recordcountindicator.h"
#include "common/tooltipsetting.h"
#include "common/messagebox.h"
#include "common/programicon.h"
#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"
#include "editor/messagefilecommands.h"
#include "editor/messagefont.h"
#include "app/sendcommands.h"
#include "settings/sendoptions.h"

namespace {

const char* const kOpenFilter = "Quillery Files (*.qlr);;All Files (*)";

// Gives an existing file one spelling, with links, "." and ".." resolved, so that paths can be
// compared as strings. canonicalFilePath is empty for a file that does not exist; the absolute
// path is used then.
QString CanonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent)
    , m_pMdiArea(new QMdiArea(this))
{
    // The area adds " - [title]" of a maximised document window (and its modified mark) itself.
    setWindowTitle(ProgramTitle());
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);
    m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_pMdiArea);

    // The order matters: the menus and the toolbar take their actions from m_actions,
    // CreateStatusBar walks both menu lists, and the connect steps look commands up by id without
    // checking for nullptr.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    ConnectFrameCommands();
    ConnectDocumentCommands(this);
    InstallSendCommands(this);
    // The tool-tip switch mirrors the setting from the start, and the key exists from now on.
    ApplyToolTipSetting();

    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::UpdateMenus);
    UpdateMenus();
}

CMainFrame::~CMainFrame()
{
    // The document windows close after the menus are gone; nothing may update those then.
    disconnect(m_pMdiArea, nullptr, this, nullptr);
    for (CChildFrame* frame : ChildFrames())
        disconnect(frame, nullptr, this, nullptr);
}

QAction* CMainFrame::Action(int commandId) const
{
    // Looked up with find rather than operator[], which would insert a null action for an unknown
    // id.
    const auto found = m_actions.find(commandId);
    return found == m_actions.end() ? nullptr : found->second;
}

int CMainFrame::MenuId() const
{
    // UpdateMenus swaps the two sets as a whole, so the first document menu alone tells which one
    // is shown.
    return menuBar()->actions().contains(m_menusDocument.constFirst()->menuAction()) ? kMenuDocument
                                                                                   : kMenuNoDocument;
}

QList<QMenu*> CMainFrame::VisibleMenus() const
{
    QList<QMenu*> menus;
    for (QAction* action : menuBar()->actions())
        if (action->isVisible() && action->menu())
            menus.append(action->menu());
    return menus;
}

void CMainFrame::CreateStatusBar()
{
    // QStatusBar hides an ordinary widget while a temporary message is shown and brings it back
    // when the message is cleared, which makes this label the idle text.
    m_pIdleMessage = new QLabel(QStringLiteral("For Help, press F1"));
    m_pIdleMessage->setObjectName(QStringLiteral("idleMessage"));
    statusBar()->addWidget(m_pIdleMessage, 1);
    for (QMenu* menu : m_menusNoDocument + m_menusDocument)
        ShowPromptsOfDisabledItems(menu, statusBar());
    m_pRecordCount = new CRecordCountIndicator(statusBar());
    statusBar()->addPermanentWidget(m_pRecordCount);
    m_pKeyIndicators = new CKeyIndicators(statusBar());
    connect(Action(command::kViewStatusBar), &QAction::toggled, statusBar(), &QStatusBar::setVisible);
    // A toolbar button's prompt is taken back when the pointer leaves the button; hiding the
    // toolbar or the status bar under the pointer sends no such leave, so the prompt is taken
    // back here.
    for (int id : {command::kViewToolbar, command::kViewStatusBar})
        connect(Action(id), &QAction::toggled, this, &CMainFrame::ClearButtonPrompt);
}

// Clears the message only when it equals the status tip of a toolbar action, so other text, such
// as that of ShowSendStatus, stays.
void CMainFrame::ClearButtonPrompt()
{
    // An empty message has to end the search here, as it would match any action that has no
    // prompt.
    const QString shown = statusBar()->currentMessage();
    if (shown.isEmpty())
        return;
    for (QAction* action : m_pToolBar->actions())
        if (!action->isSeparator() && action->statusTip() == shown) {
            statusBar()->clearMessage();
            return;
        }
}

void CMainFrame::ConnectFrameCommands()
{
    using namespace command;
    connect(Action(kFileNew), &QAction::triggered, this, [this] { NewDocument(); });
    connect(Action(kFileOpen), &QAction::triggered, this, &CMainFrame::PromptAndOpen);
    connect(Action(kFileClose), &QAction::triggered, this, [this] {
        if (QMdiSubWindow* window = m_pMdiArea->activeSubWindow())
            window->close();
    });
    connect(Action(kFileSave), &QAction::triggered, this, [this] {
        if (CChildFrame* frame = ActiveChildFrame())
            frame->Save();
    });
    connect(Action(kFileSaveAs), &QAction::triggered, this, [this] {
        if (CChildFrame* frame = ActiveChildFrame())
            frame->SaveAs();
    });
    connect(Action(kSendOptions), &QAction::triggered, this, [this] { RunSendOptions(this); });
    connect(Action(kImportMessage), &QAction::triggered, this, [this] {
        if (CChildFrame* frame = ActiveChildFrame())
            ImportMessage(frame->Document());
    });
    connect(Action(kExportMessage), &QAction::triggered, this, [this] {
        if (CChildFrame* frame = ActiveChildFrame())
            ExportMessage(frame->Document());
    });
    connect(Action(kSelectMessageFont), &QAction::triggered, this, [this] {
        if (CChildFrame* frame = ActiveChildFrame())
            SelectMessageFont(frame->Panes().message);
    });
    connect(Action(kAppExit), &QAction::triggered, this, &QWidget::close);
    for (int i = 0; i < m_recentFileActions.size(); ++i) {
        connect(m_recentFileActions.at(i), &QAction::triggered, this, [this, i] {
            // The slot number is fixed when connecting, but the list is read at the click: slot 2
            // opens whichever file is third by then, and a slot past the end does nothing.
            if (i >= m_recentFiles.Files().size())
                return;
            // A copy, so that the removal below still names the same file after OpenDocumentFile
            // has run, which may change the list.
            const QString path = m_recentFiles.Files().at(i);
            if (!OpenDocumentFile(path)) {
                m_recentFiles.Remove(path);
                UpdateRecentFileMenu();
            }
        });
    }
    connect(Action(kWindowCascade), &QAction::triggered, m_pMdiArea, &QMdiArea::cascadeSubWindows);
    connect(Action(kWindowTile), &QAction::triggered, m_pMdiArea, &QMdiArea::tileSubWindows);
    connect(Action(kWindowArrange), &QAction::triggered, this, &CMainFrame::ArrangeIcons);
    connect(Action(kHelpTopics), &QAction::triggered, this, [this] { RequestHelp(kHelpContentsContext); });
    connect(Action(kHelp), &QAction::triggered, this, &CMainFrame::HelpForActivePane);
    connect(Action(kAppAbout), &QAction::triggered, this, [this] {
        CAboutDlg dialog(this);
        dialog.exec();
        ApplyToolTipSetting();
    });
    connect(Action(kNextPane), &QAction::triggered, this, [this] {
        if (CChildFrame* frame = ActiveChildFrame())
            frame->ActivateNextPane(false);
    });
    connect(Action(kPreviousPane), &QAction::triggered, this, [this] {
        if (CChildFrame* frame = ActiveChildFrame())
            frame->ActivateNextPane(true);
    });
}

// Brings everything that depends on the active document into line. It runs at the end of
// construction, on each window activation, after a document is created or opened, and once a
// document window has been destroyed.
void CMainFrame::UpdateMenus()
{
    const bool hasDocument = ActiveChildFrame() != nullptr;
    // Only the shown set of menus stands in the menu bar: a hidden menu would still be listed to
    // assistive technology, and the items both sets share would report the hidden one's state.
    QList<QAction*> shown;
    for (QMenu* menu : hasDocument ? m_menusDocument : m_menusNoDocument)
        shown.append(menu->menuAction());
    // Switching between two documents leaves the same set in place, so the bar is rebuilt only
    // when the first document appears or the last one goes.
    if (menuBar()->actions() != shown) {
        for (QAction* action : menuBar()->actions())
            menuBar()->removeAction(action);
        menuBar()->addActions(shown);
    }
    using namespace command;
    // Only these commands follow the presence of a document; the others keep the state set
    // elsewhere. An id added here needs a row in the command table, because the result of Action
    // is used unchecked.
    for (int id : {kFileClose, kFileSave, kFileSaveAs, kSendOptions, kImportMessage, kExportMessage, kImportRecords,
                   kExportRecords,
                   kSelectMessageFont, kWindowCascade, kWindowTile, kWindowArrange, kHelpTopics, kNextPane,
                   kPreviousPane})
        Action(id)->setEnabled(hasDocument);
    CChildFrame* frame = ActiveChildFrame();
    m_pRecordCount->Follow(frame ? frame->Document()->RecordModel() : nullptr);
    UpdateWindowMenu();
    UpdateRecentFileMenu();
}

// Rebuilds the window list from scratch. Deleting a QAction also takes it out of the menu, so the
// fixed commands and the separator above the list remain.
void CMainFrame::UpdateWindowMenu()
{
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows.at(i);
        // "[*]" is Qt's placeholder for the modified mark. windowTitle returns it literally, so it
        // would show up in the menu text.
        const QString title = window->widget()->windowTitle().remove(QStringLiteral("[*]"));
        auto* action = m_pWindowMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
        action->setCheckable(true);
        action->setChecked(window == m_pMdiArea->activeSubWindow());
        connect(action, &QAction::triggered, this, [this, window] { m_pMdiArea->setActiveSubWindow(window); });
        m_windowListActions.append(action);
    }
}

void CMainFrame::LoadRecentFiles()
{
    m_recentFiles.ReadList();
    UpdateRecentFileMenu();
}

// The slots are permanent actions that are retitled, shown or hidden. With two files, slots 0 and
// 1 become "&1 ..." and "&2 ...", the rest are hidden, and the placeholder appears only for an
// empty list.
void CMainFrame::UpdateRecentFileMenu()
{
    const QStringList& files = m_recentFiles.Files();
    for (int i = 0; i < m_recentFileActions.size(); ++i) {
        QAction* action = m_recentFileActions.at(i);
        const bool used = i < files.size();
        action->setVisible(used);
        if (!used)
            continue;
        QString shown = files.at(i);
        // A single '&' would be taken as a mnemonic mark and vanish from the menu: "A&B.qlr" has
        // to become "A&&B.qlr".
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
    }
    m_pRecentPlaceholder->setVisible(files.isEmpty());
}

void CMainFrame::ArrangeIcons()
{
    // Minimised document windows line up along the bottom edge of the area, left to right.
    int x = 0;
    for (QMdiSubWindow* window : m_pMdiArea->subWindowList()) {
        if (!window->isMinimized())
            continue;
        // In a viewport 600 high, two minimised windows of 160 by 30 go to (0, 570) and (160,
        // 570).
        window->move(x, m_pMdiArea->viewport()->height() - window->height());
        x += window->width();
    }
}

QMdiSubWindow* CMainFrame::AddChildFrame(CChildFrame* frame)
{
    // The area wraps the frame in a QMdiSubWindow that becomes its parent, so with
    // WA_DeleteOnClose closing the window also destroys the frame.
    QMdiSubWindow* window = m_pMdiArea->addSubWindow(frame);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(ProgramIcon());
    connect(frame, &CChildFrame::titleChanged, this, [this] {
            UpdateWindowMenu();
    });
    connect(frame, &CChildFrame::saved, this, [this](const QString& path) {
        m_recentFiles.Add(path);
        UpdateRecentFileMenu();
    });
    // The signal comes from the middle of the frame's destruction. Queuing delays UpdateMenus
    // until control is back in the event loop, so it does not look at a half-destroyed window.
    connect(frame, &QObject::destroyed, this, &CMainFrame::UpdateMenus, Qt::QueuedConnection);
    return window;
}

CChildFrame* CMainFrame::NewDocument()
{
    auto* frame = new CChildFrame;
    // The counter only rises, so the titles run Message1, Message2 and so on, and the number of a
    // closed window is not used again.
    frame->Document()->SetTitle(QStringLiteral("Message%1").arg(++m_untitledCount));
    QMdiSubWindow* window = AddChildFrame(frame);
    window->showMaximized();
    frame->setFocus();
    UpdateMenus();
    return frame;
}

CChildFrame* CMainFrame::OpenDocumentFile(const QString& path)
{
    if (CChildFrame* open = FindChildFrame(path)) {
        // The frame's parent is the sub window that AddChildFrame put around it, and that is what
        // the area can activate.
        m_pMdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(open->parentWidget()));
        return open;
    }
    // The panes must exist before the file is read into them; the window is shown only when
    // the file was read, so a bad file leaves nothing behind.
    auto* frame = new CChildFrame;
    QString error;
    if (!frame->Document()->LoadFile(CanonicalPath(path), &error)) {
        // The frame has not been handed to the area yet and has no parent, so nothing else would
        // free it.
        delete frame;
        ShowMessage(this, error, QMessageBox::Warning);
        return nullptr;
    }
    QMdiSubWindow* window = AddChildFrame(frame);
    window->showMaximized();
    // The document's own path goes into the list, not the argument, which may be relative or a
    // link; LoadFile was given the canonical form.
    m_recentFiles.Add(frame->Document()->PathName());
    UpdateMenus();
    return frame;
}

void CMainFrame::PromptAndOpen()
{
    QFileDialog dialog(this, tr("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QLatin1String(kOpenFilter));
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    ApplyToolTipSetting();
    if (chosen)
        OpenDocumentFile(dialog.selectedFiles().constFirst());
}

CChildFrame* CMainFrame::ActiveChildFrame() const
{
    QMdiSubWindow* window = m_pMdiArea->activeSubWindow();
    if (!window) {
        // Without a focused top-level window Qt reports no active subwindow; the current one
        // still is the user's document.
        window = m_pMdiArea->currentSubWindow();
    }
    return window ? qobject_cast<CChildFrame*>(window->widget()) : nullptr;
}

QList<CChildFrame*> CMainFrame::ChildFrames() const
{
    QList<CChildFrame*> frames;
    for (QMdiSubWindow* window : m_pMdiArea->subWindowList())
        if (auto* frame = qobject_cast<CChildFrame*>(window->widget()))
            frames.append(frame);
    return frames;
}

// Both sides are made canonical, so a link or a relative path finds the window that already has
// the file. Documents without a path are skipped and match no request.
CChildFrame* CMainFrame::FindChildFrame(const QString& path) const
{
    const QString wanted = CanonicalPath(path);
    for (CChildFrame* frame : ChildFrames())
        if (!frame->Document()->PathName().isEmpty() && CanonicalPath(frame->Document()->PathName()) == wanted)
            return frame;
    return nullptr;
}

void CMainFrame::RequestHelp(int context)
{
    emit helpRequested(context);
}

void CMainFrame::HelpForActivePane()
{
    CChildFrame* frame = ActiveChildFrame();
    if (!frame)
        return;
    const int context = frame->HelpContext();
    // Context 0 would ask for the help contents, so a pane that reports 0 makes no request at all.
    if (context != 0)
        RequestHelp(context);
}

void CMainFrame::ShowSendStatus(const QString& text)
{
    statusBar()->showMessage(text);
    // showMessage only schedules a paint. repaint draws at once, so the text appears even if the
    // caller does not return to the event loop for a while.
    statusBar()->repaint();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Every document is asked first, so one Cancel keeps them all open; a document the user
    // chose not to save is then closed without asking again.
    for (CChildFrame* frame : ChildFrames()) {
        if (!frame->CanClose()) {
            event->ignore();
            return;
        }
    }
    // A separate loop, because clearing flags while still asking would lose the modified state of
    // earlier documents when a later one is cancelled.
    for (CChildFrame* frame : ChildFrames())
        frame->Document()->SetModifiedFlag(false);
    m_pMdiArea->closeAllSubWindows();
    // A sub window that refused to close is still listed, and the main window must then stay open
    // around it.
    if (!m_pMdiArea->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts any drag that carries URLs; dropEvent sorts out those that are not local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    activateWindow();
    // The files are opened one after another. One that fails shows its own message and the loop
    // goes on with the next.
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            OpenDocumentFile(url.toLocalFile());
}
