/*
 * Checks how the main frame and its document windows present themselves, from menus, shortcuts and
 * toolbar to status bar, pane grid, help requests and tool tips. Commands are fetched by id
 * through CMainFrame::Action, and menus, toolbar and help are tested on those actions. Creating a
 * document switches the menus and starts the record count at once, while closing one takes effect
 * through the event loop and is polled for. Tests that depend on layout, focus or shortcuts must
 * show the frame and wait until it is exposed before they act.
 */
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>
#include <QtTest>

#include "app/aboutdlg.h"
#include "app/childframe.h"
#include "app/commandids.h"
#include "app/keyindicators.h"
#include "app/mainframe.h"
#include "app/recordcountindicator.h"
#include "common/tooltipsetting.h"
#include "document/quillerydoc.h"
#include "editor/edittoolsview.h"
#include "editor/messageview.h"
#include "guitestsupport.h"
#include "recordfiles/databaseview.h"
#include "records/destinationsview.h"
#include "records/recordlistbox.h"
#include "settings/settingsaccess.h"

namespace {

// Titles come back raw and in order, so expected lists carry the "&" that marks the access key.
QStringList Titles(const QList<QMenu*>& menus)
{
    QStringList titles;
    for (QMenu* menu : menus)
        titles.append(menu->title());
    return titles;
}

// A menu's visible entries, "-" for a separator.
QStringList Entries(QMenu* menu)
{
    // An action's visibility is its own flag, so this works on a menu that was never opened. Texts
    // keep the "&" and the tab that sets off the shortcut.
    QStringList entries;
    for (QAction* action : menu->actions())
        if (action->isVisible())
            entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return entries;
}

// Each splitter cell holds a QScrollArea and the pane is the widget inside it, so one level has to
// be unwrapped. The index must name an existing cell that holds a scroll area.
QWidget* PaneIn(QSplitter* splitter, int index)
{
    return qobject_cast<QScrollArea*>(splitter->widget(index))->widget();
}

}  // namespace

class TestFrames : public QObject {
    Q_OBJECT
private slots:
    void Menus_SwitchBetweenNoDocumentAndDocument();
    void DocumentMenus_HoldTheCommandsInOrder();
    void CommandStates_WithADocument();
    void Accelerators_MatchTheTable();
    void ToolBar_ButtonsTipsAndPrompts();
    void StatusBar_IdleTextSendStatusAndIndicators();
    void ChildFrame_GridHoldsThePanesAtTheirStartSizes();
    void HelpKey_AsksForTheActivePanesContext();
    void AboutBox_ShowsTheVersion();
    void ToolTipSetting_IsAppliedAndWrittenBack();
};

