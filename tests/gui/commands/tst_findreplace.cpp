/*
 * Exercises the modeless Find and Replace dialogs against the message pane and the records pane,
 * and the search history kept for each of the two dialog kinds. The search tests open a dialog by
 * its command, set its controls with Fill(), call the method behind a button and read the pane's
 * selection or text. FindNext() and ReplaceAll() have acted by the time they return, while
 * Replace() posts a request that the pane carries out when events are processed. The histories are
 * static and outlast dialogs and frames.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/editcommands.h"
#include "app/finddlg.h"
#include "app/mainframe.h"
#include "app/replacedlg.h"
#include "document/quillerydoc.h"
#include "editor/messageview.h"
#include "guitestsupport.h"
#include "records/destinationsview.h"
#include "records/inplaceedit.h"
#include "records/recordlistbox.h"

namespace {

// Empty items are listed too, which lets a test count the unused history slots.
QStringList ComboItems(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

std::vector<std::string> Texts(const CDestinationsView* pane)
{
    std::vector<std::string> texts;
    for (const CRecord& record : pane->Records())
        texts.push_back(record.text);
    return texts;
}

// Sets the dialog's controls as a user would before pressing a button.
void Fill(CFindDlg* dialog, const QString& findText, const char* target, bool matchCase = false)
{
    // Changes the edit text without adding an item to the list, so the history stays as it was
    // until a button method runs.
    dialog->FindCombo()->setEditText(findText);
    dialog->TargetCombo()->setCurrentText(QLatin1String(target));
    dialog->MatchCaseBox()->setChecked(matchCase);
}

}  // namespace

class TestFindReplace : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void FindCommand_OpensOneDialogAtTheRightEdge();
    void FindDialog_OpensWithTenHistorySlots();
    void History_KeepsTenTextsAndSkipsPrefixes();
    void History_IsKeptPerDialogKind();
    void FindNext_WithEmptyText_SearchesNothing();
    void FindNext_InMessage_SelectsMatchOrSaysNotFound();
    void FindNext_InRecords_OpensTheRecordAtTheMatch();
    void Replace_PostsToThePaneWithTheDialogValues();
    void Replace_InRecords_SelectsThenReplaces();
    void Replace_WithEmptyFindText_IsPassedToThePane();
    void ReplaceAll_InRecords_StartsAtTheCaretRecord();
    void ReplaceAll_InMessage_StartsAtTheCaret();
    void Close_ForgetsTheDialog();

private:
    CChildFrame* NewDocument();

    // Declared before the frame and so destroyed after it, the order cleanup keeps as well.
    std::unique_ptr<CSettingsSandbox> m_sandbox;
    std::unique_ptr<CMainFrame> m_frame;
};

void TestFindReplace::init()
{
    // Comes before the frame, so that settings the frame reads or writes are those of the sandbox.
    m_sandbox = std::make_unique<CSettingsSandbox>();
    // Without this, texts from one test would show up in the dialogs of the next.
    CFindDlg::History().Clear();
    CReplaceDlg::History().Clear();
    m_frame = std::make_unique<CMainFrame>();
    ConnectDocumentCommands(m_frame.get());
    m_frame->resize(1000, 700);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
}

void TestFindReplace::cleanup()
{
    // Tests leave edited documents behind; with the flag cleared, none counts as modified when the
    // frame is destroyed.
    for (CChildFrame* child : m_frame->ChildFrames())
        child->Document()->SetModifiedFlag(false);
    m_frame.reset();
    m_sandbox.reset();
}

CChildFrame* TestFindReplace::NewDocument()
{
    CChildFrame* child = m_frame->NewDocument();
    QCoreApplication::processEvents();
    return child;
}

void TestFindReplace::FindCommand_OpensOneDialogAtTheRightEdge()
{
    NewDocument();
    CEditCommands* commands = CEditCommands::Of(m_frame.get());
    QVERIFY(commands);
    m_frame->Action(command::kEditFind)->trigger();
    CFindDlg* first = commands->FindDialog();
    QVERIFY(first);
    m_frame->Action(command::kEditFind)->trigger();
    QCOMPARE(commands->FindDialog(), first);
    m_frame->Action(command::kEditReplace)->trigger();
    QVERIFY(commands->ReplaceDialog());
    // The cast to the base class lets the pointers be compared: Replace is a CFindDlg too, yet
    // must be a separate object.
    QVERIFY(static_cast<CFindDlg*>(commands->ReplaceDialog()) != first);

    for (QWidget* dialog : {static_cast<QWidget*>(first), static_cast<QWidget*>(commands->ReplaceDialog())}) {
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->parentWidget(), m_frame.get());
        const QRect main = m_frame->frameGeometry();
        // Leaves a gap of 5% of the dialog's width at the right. With the frame at x = 0, 1000
        // wide, and a dialog 400 wide: 1000 - 420 = 580, so the dialog ends at 980.
        const int expectedLeft = main.x() + main.width() - static_cast<int>(1.05 * dialog->frameGeometry().width());
        QCOMPARE(dialog->frameGeometry().x(), expectedLeft);
    }
    QCOMPARE(first->windowTitle(), QStringLiteral("Find"));
    QCOMPARE(commands->ReplaceDialog()->windowTitle(), QStringLiteral("Replace"));
    QCOMPARE(ComboItems(first->TargetCombo()), (QStringList{"Message", "Records"}));
    QCOMPARE(first->SearchTarget(), QStringLiteral("Message"));
    QVERIFY(!first->MatchCase());
}

void TestFindReplace::FindDialog_OpensWithTenHistorySlots()
{
    CFindDlg* dialog = new CFindDlg(m_frame.get());
    QCOMPARE(ComboItems(dialog->FindCombo()), QStringList(10, QString()));
    QCOMPARE(dialog->FindText(), QString());
    Fill(dialog, QStringLiteral("needle"), CFindDlg::kTargetMessage);
    dialog->FindNext();  // no document window: only the history changes
    dialog->close();

    // The history outlives the dialog; the next one opens with all ten slots and the newest text.
    QScopedPointer<CFindDlg> reopened(new CFindDlg(m_frame.get()));
    // One used slot and nine empty ones: the search took the first slot and the list kept its
    // length.
    QStringList expected(10, QString());
    expected[0] = QStringLiteral("needle");
    QCOMPARE(ComboItems(reopened->FindCombo()), expected);
    QCOMPARE(reopened->FindText(), QStringLiteral("needle"));

    // The Replace dialog's list starts empty, with its own newest text.
    QScopedPointer<CReplaceDlg> replace(new CReplaceDlg(m_frame.get()));
    QCOMPARE(replace->FindCombo()->count(), 0);
    QCOMPARE(replace->FindText(), QString());
}

void TestFindReplace::History_KeepsTenTextsAndSkipsPrefixes()
{
    // The steps build on each other in one dialog: history is the list after this search and the
    // ones before it.
    struct Step {
        const char* search;
        QStringList history;  // newest first, non-empty entries only
    };
    // What is left after eleven searches: t1, the oldest, has dropped out.
    const QStringList eleven = {"t11", "t10", "t9", "t8", "t7", "t6", "t5", "t4", "t3", "t2"};
    const Step steps[] = {
        {"Alpha", {"Alpha"}},
        {"Beta", {"Beta", "Alpha"}},
        // Any entry that begins with the text, in any letter case, leaves the history alone.
        {"al", {"Beta", "Alpha"}},
        {"BETA", {"Beta", "Alpha"}},
        // A longer text is not the beginning of an entry: it is new.
        {"Alphabet", {"Alphabet", "Beta", "Alpha"}},
    };
    QScopedPointer<CFindDlg> dialog(new CFindDlg(m_frame.get()));
    for (const Step& step : steps) {
        Fill(dialog.get(), QLatin1String(step.search), CFindDlg::kTargetMessage);
        dialog->FindNext();
        // A dialog opens with empty slots in its list, but after a search the list shows just the
        // texts in use.
        QCOMPARE(ComboItems(dialog->FindCombo()), step.history);
        // The typed text stays in the box even when the history did not take it, as with "al".
        QCOMPARE(dialog->FindText(), QLatin1String(step.search));
    }

    CFindDlg::History().Clear();
    QScopedPointer<CFindDlg> fresh(new CFindDlg(m_frame.get()));
    // Counting up matters: with t10 in the list, t1 would be the beginning of an entry and be
    // skipped. Upwards, no earlier entry begins with the new text, so all eleven are added.
    for (int i = 1; i <= 11; ++i) {
        Fill(fresh.get(), QStringLiteral("t%1").arg(i), CFindDlg::kTargetMessage);
        fresh->FindNext();
    }
    QCOMPARE(ComboItems(fresh->FindCombo()), eleven);
    QCOMPARE(CFindDlg::History().Entries(), eleven);
}

void TestFindReplace::History_IsKeptPerDialogKind()
{
    QScopedPointer<CReplaceDlg> replace(new CReplaceDlg(m_frame.get()));
    Fill(replace.get(), QStringLiteral("only-in-replace"), CFindDlg::kTargetMessage);
    // No document window is open, so the text reaches the history and nothing is replaced.
    replace->ReplaceAll();
    QCOMPARE(CReplaceDlg::History().Newest(), QStringLiteral("only-in-replace"));
    QCOMPARE(CFindDlg::History().Newest(), QString());
}

void TestFindReplace::FindNext_WithEmptyText_SearchesNothing()
{
    CChildFrame* child = NewDocument();
    CMessageView* message = child->Panes().message;
    message->SetBody("some text");
    message->SetMessageSelection(2, 4);
    m_frame->Action(command::kEditFind)->trigger();
    CFindDlg* dialog = CEditCommands::Of(m_frame.get())->FindDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    // Puts the focus elsewhere first; otherwise the check that it goes back to the find text would
    // prove nothing.
    dialog->FindNextButton()->setFocus();
    Fill(dialog, QString(), CFindDlg::kTargetMessage);
    dialog->FindNext();
    QCOMPARE(CFindDlg::History().Entries(), QStringList(10, QString()));
    QCOMPARE(message->MessageSelection(), std::make_pair(std::size_t{2}, std::size_t{4}));
    // An editable combo box may leave the focus to its line edit, so either one counts.
    QTRY_VERIFY(dialog->FindCombo()->hasFocus() || dialog->FindCombo()->lineEdit()->hasFocus());
}

void TestFindReplace::FindNext_InMessage_SelectsMatchOrSaysNotFound()
{
    CChildFrame* child = NewDocument();
    CMessageView* message = child->Panes().message;
    // Matches at 4 to 7 ("Two") and 8 to 11 ("two"); a selection is given as its start and the
    // position after its end.
    message->SetBody("one Two two");
    message->SetMessageSelection(0, 0);
    m_frame->Action(command::kEditFind)->trigger();
    CFindDlg* dialog = CEditCommands::Of(m_frame.get())->FindDialog();

    // Enter in the find text presses Find Next.
    Fill(dialog, QStringLiteral("two"), CFindDlg::kTargetMessage);
    QTest::keyClick(dialog->FindCombo()->lineEdit(), Qt::Key_Return);
    QCOMPARE(message->MessageSelection(), std::make_pair(std::size_t{4}, std::size_t{7}));
    QVERIFY(dialog->isVisible());
    Fill(dialog, QStringLiteral("two"), CFindDlg::kTargetMessage, true);
    dialog->FindNext();
    QCOMPARE(message->MessageSelection(), std::make_pair(std::size_t{8}, std::size_t{11}));

    // Created before the search, because the message box is open while FindNext() is still
    // running.
    CMessageBoxWatcher box;
    Fill(dialog, QStringLiteral("two"), CFindDlg::kTargetMessage, true);
    // The last exact match is already selected. Not found means that the search neither reports it
    // again nor wraps round from the start to reach it; the selection stays.
    dialog->FindNext();
    QVERIFY(box.Seen());
    QCOMPARE(box.Caption(), QStringLiteral("Quillery"));
    QCOMPARE(box.Text(), QStringLiteral("Cannot find the string 'two'"));
    QCOMPARE(message->MessageSelection(), std::make_pair(std::size_t{8}, std::size_t{11}));
}

void TestFindReplace::FindNext_InRecords_OpensTheRecordAtTheMatch()
{
    CChildFrame* child = NewDocument();
    CDestinationsView* pane = child->Panes().destinations;
    pane->SetRecords({{"a;x@y", 1, 0}, {"b;needle", 1, 0}});
    m_frame->Action(command::kEditFind)->trigger();
    CFindDlg* dialog = CEditCommands::Of(m_frame.get())->FindDialog();
    Fill(dialog, QStringLiteral("NEEDLE"), CFindDlg::kTargetRecords);
    dialog->FindNext();
    CRecordListBox* list = pane->RecordList();
    // Finding a match opens the in-place editor on its record, row 1 counted from 0, and selects
    // the match there.
    QCOMPARE(list->EditRow(), 1);
    QVERIFY(list->Editor());
    QCOMPARE(list->Editor()->selectedText(), QStringLiteral("needle"));
}

void TestFindReplace::Replace_PostsToThePaneWithTheDialogValues()
{
    CChildFrame* child = NewDocument();
    CMessageView* message = child->Panes().message;
    // The x's are at 2 and 6. The first Replace just selects the one at 2; the second turns it
    // into "yy" and selects the next, which has moved from 6 to 7.
    message->SetBody("a x b x");
    message->SetMessageSelection(0, 0);
    m_frame->Action(command::kEditReplace)->trigger();
    CReplaceDlg* dialog = CEditCommands::Of(m_frame.get())->ReplaceDialog();
    Fill(dialog, QStringLiteral("x"), CFindDlg::kTargetMessage);
    dialog->ReplaceEdit()->setText(QStringLiteral("yy"));

    dialog->Replace();
    // Posted: nothing happens until the pane gets the request.
    QCOMPARE(message->MessageSelection(), std::make_pair(std::size_t{0}, std::size_t{0}));
    QCoreApplication::processEvents();
    QCOMPARE(message->MessageSelection(), std::make_pair(std::size_t{2}, std::size_t{3}));
    dialog->Replace();
    QCoreApplication::processEvents();
    QCOMPARE(message->Body(), std::string("a yy b x"));
    QCOMPARE(message->MessageSelection(), std::make_pair(std::size_t{7}, std::size_t{8}));
    QCOMPARE(dialog->Direction(), 1);
}

// The first press selects, the second replaces. The third record holds "old" as well and stays
// unchanged, since two presses make one replacement.
void TestFindReplace::Replace_InRecords_SelectsThenReplaces()
{
    CChildFrame* child = NewDocument();
    CDestinationsView* pane = child->Panes().destinations;
    pane->SetRecords({{"a;1", 1, 0}, {"b;old", 1, 0}, {"old;c", 1, 0}});
    m_frame->Action(command::kEditReplace)->trigger();
    CReplaceDlg* dialog = CEditCommands::Of(m_frame.get())->ReplaceDialog();
    Fill(dialog, QStringLiteral("old"), CFindDlg::kTargetRecords);
    dialog->ReplaceEdit()->setText(QStringLiteral("new"));

    dialog->Replace();
    QCoreApplication::processEvents();
    CRecordListBox* list = pane->RecordList();
    QCOMPARE(list->EditRow(), 1);
    QCOMPARE(list->Editor()->selectedText(), QStringLiteral("old"));
    dialog->Replace();
    QCoreApplication::processEvents();
    // Ends any edit still open, so that the comparison is made on the stored records.
    list->CommitEdit();
    QCOMPARE(Texts(pane), (std::vector<std::string>{"a;1", "b;new", "old;c"}));
}

void TestFindReplace::Replace_WithEmptyFindText_IsPassedToThePane()
{
    CChildFrame* child = NewDocument();
    child->Panes().message->SetBody("abc");
    // An earlier text in the history, so the empty one is seen arriving in front of it.
    QComboBox earlier;
    CReplaceDlg::History().Update(&earlier, QStringLiteral("earlier"));
    m_frame->Action(command::kEditReplace)->trigger();
    CReplaceDlg* dialog = CEditCommands::Of(m_frame.get())->ReplaceDialog();

    // Watch what the pane reads when it carries the request out.
    std::vector<CReplaceRequest> seen;
    // Replaces the static source of requests with one that fills the request from the dialog and
    // keeps a copy for the checks below.
    CMessageView::SetReplaceRequestSource([&](CReplaceRequest& request) {
        dialog->FillRequest(request);
        seen.push_back(request);
        return true;
    });
    Fill(dialog, QString(), CFindDlg::kTargetMessage);
    dialog->ReplaceEdit()->setText(QStringLiteral("z"));
    dialog->Replace();
    QCoreApplication::processEvents();
    // The source is static and its lambda refers to locals of this test, so it has to go before
    // they do.
    CMessageView::SetReplaceRequestSource({});

    QCOMPARE(seen.size(), std::size_t{1});
    QCOMPARE(seen[0].findText, std::string());
    QCOMPARE(seen[0].replacement, std::string("z"));
    QVERIFY(seen[0].forward);
    // The empty text found nothing to replace, and went into the history like any other.
    QCOMPARE(child->Panes().message->Body(), std::string("abc"));
    QCOMPARE(CReplaceDlg::History().Entries().mid(0, 2), (QStringList{QString(), QStringLiteral("earlier")}));
}

void TestFindReplace::ReplaceAll_InRecords_StartsAtTheCaretRecord()
{
    CChildFrame* child = NewDocument();
    CDestinationsView* pane = child->Panes().destinations;
    pane->SetRecords({{"x;1", 1, 0}, {"x;x", 1, 0}, {"3;X", 1, 0}});
    // Starts at row 1, so "x;1" in row 0 stays; the rows from there on change, "X" included
    // because case is ignored.
    pane->RecordList()->SetCaretRow(1, true);
    m_frame->Action(command::kEditReplace)->trigger();
    CReplaceDlg* dialog = CEditCommands::Of(m_frame.get())->ReplaceDialog();
    Fill(dialog, QStringLiteral("x"), CFindDlg::kTargetRecords);
    dialog->ReplaceEdit()->setText(QStringLiteral("ab"));
    dialog->ReplaceAll();
    pane->RecordList()->CommitEdit();
    QCOMPARE(Texts(pane), (std::vector<std::string>{"x;1", "ab;ab", "3;ab"}));
}

void TestFindReplace::ReplaceAll_InMessage_StartsAtTheCaret()
{
    CChildFrame* child = NewDocument();
    CMessageView* message = child->Panes().message;
    message->SetBody("x x x");
    // The caret is behind the x at 0, so those at 2 and 4 change: "x y y".
    message->SetMessageSelection(1, 1);
    m_frame->Action(command::kEditReplace)->trigger();
    CReplaceDlg* dialog = CEditCommands::Of(m_frame.get())->ReplaceDialog();
    Fill(dialog, QStringLiteral("X"), CFindDlg::kTargetMessage);
    dialog->ReplaceEdit()->setText(QStringLiteral("y"));
    dialog->ReplaceAll();
    QCOMPARE(message->Body(), std::string("x y y"));
    QVERIFY(child->Document()->IsModified());
}

void TestFindReplace::Close_ForgetsTheDialog()
{
    NewDocument();
    CEditCommands* commands = CEditCommands::Of(m_frame.get());
    m_frame->Action(command::kEditReplace)->trigger();
    // Turns null when the dialog is deleted, which is how the wait below sees the deletion.
    QPointer<CReplaceDlg> dialog = commands->ReplaceDialog();
    dialog->CloseButton()->click();
    // Holds at once, while the dialog object itself may go later, once events run.
    QVERIFY(!commands->ReplaceDialog());
    // A Replace carried out after the dialog has gone does nothing.
    QCOMPARE(m_frame->ActiveChildFrame()->Panes().message->ReplaceOne(), -1);
    QTRY_VERIFY(!dialog);
    m_frame->Action(command::kEditReplace)->trigger();
    QVERIFY(commands->ReplaceDialog());
}

QTEST_MAIN(TestFindReplace)
#include "tst_findreplace.moc"
