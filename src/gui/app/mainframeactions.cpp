// The command table of the main frame: every command's text and prompt, the two menu
// resources, the accelerators and the toolbar.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "app/commandids.h"
#include "app/mainframe.h"
#include "app/toolbaricons.h"

namespace {

// One row of the command table, turned into a QAction by AddAction. The part of `text` after the
// tab is only what the menu displays; the keys that work come from kAccelerators, so the two have
// to be changed together.
struct CommandSpec {
    int id;
    const char* text;
    // Status-bar prompt; after "\n" the tool tip. Empty: no prompt.
    const char* prompt;
};

using namespace command;

// Each id may have one row only, since a second would replace the first in m_actions. Every
// command id in the tables below needs a row here: they are looked up with at(), which throws for
// a missing key.
const CommandSpec kCommands[] = {
    {kFileNew, "&New\tCtrl+N", "Create a new document\nNew"},
    {kFileOpen, "&Open...\tCtrl+O", "Open an existing document\nOpen"},
    {kFileClose, "&Close", "Close the active document\nClose"},
    {kFileSave, "&Save\tCtrl+S", "Save the active document\nSave"},
    {kFileSaveAs, "Save &As...", "Save the active document with a new name\nSave As"},
    {kFilePrint, "Print", ""},
    {kSendOptions, "Send Options", "Set the send options\nSend Options"},
    {kCheckMailing, "Check &Mailing...", "Check every active record's mail before sending\nCheck Mailing"},
    {kSendTest, "Send &Test...", "Send the selected record's mail to an address of your choice\nSend Test"},
    {kSendToFolder, "Send to &Folder...", "Write every active record's mail into a folder instead of sending it\nSend to Folder"},
    {kSend, "Send", "Send to the current destinations list\nSend"},
    {kAbortSend, "Abort send", "Abort the current send\nAbort Send"},
    {kAppExit, "E&xit", "Quit the application; prompts to save documents\nExit"},
    {kEditUndo, "&Undo\tCtrl+Z", "Undo the last action\nUndo"},
    {kEditRedo, "&Redo\tCtrl+Y", "Redo the previously undone action\nRedo"},
    {kEditCut, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard\nCut"},
    {kEditCopy, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard\nCopy"},
    {kEditPaste, "&Paste\tCtrl+V", "Insert Clipboard contents\nPaste"},
    {kEditSelectAll, "Select All\tCtrl+A", ""},
    {kEditFind, "&Find...", "Find the specified text"},
    {kEditReplace, "&Replace...", "Replace the specified text"},
    {kClearRecords, "Clear &Records", ""},
    {kClearDataFields, "Clear Data &Fields", ""},
    {kActivateAllRecords, "&Activate All Records", "Set all records to green\nActivate Records"},
    {kDeactivateAllRecords, "&Deactivate All Records", "Set all records to red\nDeactivate Records"},
    {kInvertAllRecords, "&Invert All Records", "Togle 'red/green' status of recods\nInvert Records"},
    {kDeactivateDuplicateRecords, "Deactivate D&uplicate Records",
     "Deactivate Duplicate Records\nDeactivate Duplicate Records"},
    {kSortRecords, "&Sort Records...", "Sort record list"},
    {kDiscardDeactivatedRecords, "Discard Deactivated Records", "Discard deactivated records from record list"},
    {kDiscardBlankRecords, "Discard Blank Records", "Discard blank records from record list"},
    {kAppendRecords, "Append Records...", "Append records from file"},
    {kImportMessage, "Import &Message", "Import message and subject\nImport message"},
    {kImportRecords, "Import &Records", "Import records from a database\nImport records"},
    {kExportMessage, "Export &Message", "Export message and subject\nExport message"},
    {kExportRecords, "Export &Records", "Export records to a database\nExport records"},
    {kImportCsv, "Import &CSV...", "Import records from a CSV file saved by a spreadsheet\nImport CSV"},
    {kAppendCsv, "&Append CSV...", "Append records from a CSV file\nAppend CSV"},
    {kExportCsv, "Export &CSV...", "Export records to a CSV file for a spreadsheet\nExport CSV"},
    {kViewToolbar, "&Toolbar", "Show or hide the toolbar\nToggle ToolBar"},
    {kViewStatusBar, "&Status Bar", "Show or hide the status bar\nToggle StatusBar"},
    {kSelectMessageFont, "Select Message Font", "Select the font of the message editors\nSelect Message Font"},
    {kWindowCascade, "&Cascade", "Arrange windows so they overlap\nCascade Windows"},
    {kWindowTile, "&Tile", "Arrange windows as non-overlapping tiles\nTile Windows"},
    {kWindowArrange, "&Arrange Icons", "Arrange icons at the bottom of the window\nArrange Icons"},
    {kHelpTopics, "&Help Topics", "List Help topics\nHelp Topics"},
    {kHelpTopicsNoDoc, "&Help Topics", "List Help topics\nHelp Topics"},
    {kAppAbout, "&About Quillery...", "Display program information, version number and copyright\nAbout"},
    {kContextHelp, "Help", "Display help for clicked on buttons, menus and windows\nHelp"},
    {kHelp, "Help", ""},
    {kNextPane, "Next Pane", "Switch to the next window pane\nNext Pane"},
    {kPreviousPane, "Previous Pane", "Switch back to the previous window pane\nPrevious Pane"},
};

// One key of one command. Further keys are further rows with the same id, and the first of them
// becomes the primary shortcut.
struct AcceleratorSpec {
    int id;
    QKeyCombination keys;
};

// Table 128, in its order; a command with two keys gets both.
const AcceleratorSpec kAccelerators[] = {
    {kFileNew, Qt::CTRL | Qt::Key_N},
    {kFileOpen, Qt::CTRL | Qt::Key_O},
    {kFileSave, Qt::CTRL | Qt::Key_S},
    {kFilePrint, Qt::CTRL | Qt::Key_P},
    {kEditUndo, Qt::CTRL | Qt::Key_Z},
    {kEditUndo, Qt::ALT | Qt::Key_Backspace},
    {kEditRedo, Qt::CTRL | Qt::Key_Y},
    {kEditRedo, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
    {kEditCut, Qt::CTRL | Qt::Key_X},
    {kEditCut, Qt::SHIFT | Qt::Key_Delete},
    {kEditCopy, Qt::CTRL | Qt::Key_C},
    {kEditCopy, Qt::CTRL | Qt::Key_Insert},
    {kEditPaste, Qt::CTRL | Qt::Key_V},
    {kEditPaste, Qt::SHIFT | Qt::Key_Insert},
    {kNextPane, QKeyCombination(Qt::Key_F6)},
    {kPreviousPane, Qt::SHIFT | Qt::Key_F6},
    {kContextHelp, Qt::SHIFT | Qt::Key_F1},
    {kHelp, QKeyCombination(Qt::Key_F1)},
};

// Commands handled by later parts of the program: disabled until those parts connect them.
const int kDeferredCommands[] = {
    kFilePrint, kSend, kSendToFolder, kAbortSend, kEditUndo, kEditRedo, kEditCut, kEditCopy, kEditPaste, kEditSelectAll, kEditFind,
    kEditReplace, kClearRecords, kClearDataFields, kActivateAllRecords, kDeactivateAllRecords,
    kInvertAllRecords, kDeactivateDuplicateRecords, kSortRecords, kDiscardDeactivatedRecords,
    kDiscardBlankRecords, kAppendRecords, kImportMessage, kImportRecords, kExportMessage, kExportRecords,
    kImportCsv, kAppendCsv, kExportCsv,
    kSelectMessageFont,
    // Always disabled: there is no context help and no help file.
    kContextHelp, kHelpTopicsNoDoc,
};

// This and kRecentFiles stand among command ids in the menu tables, so no command may have the id
// 0 or -1.
constexpr int kSeparator = 0;
// Expanded by CreateMenus into the placeholder followed by all recent-file slots.
constexpr int kRecentFiles = -1;

// Menu 128, shown while no document window is open.
const int kFileMenuNoDocument[] = {kFileNew, kFileOpen, kSeparator, kRecentFiles, kSeparator, kAppExit};
const int kViewMenuNoDocument[] = {kViewToolbar, kViewStatusBar};
// kHelpTopicsNoDoc is a command of its own: UpdateMenus switches kHelpTopics but not this one, so
// it keeps the disabled state from CreateActions.
const int kHelpMenuNoDocument[] = {kHelpTopicsNoDoc, kSeparator, kAppAbout};

// Menu 129.
const int kFileMenu[] = {kFileNew, kFileOpen, kFileClose, kFileSave, kFileSaveAs, kSeparator, kSendOptions,
                         kCheckMailing, kSendTest, kSendToFolder, kSend, kAbortSend, kSeparator, kRecentFiles, kSeparator, kAppExit};
const int kEditMenu[] = {kEditUndo, kEditRedo, kSeparator, kEditCut, kEditCopy, kEditPaste, kSeparator,
                         kEditSelectAll, kSeparator, kEditFind, kEditReplace};
// UpdateMenus touches none of these commands. They stay disabled after CreateActions until the
// part that handles them enables them.
const int kRecordsMenu[] = {kClearRecords, kClearDataFields, kSeparator, kActivateAllRecords,
                            kDeactivateAllRecords, kSeparator, kInvertAllRecords, kDeactivateDuplicateRecords,
                            kSeparator, kSortRecords, kSeparator, kDiscardDeactivatedRecords,
                            kDiscardBlankRecords, kSeparator, kAppendRecords};
// The message and records imports are switched by UpdateMenus, the two CSV commands are not; the
// export table is split in the same way.
const int kImportMenu[] = {kImportMessage, kImportRecords, kSeparator, kImportCsv, kAppendCsv};
const int kExportMenu[] = {kExportMessage, kExportRecords, kSeparator, kExportCsv};
const int kViewMenu[] = {kViewToolbar, kViewStatusBar, kSeparator, kSelectMessageFont};
// CreateMenus adds a separator after these, and UpdateWindowMenu lists the open windows below it.
const int kWindowMenu[] = {kWindowCascade, kWindowTile, kWindowArrange};
const int kHelpMenu[] = {kHelpTopics, kSeparator, kAppAbout};

// Toolbar 128; kSeparator marks a gap.
const int kToolBarButtons[] = {kFileNew, kFileOpen, kFileSave, kSeparator, kEditUndo, kEditCut, kEditCopy,
                               kEditPaste, kSeparator, kSelectMessageFont, kSeparator, kImportMessage,
                               kExportMessage, kImportRecords, kExportRecords, kSeparator, kSend, kAbortSend,
                               kSeparator, kContextHelp};

}  // namespace

// Creates an action owned by the frame and registers it under its id. The id is also stored as the
// action's data and in its object name, so that id 5 would give "command5".
QAction* CMainFrame::AddAction(int commandId, const QString& text, const QString& prompt)
{
    auto* action = new QAction(text, this);
    action->setData(commandId);
    action->setObjectName(QStringLiteral("command%1").arg(commandId));
    // "Open an existing document\nOpen" has its newline at index 25: the 25 characters before it
    // become the status tip and "Open", from index 26, the tool tip. "Sort record list" has none,
    // so all of it is the status tip.
    const qsizetype newline = prompt.indexOf(QLatin1Char('\n'));
    const QString statusPrompt = newline < 0 ? prompt : prompt.left(newline);
    action->setStatusTip(statusPrompt);
    // QAction::toolTip falls back to the text with '&' and the shortcut part stripped.
    if (newline >= 0)
        action->setToolTip(prompt.mid(newline + 1));
    // Added to the frame too, so its keys work whichever menu resource is shown.
    addAction(action);
    m_actions[commandId] = action;
    return action;
}

// Has to run before CreateMenus and CreateToolBar, which fetch their actions from the map filled
// here.
void CMainFrame::CreateActions()
{
    // The table strings are read as Latin-1, so a character outside that set would come out wrong
    // in a menu or prompt.
    for (const CommandSpec& command : kCommands)
        AddAction(command.id, QString::fromLatin1(command.text), QString::fromLatin1(command.prompt));

    // Keys are collected per command first because setShortcuts replaces the whole list: called
    // once per row, it would leave kEditUndo with Alt+Backspace alone.
    std::map<int, QList<QKeySequence>> keys;
    for (const AcceleratorSpec& accelerator : kAccelerators)
        keys[accelerator.id].append(QKeySequence(accelerator.keys));
    for (const auto& [id, sequences] : keys)
        m_actions.at(id)->setShortcuts(sequences);

    for (int i = 0; i < CRecentFileList::kSize; ++i) {
        // The slots use consecutive ids starting at kRecentFile1, so the CRecentFileList::kSize
        // ids from there on must not be given to other commands.
        QAction* action = AddAction(kRecentFile1 + i, QString(), QStringLiteral("Open this document"));
        // Stays hidden until UpdateRecentFileMenu has a file for the slot.
        action->setVisible(false);
        m_recentFileActions.append(action);
    }
    // Made without AddAction: it has no id and cannot be reached through Action. It only fills the
    // place of the list while there are no files.
    m_pRecentPlaceholder = new QAction(QStringLiteral("Recent File"), this);
    m_pRecentPlaceholder->setEnabled(false);

    // Only a starting state: UpdateMenus later switches some of these, such as kImportMessage,
    // with the presence of a document.
    for (int id : kDeferredCommands)
        m_actions.at(id)->setEnabled(false);

    // Both start checked to match bars that start out visible. Nothing reacts yet, because toggled
    // is connected later, in CreateToolBar and CreateStatusBar.
    for (int id : {kViewToolbar, kViewStatusBar}) {
        m_actions.at(id)->setCheckable(true);
        m_actions.at(id)->setChecked(true);
    }
}

void CMainFrame::CreateMenus()
{
    // The no-document menus hold stand-ins for the commands the document menus hold too: an
    // action shown in two menus is one accessible object, which reports the place and state of
    // whichever menu asked first, so assistive technology (and a click it guides) would find
    // the item in the hidden menu. A stand-in mirrors its command and triggers it.
    auto standIn = [](QAction* command, QMenu* menu) {
        auto* item = new QAction(menu);
        // Copies the command's state to the item. None of these setters emits triggered, so
        // mirroring never runs the command.
        const auto mirror = [item, command] {
            item->setText(command->text());
            item->setStatusTip(command->statusTip());
            // Set before the check state, because isChecked reports true only for a checkable
            // action.
            item->setCheckable(command->isCheckable());
            item->setChecked(command->isChecked());
            item->setEnabled(command->isEnabled());
            item->setVisible(command->isVisible());
        };
        mirror();
        // Through this signal a later change also reaches the no-document menus, for instance when
        // UpdateRecentFileMenu retitles or hides a slot.
        QObject::connect(command, &QAction::changed, item, mirror);
        QObject::connect(command, &QAction::toggled, item, mirror);
        QObject::connect(item, &QAction::triggered, command, [item, command, mirror] {
            command->trigger();
            // The click has already flipped a checkable item by itself. Copying the state once
            // more makes the item agree with the command, whatever state the command ended in.
            mirror();
        });
        return item;
    };
    // Builds one menu from an id table and appends it to the menu bar. With `standIns` the menu
    // gets mirrors of the commands, otherwise the commands themselves.
    auto build = [this, standIn](const QString& title, const auto& items, bool standIns) {
        auto* menu = new QMenu(title, this);
        const auto add = [&](QAction* action) { menu->addAction(standIns ? standIn(action, menu) : action); };
        for (int id : items) {
            if (id == kSeparator) {
                menu->addSeparator();
            } else if (id == kRecentFiles) {
                // The placeholder and every slot are added once; which of them show is decided
                // later by UpdateRecentFileMenu.
                add(m_pRecentPlaceholder);
                for (QAction* action : m_recentFileActions)
                    add(action);
            } else {
                add(m_actions.at(id));
            }
        }
        // During construction the menus of both sets are on the bar together; the constructor's
        // closing UpdateMenus call leaves only one set.
        menuBar()->addMenu(menu);
        return menu;
    };
    // A braced list is evaluated from left to right, so the menus are created in the order
    // written. UpdateMenus also uses the list order when it puts a set back on the bar.
    m_menusNoDocument = {build(QStringLiteral("&File"), kFileMenuNoDocument, true),
                         build(QStringLiteral("&View"), kViewMenuNoDocument, true),
                         build(QStringLiteral("&Help"), kHelpMenuNoDocument, true)};
    m_menusDocument = {build(QStringLiteral("&File"), kFileMenu, false),     build(QStringLiteral("&Edit"), kEditMenu, false),
                       build(QStringLiteral("&Records"), kRecordsMenu, false),
                       build(QStringLiteral("&Import"), kImportMenu, false),
                       build(QStringLiteral("&Export"), kExportMenu, false),
                       build(QStringLiteral("&View"), kViewMenu, false),
                       build(QStringLiteral("&Window"), kWindowMenu, false),
                       build(QStringLiteral("&Help"), kHelpMenu, false)};
    // Index 6 is "&Window", counting "&File" as 0. A menu inserted before it shifts this number,
    // and the window list would land in the wrong menu.
    m_pWindowMenu = m_menusDocument.at(6);
    m_pWindowMenu->addSeparator();
}

void CMainFrame::CreateToolBar()
{
    m_pToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_pToolBar->setObjectName(QStringLiteral("toolbar"));
    m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_pToolBar->setFloatable(true);
    m_pToolBar->setMovable(true);
    m_pToolBar->setIconSize(QSize(16, 16));
    for (int id : kToolBarButtons) {
        if (id == kSeparator) {
            m_pToolBar->addSeparator();
            continue;
        }
        QAction* action = m_actions.at(id);
        action->setIcon(ToolBarIcon(id));
        m_pToolBar->addAction(action);
        // Assistive technology names a button by its command alone; the shortcut after the tab
        // belongs to the menu item.
        QString name = action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        // For "&Open...\tCtrl+O" the line above leaves "Open...", and cutting the three dots gives
        // "Open".
        if (name.endsWith(QLatin1String("...")))
            name.chop(3);
        // The button exists only after addAction has put the action on the toolbar, so the name
        // cannot be set earlier.
        if (QWidget* button = m_pToolBar->widgetForAction(action))
            button->setAccessibleName(name);
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    // The two connections work in both directions: the command shows or hides the toolbar, and a
    // toolbar hidden by other means, such as the main window's context menu, unchecks the command.
    // This does not circle, because setChecked with the present value emits no toggled.
    connect(m_actions.at(kViewToolbar), &QAction::toggled, m_pToolBar, &QToolBar::setVisible);
    connect(m_pToolBar, &QToolBar::visibilityChanged, m_actions.at(kViewToolbar), &QAction::setChecked);
}