void TestFrames::Menus_SwitchBetweenNoDocumentAndDocument()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    frame.show();
    const QStringList noDocument{"&File", "&View", "&Help"};
    QCOMPARE(frame.MenuId(), kMenuNoDocument);
    QCOMPARE(Titles(frame.VisibleMenus()), noDocument);
    QCOMPARE(Entries(frame.VisibleMenus().at(0)),
             (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "-", "Recent File", "-", "E&xit"}));
    QCOMPARE(Entries(frame.VisibleMenus().at(2)), (QStringList{"&Help Topics", "-", "&About Quillery..."}));
    // Help Topics is listed but disabled while no document is open; the status bar test relies on
    // this to have a disabled item to point at.
    QVERIFY(!frame.VisibleMenus().at(2)->actions().at(0)->isEnabled());
    // Only the shown menus stand in the menu bar, so assistive technology lists no other.
    QCOMPARE(frame.menuBar()->actions().size(), 3);
    // Without a document only New and Open on the toolbar are enabled.
    QStringList enabledButtons;
    // Separators are actions too and would otherwise count as enabled buttons.
    for (QAction* action : frame.ToolBar()->actions())
        if (!action->isSeparator() && action->isEnabled())
            enabledButtons.append(action->text());
    QCOMPARE(enabledButtons, (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O"}));

    frame.NewDocument();
    QCOMPARE(frame.MenuId(), kMenuDocument);
    QCOMPARE(Titles(frame.VisibleMenus()),
             (QStringList{"&File", "&Edit", "&Records", "&Import", "&Export", "&View", "&Window", "&Help"}));
    QCOMPARE(frame.menuBar()->actions().size(), 8);
    QVERIFY(frame.Action(command::kImportRecords)->isEnabled());
    QVERIFY(frame.Action(command::kExportRecords)->isEnabled());

    // The child frame sits inside a QMdiSubWindow, its parent widget. Closing that parent closes
    // the whole document window; the document is untouched, so no save prompt gets in the way.
    frame.ActiveChildFrame()->parentWidget()->close();
    QTRY_COMPARE(frame.MenuId(), kMenuNoDocument);
    QCOMPARE(Titles(frame.VisibleMenus()), noDocument);
}

void TestFrames::DocumentMenus_HoldTheCommandsInOrder()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    frame.NewDocument();
    // The indices follow the menu bar: 0 File, 1 Edit, 2 Records, 3 Import, 4 Export, 5 View, 6
    // Window, 7 Help.
    const QList<QMenu*> menus = frame.VisibleMenus();
    QCOMPARE(Entries(menus.at(0)), (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Close", "&Save\tCtrl+S",
                                                "Save &As...", "-", "Send Options", "Check &Mailing...", "Send &Test...", "Send to &Folder...", "Send",
                                                "Abort send", "-",
                                                "Recent File", "-", "E&xit"}));
    QCOMPARE(Entries(menus.at(1)), (QStringList{"&Undo\tCtrl+Z", "&Redo\tCtrl+Y", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C",
                                                "&Paste\tCtrl+V", "-", "Select All\tCtrl+A", "-", "&Find...",
                                                "&Replace..."}));
    QCOMPARE(Entries(menus.at(2)),
             (QStringList{"Clear &Records", "Clear Data &Fields", "-", "&Activate All Records",
                          "&Deactivate All Records", "-", "&Invert All Records", "Deactivate D&uplicate Records", "-",
                          "&Sort Records...", "-", "Discard Deactivated Records", "Discard Blank Records", "-",
                          "Append Records..."}));
    QCOMPARE(Entries(menus.at(3)),
             (QStringList{"Import &Message", "Import &Records", "-", "Import &CSV...", "&Append CSV..."}));
    QCOMPARE(Entries(menus.at(4)), (QStringList{"Export &Message", "Export &Records", "-", "Export &CSV..."}));
    QCOMPARE(Entries(menus.at(5)), (QStringList{"&Toolbar", "&Status Bar", "-", "Select Message Font"}));
    // The Window menu ends with the open document windows, so its last entry depends on the single
    // document made above.
    QCOMPARE(Entries(menus.at(6)), (QStringList{"&Cascade", "&Tile", "&Arrange Icons", "-", "&1 Message1"}));
    QCOMPARE(Entries(menus.at(7)), (QStringList{"&Help Topics", "-", "&About Quillery..."}));
}

void TestFrames::CommandStates_WithADocument()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    frame.NewDocument();
    using namespace command;
    // These two commands must exist although they are disabled. The id stored in data() is checked
    // as well, since the toolbar test identifies buttons by it.
    for (int id : {kAbortSend, kContextHelp}) {
        QAction* action = frame.Action(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        QVERIFY2(!action->isEnabled(), qPrintable(QString::number(id)));
        QCOMPARE(action->data().toInt(), id);
    }
    for (int id : {kFileNew, kFileOpen, kFileClose, kFileSave, kFileSaveAs, kSendOptions, kAppExit, kAppAbout,
                   kHelpTopics, kWindowCascade, kWindowTile, kImportMessage, kExportMessage, kSelectMessageFont,
                   kEditFind, kEditReplace, kClearRecords, kClearDataFields, kActivateAllRecords,
                   kDeactivateAllRecords, kInvertAllRecords, kDeactivateDuplicateRecords, kSortRecords,
                   kDiscardDeactivatedRecords, kDiscardBlankRecords, kAppendRecords, kImportRecords, kExportRecords})
        QVERIFY2(frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));
    // Send follows the machine-wide mail lock, which is free here; its state is refreshed
    // once the window is active.
    QTRY_VERIFY(frame.Action(kSend)->isEnabled());
    // An unknown id gives null rather than a new action, so a caller with an id of uncertain
    // origin has to test the result.
    QVERIFY(!frame.Action(12345));
}

void TestFrames::Accelerators_MatchTheTable()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    struct Row {
        int id;
        QList<QKeySequence> keys;
    };
    using namespace command;
    // The order within a key list counts, because the lists are compared as a whole and Qt treats
    // the first key as the primary one. Select All has an empty list: its menu text names Ctrl+A,
    // but the frame's action binds no key.
    const Row rows[] = {
        {kFileNew, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {kFileOpen, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {kFileSave, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {kFilePrint, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {kEditUndo, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {kEditRedo, {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}},
        {kEditCut, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {kEditCopy, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {kEditPaste, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {kNextPane, {QKeySequence(Qt::Key_F6)}},
        {kPreviousPane, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}},
        {kContextHelp, {QKeySequence(Qt::SHIFT | Qt::Key_F1)}},
        {kHelp, {QKeySequence(Qt::Key_F1)}},
        {kEditSelectAll, {}},
    };
    // Whole lists are compared, so a surplus shortcut fails just like a missing one.
    for (const Row& row : rows)
        QVERIFY2(frame.Action(row.id)->shortcuts() == row.keys, qPrintable(QString::number(row.id)));
    // The accelerators work without any menu: Ctrl+N makes a new document.
    frame.show();
    // Qt matches a window's shortcuts only while that window is active, so the frame must be on
    // screen and activated before the key is sent.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.activateWindow();
    QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(frame.ChildFrames().size(), 1);
}

void TestFrames::ToolBar_ButtonsTipsAndPrompts()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    QStringList buttons;
    // Turns the bar into one line of text, a command id for each button and "|" for each
    // separator, so order and grouping are checked in a single comparison.
    for (QAction* action : frame.ToolBar()->actions())
        buttons.append(action->isSeparator() ? QStringLiteral("|") : QString::number(action->data().toInt()));
    QCOMPARE(buttons.join(QLatin1Char(' ')),
             QStringLiteral("57600 57601 57603 | 57643 57635 57634 57637 | 20002 | 32771 32773 32772 32774 | "
                            "20001 20003 | 57669"));
    // Separators have no icon and are let through.
    for (QAction* action : frame.ToolBar()->actions())
        QVERIFY(action->isSeparator() || !action->icon().isNull());
    QAction* send = frame.Action(command::kSend);
    QCOMPARE(send->toolTip(), QStringLiteral("Send"));
    QCOMPARE(send->statusTip(), QStringLiteral("Send to the current destinations list"));
    QCOMPARE(frame.Action(command::kImportRecords)->toolTip(), QStringLiteral("Import records"));
    QCOMPARE(frame.Action(command::kImportRecords)->statusTip(), QStringLiteral("Import records from a database"));
    QCOMPARE(frame.Action(command::kAbortSend)->toolTip(), QStringLiteral("Abort Send"));
    // Buttons are named by their command, without the menu's shortcut.
    QStringList names;
    // Reads the name that assistive technology gets from the button widget itself, not from the
    // action. The action text "&Open...\tCtrl+O" must arrive as "Open", without access key, dots
    // and shortcut.
    for (int id : {command::kFileNew, command::kFileOpen, command::kFileSave, command::kSend})
        names.append(QAccessible::queryAccessibleInterface(frame.ToolBar()->widgetForAction(frame.Action(id)))
                         ->text(QAccessible::Name));
    QCOMPARE(names, (QStringList{"New", "Open", "Save", "Send"}));

    frame.Action(command::kViewToolbar)->trigger();
    // The frame is never shown in this test, so isVisible() would be false in any case. isHidden()
    // tells whether the bar itself was switched off.
    QVERIFY(frame.ToolBar()->isHidden());
    frame.Action(command::kViewToolbar)->trigger();
    QVERIFY(!frame.ToolBar()->isHidden());
}

void TestFrames::StatusBar_IdleTextSendStatusAndIndicators()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    frame.show();
    // The idle text is a label of its own and not a status bar message. An empty currentMessage()
    // therefore means that nothing covers it.
    QCOMPARE(frame.IdleMessage()->text(), QStringLiteral("For Help, press F1"));
    frame.ShowSendStatus(QStringLiteral("Sending to a@example.com"));
    QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("Sending to a@example.com"));
    // A prompt replaces it; when the pointer leaves, the idle text is back.
    QStatusTipEvent prompt(QStringLiteral("Create a new document"));
    // Qt sends such an event when the pointer enters an action, and one with an empty text when it
    // leaves; the test sends both by hand.
    QApplication::sendEvent(&frame, &prompt);
    QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("Create a new document"));
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(&frame, &leave);
    QVERIFY(frame.statusBar()->currentMessage().isEmpty());
    // Switching the toolbar and the status bar off and on under a button takes its prompt
    // back; a send status stays.
    for (int id : {command::kViewToolbar, command::kViewStatusBar}) {
        // The prompt is set first, then two triggers switch the bar off and on again. No leave
        // event is sent, so the toggling itself must clear the prompt.
        QApplication::sendEvent(&frame, &prompt);
        frame.Action(id)->trigger();
        frame.Action(id)->trigger();
        QVERIFY(frame.statusBar()->currentMessage().isEmpty());
    }
    frame.ShowSendStatus(QStringLiteral("Sending to a@example.com"));
    frame.Action(command::kViewToolbar)->trigger();
    frame.Action(command::kViewToolbar)->trigger();
    QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("Sending to a@example.com"));
    // Removes the send status, so the menu check below starts from an empty message.
    frame.statusBar()->clearMessage();

    // A disabled menu item shows its prompt too while the pointer rests on it.
    QMenu* help = frame.VisibleMenus().at(2);
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open. The
    // exposure wait comes before actionGeometry(), which needs a laid-out menu.
    help->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QAction* topics = help->actions().at(0);  // Help Topics, disabled without a document
    QVERIFY(!topics->isEnabled());
    QVERIFY(!topics->statusTip().isEmpty());
    const QPointF at = help->actionGeometry(topics).center();
    // A move without a pressed button stands for the resting pointer. The point is given both in
    // menu and in screen coordinates.
    QMouseEvent move(QEvent::MouseMove, at, help->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(help, &move);
    QTRY_COMPARE(frame.statusBar()->currentMessage(), topics->statusTip());
    help->hide();
    QTRY_VERIFY(frame.statusBar()->currentMessage().isEmpty());
    QVERIFY(frame.IdleMessage()->isVisible());

    CKeyIndicators* indicators = frame.KeyIndicators();
    // The accessible name is fixed and is tested apart from the text, which is blank while no lock
    // state can be read.
    QCOMPARE(indicators->CapsIndicator()->accessibleName(), QStringLiteral("CAP"));
    QCOMPARE(indicators->NumIndicator()->accessibleName(), QStringLiteral("NUM"));
    QCOMPARE(indicators->ScrollIndicator()->accessibleName(), QStringLiteral("SCRL"));
    // Offscreen there is no keyboard state to read: the indicators stay blank.
    QVERIFY(!CKeyIndicators::PlatformReportsLocks());
    QVERIFY(indicators->CapsIndicator()->text().isEmpty());

    // The record count follows the active document's records and their marks.
    QVERIFY(frame.RecordCount()->text().isEmpty());
    CChildFrame* child = frame.NewDocument();
    CRecordListBox* records = child->Panes().destinations->RecordList();
    // The two numbers after the text are the active and the sent mark. "a" and "c" are active, "b"
    // and "c" are sent, which gives 3 records, 2 active, 2 sent.
    records->SetRecords({CRecord{"a", 1, 0}, CRecord{"b", 0, 1}, CRecord{"c", 1, 1}});
    QCOMPARE(frame.RecordCount()->text(), QStringLiteral("3 records, 2 active, 2 sent"));
    // Row 0 is "a", active but not sent. Once it is removed the record count drops to 2 and the
    // active count to 1, while the sent count stays at 2.
    records->model()->setData(records->model()->index(0, 0), QString(), Qt::EditRole);
    records->model()->removeRow(0);
    QCOMPARE(frame.RecordCount()->text(), QStringLiteral("2 records, 1 active, 2 sent"));
    child->parentWidget()->close();
    QTRY_VERIFY(frame.RecordCount()->text().isEmpty());

    frame.Action(command::kViewStatusBar)->trigger();
    QVERIFY(frame.statusBar()->isHidden());
}

void TestFrames::ChildFrame_GridHoldsThePanesAtTheirStartSizes()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    // A fixed size leaves enough room for both start sizes; in a smaller window the splitters
    // would have to shrink the cells.
    frame.resize(1100, 800);
    frame.show();
    CChildFrame* child = frame.NewDocument();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(child->parentWidget()->isMaximized());

    // Values are set on the document and read back from the panes, which proves that the panes are
    // bound to this window's document.
    const CPaneSet& panes = child->Panes();
    // The panes show the window's own document.
    child->Document()->SetSubject("Shown");
    QCOMPARE(panes.message->SubjectEdit()->text(), QStringLiteral("Shown"));
    child->Document()->SetSeparator("#");
    QCOMPARE(panes.database->SeparatorEdit()->text(), QStringLiteral("#"));
    // The grid is message and edit tools above, destinations and database below. The F6 order in
    // the help test follows from this layout.
    QCOMPARE(PaneIn(child->TopSplitter(), 0), panes.message);
    QCOMPARE(PaneIn(child->TopSplitter(), 1), panes.editTools);
    QCOMPARE(PaneIn(child->BottomSplitter(), 0), panes.destinations);
    QCOMPARE(PaneIn(child->BottomSplitter(), 1), panes.database);

    // Only the first cell of each splitter has a set start size; the second takes what is left.
    QCOMPARE(child->RowSplitter()->sizes().at(0), CChildFrame::kFirstRowHeight);
    QCOMPARE(child->TopSplitter()->sizes().at(0), CChildFrame::kFirstColumnWidth);
    QCOMPARE(child->BottomSplitter()->sizes().at(0), CChildFrame::kFirstColumnWidth);

    // One column bar: moving it in the top half moves it in the bottom half too, down to 10 px.
    child->TopSplitter()->setSizes({5, 2000});
    // setSizes() does not emit splitterMoved, which Qt sends only for a dragged handle. The signal
    // is emitted by hand, as the bottom half learns of the move through it. The 5 px asked for
    // must end up as the minimum in both halves.
    emit child->TopSplitter()->splitterMoved(5, 1);
    QCOMPARE(child->TopSplitter()->sizes().at(0), CChildFrame::kMinimumCellSize);
    QCOMPARE(child->BottomSplitter()->sizes().at(0), CChildFrame::kMinimumCellSize);
    // A size of 0 would collapse the row if its splitter allowed that; it must stop at the minimum
    // instead.
    child->RowSplitter()->setSizes({0, 2000});
    QCOMPARE(child->RowSplitter()->sizes().at(0), CChildFrame::kMinimumCellSize);
}

void TestFrames::HelpKey_AsksForTheActivePanesContext()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    frame.show();
    // The spy collects the emitted contexts. takeLast() removes the one it returns, so the count
    // is back at 0 before each new request.
    QSignalSpy help(&frame, &CMainFrame::helpRequested);

    // Without a document window F1 asks for nothing.
    frame.Action(command::kHelp)->trigger();
    QCOMPARE(help.count(), 0);

    CChildFrame* child = frame.NewDocument();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The message pane is active at first; F6 walks the grid row by row.
    const int expected[] = {0x20082, 0x20065, 0x20083, 0x20090, 0x20082};
    // Four panes and five expected values: the last repeats the first and shows that F6 wraps from
    // the bottom right pane to the message pane.
    for (size_t i = 0; i < std::size(expected); ++i) {
        frame.Action(command::kHelp)->trigger();
        QCOMPARE(help.count(), 1);
        QCOMPARE(help.takeLast().at(0).toInt(), expected[i]);
        frame.Action(command::kNextPane)->trigger();
    }
    // The loop ended with one more step forward, from the message pane to the edit tools. Two
    // steps back lead to the message pane and then, wrapping, to the database pane with 0x20090.
    frame.Action(command::kPreviousPane)->trigger();
    frame.Action(command::kPreviousPane)->trigger();
    frame.Action(command::kHelp)->trigger();
    QCOMPARE(help.takeLast().at(0).toInt(), 0x20090);

    // A focused control makes its pane the active one.
    QWidget probe(child->Panes().destinations);
    // The probe lives on the stack but is a child of the pane. Declared after the frame, it is
    // destroyed first and takes itself off the pane, so it is not deleted twice.
    probe.setFocusPolicy(Qt::StrongFocus);
    probe.show();
    probe.setFocus();
    // Focus changes arrive through events, so the active pane is polled for. The cast gives both
    // sides of the comparison the same type.
    QTRY_COMPARE(child->ActivePane(), static_cast<QWidget*>(child->Panes().destinations));
    frame.Action(command::kHelp)->trigger();
    QCOMPARE(help.takeLast().at(0).toInt(), 0x20083);

    // Help Topics asks for the contents whichever pane is active, here still the destinations
    // pane.
    frame.Action(command::kHelpTopics)->trigger();
    QCOMPARE(help.takeLast().at(0).toInt(), kHelpContentsContext);
}

void TestFrames::AboutBox_ShowsTheVersion()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    auto text = std::make_shared<QString>();
    auto title = std::make_shared<QString>();
    // The box is modal and the trigger returns only after accept(). Both texts are therefore
    // copied out first, while the dialog is sure to exist.
    CModalWatcher about([text, title](QWidget* modal) {
        *title = modal->windowTitle();
        // If no label of that name is found the text stays empty, and the comparison at the end
        // fails instead of the callback crashing.
        if (auto* label = modal->findChild<QLabel*>(QStringLiteral("version")))
            *text = label->text();
        qobject_cast<QDialog*>(modal)->accept();
    });
    frame.Action(command::kAppAbout)->trigger();
    QVERIFY(about.Seen());
    QCOMPARE(*title, QStringLiteral("About Quillery"));
    QCOMPARE(*text, QStringLiteral("Quillery 1.0 (Build 971016)"));
}

void TestFrames::ToolTipSetting_IsAppliedAndWrittenBack()
{
    CSettingsSandbox sandbox;
    QWidget widget;
    widget.setToolTip(QStringLiteral("tip"));
    widget.resize(50, 50);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // Sends the tool tip event directly instead of waiting for the hover delay. It passes through
    // the application object, where main has installed the switch.
    auto askForTip = [&widget] {
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), widget.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&widget, &event);
    };

    // The value has to be stored before ApplyToolTipSetting() runs, as that call brings the active
    // state in line with it.
    QVERIFY(WriteInt(settings::kIsToolTipsActive, 0));
    ApplyToolTipSetting();
    QVERIFY(!ToolTipsActive());
    askForTip();
    QVERIFY(!QToolTip::isVisible());

    // Any non-zero value switches them on and is stored as 1.
    QVERIFY(WriteInt(settings::kIsToolTipsActive, 7));
    ApplyToolTipSetting();
    QVERIFY(ToolTipsActive());
    // The 7 written above must now read 1 in the settings text, so applying also writes the
    // setting back.
    QVERIFY(sandbox.SettingsText().contains(QStringLiteral("IsToolTipsActive=1")));
    askForTip();
    QTRY_VERIFY(QToolTip::isVisible());
    // Takes the tip down so that it does not remain on screen after the widget is gone.
    QToolTip::hideText();
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The tool tip test sends its events through this application object, so the switch has to be
    // installed before qExec starts the slots.
    InstallToolTipSwitch(&application);
    TestFrames test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frames.moc"
