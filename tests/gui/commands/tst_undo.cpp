/*
 * Checks that undo and redo give back exactly what a command or an edit changed, on the one
 * history a document keeps for its records, fields and message. A table of record commands is run
 * row by row: capture the state, run the command, expect a single step, undo, compare, redo,
 * compare. Other tests type into the subject, the body and the record editor, where focus decides
 * which widget gets Ctrl+Z, so the window must be active first. Dialogs opened by a command are
 * answered by watchers armed beforehand, a later one from the callback of the one before.
 */
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QUndoStack>
#include <QtTest>
#include <functional>
#include <optional>

#include "app/commandids.h"
#include "app/editcommands.h"
#include "app/mainframe.h"
#include "app/replacedlg.h"
#include "commandfixture.h"
#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"
#include "editor/messageview.h"
#include "recordfiles/csvimportdlg.h"
#include "recordfiles/sortrecordsdlg.h"
#include "records/destinationsview.h"
#include "records/inplaceedit.h"
#include "records/recordlistbox.h"

namespace {

using Texts = std::vector<std::string>;

// Everything a record command may change, marks included.
struct State {
    Texts texts;
    std::vector<int> active;
    std::vector<int> sent;
    Texts fields;
    std::string separator;
    std::string emailField;

    // Defaulted, so it compares all members in turn; one added later also has to be filled in
    // Capture or its changes go unseen.
    bool operator==(const State&) const = default;
};

State Capture(const CommandFixture& fixture)
{
    State state;
    for (const CRecord& record : fixture.Records()) {
        state.texts.push_back(record.text);
        state.active.push_back(record.active);
        state.sent.push_back(record.sent);
    }
    state.fields = fixture.Fields();
    state.separator = fixture.Separator();
    state.emailField = fixture.EmailField();
    return state;
}

// Accepts the next window, which must be the Import CSV dialog; `armNext` runs before.
CModalWatcher AcceptCsvDialog(std::function<void()> armNext = {})
{
    // armNext is captured by value because the watcher is used after this function has returned.
    return CModalWatcher([armNext](QWidget* modal) {
        auto* dialog = qobject_cast<CCsvImportDlg*>(modal);
        QVERIFY(dialog);
        if (armNext)
            armNext();
        dialog->accept();
    });
}

// One line of the command table: run carries out the command, with the answers to its windows, on
// the state set by the test. It has to change that state and leave one step, named stepName, on
// the stack.
struct CommandRow {
    const char* name;
    // The step's name on the stack.
    const char* stepName;
    std::function<void(CommandFixture&)> run;
};

// For commands that open no window; one that did would wait for an answer, as no watcher is armed
// here.
void TriggerPlain(CommandFixture& fixture, int id)
{
    fixture.Trigger(id);
}

// Shared by the rows: the watchers they arm live until the command has returned.
std::optional<CModalWatcher> g_first;
// Armed from inside g_first's callback while the command is still running; a local of that
// callback would be gone before its window opened.
std::optional<CModalWatcher> g_second;

// Each row starts from the same records, set by the test, so the answers may rely on them: since
// they have text, the replacing commands ask first.
const CommandRow kCommandRows[] = {
    {"clear_records", "Clear Records",
     [](CommandFixture& f) {
         CModalWatcher confirm = ConfirmReplace();
         f.Trigger(command::kClearRecords);
         QVERIFY(confirm.Seen());
     }},
    {"clear_data_fields", "Clear Data Fields", [](CommandFixture& f) { TriggerPlain(f, command::kClearDataFields); }},
    {"import_records", "Import Records",
     [](CommandFixture& f) {
         const QString path = f.WriteFile(QStringLiteral("in.txt"), "Delimiter:,\r\nEmail:Mail\r\nHeadings:Who,Mail\r\nz,z@x\r\n");
         CModalWatcher confirm = ConfirmReplace([path] { g_first.emplace(ChooseFile(path)); });
         f.Trigger(command::kImportRecords);
         QVERIFY(confirm.Seen() && g_first->Seen());
     }},
    {"append_records", "Append Records",
     [](CommandFixture& f) {
         CModalWatcher chooser = ChooseFile(f.WriteFile(QStringLiteral("more.txt"), "q;q@x\r\nr;r@x\r\n"));
         f.Trigger(command::kAppendRecords);
         QVERIFY(chooser.Seen());
     }},
    {"activate_all", "Activate All Records", [](CommandFixture& f) { TriggerPlain(f, command::kActivateAllRecords); }},
    {"deactivate_all", "Deactivate All Records",
     [](CommandFixture& f) { TriggerPlain(f, command::kDeactivateAllRecords); }},
    {"invert_all", "Invert All Records", [](CommandFixture& f) { TriggerPlain(f, command::kInvertAllRecords); }},
    {"deactivate_duplicates", "Deactivate Duplicate Records",
     [](CommandFixture& f) { TriggerPlain(f, command::kDeactivateDuplicateRecords); }},
    {"sort", "Sort Records",
     [](CommandFixture& f) {
         CModalWatcher dialog([](QWidget* modal) {
             auto* sort = qobject_cast<CSortRecordsDlg*>(modal);
             QVERIFY(sort);
             // Field 0 is Name; its values b, a, empty, c, space d, a are out of order, so the
             // sort has something to move.
             sort->FieldCombo()->setCurrentIndex(0);
             sort->accept();
         });
         f.Trigger(command::kSortRecords);
         QVERIFY(dialog.Seen());
     }},
    {"discard_deactivated", "Discard Deactivated Records",
     [](CommandFixture& f) { TriggerPlain(f, command::kDiscardDeactivatedRecords); }},
    {"discard_blank", "Discard Blank Records", [](CommandFixture& f) { TriggerPlain(f, command::kDiscardBlankRecords); }},
    {"import_csv", "Import CSV",
     [](CommandFixture& f) {
         const QString path = f.WriteFile(QStringLiteral("in.csv"), "Who,Mail\r\nz,z@x\r\ny,y@x\r\n");
         CModalWatcher confirm = ConfirmReplace([path] {
             g_first.emplace([path](QWidget* modal) {
                 // Three windows come in turn: the question, the file dialog, the CSV dialog. Each
                 // is armed before the one in front of it is answered; here PickFile would
                 // otherwise bring up the CSV dialog unwatched.
                 g_second.emplace(AcceptCsvDialog());
                 PickFile(modal, path);
             });
         });
         f.Trigger(command::kImportCsv);
         QVERIFY(confirm.Seen() && g_first->Seen() && g_second->Seen());
     }},
    {"append_csv", "Append CSV",
     [](CommandFixture& f) {
         // Email comes before Name here but after it in the document, so the columns are matched
         // by name and not by position.
         const QString path = f.WriteFile(QStringLiteral("more.csv"), "Email,Name\r\nbob@x,Bob\r\n");
         // Columns taken by name are reported in a box after the dialog.
         CModalWatcher chooser([path](QWidget* modal) {
             g_first.emplace(AcceptCsvDialog(
                 [] { g_second.emplace([](QWidget* box) { qobject_cast<QDialog*>(box)->accept(); }); }));
             PickFile(modal, path);
         });
         f.Trigger(command::kAppendCsv);
         QVERIFY(chooser.Seen() && g_first->Seen() && g_second->Seen());
     }},
    {"replace_all", "Replace All",
     [](CommandFixture& f) {
         // The dialog does not block: the trigger returns and the row then works it directly,
         // without a watcher.
         f.Trigger(command::kEditReplace);
         CReplaceDlg* dialog = CEditCommands::Of(f.frame.get())->ReplaceDialog();
         QVERIFY(dialog);
         // @x occurs in five of the six records, and changing them all has to count as a single
         // step.
         dialog->FindCombo()->setEditText(QStringLiteral("@x"));
         dialog->TargetCombo()->setCurrentText(QLatin1String(CFindDlg::kTargetRecords));
         dialog->ReplaceEdit()->setText(QStringLiteral("@example.org"));
         dialog->ReplaceAll();
         dialog->close();
     }},
};

}  // namespace

class TestUndo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void RecordCommands_UndoRestoresRecordsMarksAndFieldsExactly_data();
    void RecordCommands_UndoRestoresRecordsMarksAndFieldsExactly();
    void ReplacingCommands_AskOnlyWhenTheDocumentHasRecords();
    void SubjectTyping_IsUndoneAWordAtATimeOnTheDocumentStack();
    void BodyTyping_UndoAndRedoThroughTheEditMenu();
    void RecordEditor_OwnTypingFirstThenTheCommittedEdit();
    void ListEdits_EmptiedRecordAndDeletedBlocksAreOneStepEach();
    void ImportMessage_IsOneStep();
    void LoadingAFile_ForgetsTheHistory();

private:
    void Undo() const;
    void Redo() const;
    void Focus(QWidget* widget) const;

    CommandFixture m_fixture;
};

void TestUndo::init()
{
    // Reset before the new fixture starts, so no watcher armed by the previous row can answer a
    // window of this one.
    g_first.reset();
    g_second.reset();
    m_fixture.SetUp();
    // Typing and focus checks need an active window: without one no widget has the application
    // focus.
    QApplication::setActiveWindow(m_fixture.frame.get());
    QVERIFY(QTest::qWaitForWindowActive(m_fixture.frame.get()));
}

void TestUndo::cleanup()
{
    m_fixture.TearDown();
}

void TestUndo::Undo() const
{
    // The action may be enabled only once events have been handled, so this waits instead of
    // checking once.
    QTRY_VERIFY(m_fixture.frame->Action(command::kEditUndo)->isEnabled());
    m_fixture.Trigger(command::kEditUndo);
}

void TestUndo::Redo() const
{
    QTRY_VERIFY(m_fixture.frame->Action(command::kEditRedo)->isEnabled());
    m_fixture.Trigger(command::kEditRedo);
}

void TestUndo::Focus(QWidget* widget) const
{
    // This reason leaves a line edit's selection alone, whereas focus by tab would select the text
    // and the next key would replace it.
    widget->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), widget);
}

void TestUndo::RecordCommands_UndoRestoresRecordsMarksAndFieldsExactly_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(std::size(kCommandRows)); ++i)
        QTest::newRow(kCommandRows[i].name) << i;
}

void TestUndo::RecordCommands_UndoRestoresRecordsMarksAndFieldsExactly()
{
    QFETCH(int, row);
    const CommandRow& command = kCommandRows[row];
    // Marks of every kind (a stored 7 is active too), a blank record, duplicates, sent ones.
    m_fixture.SetFields({"Name", "Email"}, ";", "Email");
    m_fixture.SetRecords({{"b;b@x", 1, 0},
                          {"a;a@x", 0, 1},
                          {"", 1, 0},
                          {"c;a@x", 7, 1},
                          {" d;d@x", 0, 0},
                          {"a;a@x", 1, 1}});
    const State before = Capture(m_fixture);

    command.run(m_fixture);
    const State after = Capture(m_fixture);
    // Equal states would make the comparison after the undo meaningless.
    QVERIFY2(!(after == before), "the command changed nothing");
    QCOMPARE(m_fixture.Doc()->UndoStack()->count(), 1);
    QCOMPARE(m_fixture.Doc()->UndoStack()->undoText(), QString::fromLatin1(command.stepName));

    Undo();
    const State undone = Capture(m_fixture);
    QCOMPARE(undone.texts, before.texts);
    // Undo must bring back the stored numbers. Inverting 1, 0, 1, 7, 0, 1 gives 0, 1, 0, 0, 1, 0,
    // and inverting again would give 1, not 7, for the fourth record.
    QCOMPARE(undone.active, before.active);
    QCOMPARE(undone.sent, before.sent);
    QCOMPARE(undone.fields, before.fields);
    QCOMPARE(undone.separator, before.separator);
    QCOMPARE(undone.emailField, before.emailField);
    // Undoing counts as a change, even where the contents are equal to the start again.
    QVERIFY(m_fixture.Doc()->IsModified());

    Redo();
    QVERIFY(Capture(m_fixture) == after);
}

void TestUndo::ReplacingCommands_AskOnlyWhenTheDocumentHasRecords()
{
    // A new document's one blank record is nothing to lose: no question.
    m_fixture.Trigger(command::kClearRecords);
    QCOMPARE(m_fixture.Doc()->UndoStack()->count(), 0);

    m_fixture.SetRecords({{"a", 1, 0}});
    auto text = std::make_shared<QString>();
    CModalWatcher declined([text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        *text = box->text();
        box->button(QMessageBox::No)->click();
    });
    m_fixture.Trigger(command::kImportCsv);
    QVERIFY(declined.Seen());
    QCOMPARE(*text, QStringLiteral("Do you want to replace 1 record?"));
    // No: no file dialog, nothing changed, nothing to undo.
    QCOMPARE(m_fixture.Texts(), (Texts{"a"}));
    QCOMPARE(m_fixture.Doc()->UndoStack()->count(), 0);
}

void TestUndo::SubjectTyping_IsUndoneAWordAtATimeOnTheDocumentStack()
{
    QLineEdit* subject = m_fixture.Panes().message->SubjectEdit();
    Focus(subject);
    QTest::keyClicks(subject, QStringLiteral("hello world"));
    QCOMPARE(m_fixture.Doc()->Subject(), std::string("hello world"));

    // Ctrl+Z in the field is the document's Undo, not the field's own.
    QTest::keyClick(subject, Qt::Key_Z, Qt::ControlModifier);
    // Eleven keys make two steps: hello, then the space with world, so the first undo takes six
    // characters.
    QCOMPARE(m_fixture.Doc()->Subject(), std::string("hello"));
    QCOMPARE(subject->text(), QStringLiteral("hello"));
    // The cursor goes to the end of the restored text, which the ! typed further down relies on.
    QCOMPARE(subject->cursorPosition(), 5);
    Undo();
    QCOMPARE(m_fixture.Doc()->Subject(), std::string());
    QVERIFY(!m_fixture.frame->Action(command::kEditUndo)->isEnabled());

    QTest::keyClick(subject, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(m_fixture.Doc()->Subject(), std::string("hello"));
    QTest::keyClick(subject, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(subject->text(), QStringLiteral("hello world"));

    // Typing after an undo drops what could have been redone.
    Undo();
    QTest::keyClicks(subject, QStringLiteral("!"));
    QCOMPARE(m_fixture.Doc()->Subject(), std::string("hello!"));
    // The ! took the place of the undone step for world, so nothing is left to redo.
    QVERIFY(!m_fixture.frame->Action(command::kEditRedo)->isEnabled());
}

void TestUndo::BodyTyping_UndoAndRedoThroughTheEditMenu()
{
    CMessageView* message = m_fixture.Panes().message;
    QPlainTextEdit* body = message->MessageEdit();
    Focus(body);
    QTest::keyClicks(body, QStringLiteral("Dear"));
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClicks(body, QStringLiteral("you"));
    // The document stores a line break as CR LF, whatever the text box uses inside.
    QCOMPARE(m_fixture.Doc()->Body(), std::string("Dear\r\nyou"));

    // A record edit between two message edits keeps its place in the history.
    m_fixture.Doc()->RecordModel()->ToggleActive(0);
    QTest::keyClicks(body, QStringLiteral("!"));

    // Four steps are on the stack: Dear, the line break with you, the toggle and the !. The toggle
    // keeps the ! from joining the word before it, so one undo takes just that.
    Undo();
    QCOMPARE(m_fixture.Doc()->Body(), std::string("Dear\r\nyou"));
    Undo();
    QCOMPARE(m_fixture.Records()[0].active, 1);
    Undo();
    QCOMPARE(m_fixture.Doc()->Body(), std::string("Dear"));
    QCOMPARE(body->toPlainText(), QStringLiteral("Dear"));
    Undo();
    QCOMPARE(m_fixture.Doc()->Body(), std::string());
    // Dear comes back first, then the line break with you; the third redo repeats the toggle and
    // the ! stays undone.
    Redo();
    Redo();
    QCOMPARE(m_fixture.Doc()->Body(), std::string("Dear\r\nyou"));
    Redo();
    QCOMPARE(m_fixture.Records()[0].active, 0);
}

void TestUndo::RecordEditor_OwnTypingFirstThenTheCommittedEdit()
{
    m_fixture.SetRecords({{"first", 0, 1}, {"other", 1, 0}});
    CRecordListBox* list = m_fixture.Panes().destinations->RecordList();
    Focus(list);
    list->SetCaretRow(0, true);
    list->BeginEdit();
    CInPlaceEdit* editor = list->Editor();
    QVERIFY(editor);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor));
    // Puts the cursor behind the text and drops any selection, so that X is added and replaces
    // nothing.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("X"));

    // Still in the editor: Ctrl+Z takes back its own typing; the record is untouched.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->text(), QStringLiteral("first"));
    // What is typed in the open editor adds no step to the document's history before it is
    // committed.
    QCOMPARE(m_fixture.Doc()->UndoStack()->count(), 0);

    QTest::keyClicks(editor, QStringLiteral("2"));
    list->CommitEdit();
    QCOMPARE(m_fixture.Texts(), (Texts{"first2", "other"}));
    QCOMPARE(m_fixture.Doc()->UndoStack()->count(), 1);

    // The committed edit is one step; the marks stay as they were.
    Undo();
    QCOMPARE(m_fixture.Texts(), (Texts{"first", "other"}));
    // Values unlike those of a new record, so marks that were reset would show.
    QCOMPARE(m_fixture.Records()[0].active, 0);
    QCOMPARE(m_fixture.Records()[0].sent, 1);

    // With the editor open and nothing typed in it, Undo steps the document: it closes the
    // editor first, so its text cannot overwrite the undone row.
    Redo();
    list->SetCaretRow(0, true);
    list->BeginEdit();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->Editor()));
    QTest::keyClick(list->Editor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_fixture.Texts(), (Texts{"first", "other"}));
    QVERIFY(!list->Editor() || list->Editor()->isHidden());
}

void TestUndo::ListEdits_EmptiedRecordAndDeletedBlocksAreOneStepEach()
{
    m_fixture.SetRecords({{"a", 0, 1}, {"b", 1, 0}, {"c", 7, 0}, {"d", 1, 1}});
    const State before = Capture(m_fixture);
    CRecordListBox* list = m_fixture.Panes().destinations->RecordList();
    Focus(list);

    // Emptying a record in its editor removes it: one step brings it back with its marks.
    list->SetCaretRow(1, true);
    list->BeginEdit();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->Editor()));
    list->Editor()->clear();
    // An emptied editor still commits, here as the removal of the record and not as a blank text.
    QVERIFY(list->CommitEdit());
    QCOMPARE(m_fixture.Texts(), (Texts{"a", "c", "d"}));
    QCOMPARE(m_fixture.Doc()->UndoStack()->count(), 1);
    Undo();
    QVERIFY(Capture(m_fixture) == before);
    Redo();
    QCOMPARE(m_fixture.Texts(), (Texts{"a", "c", "d"}));
    Undo();

    // Two separate blocks deleted at once: one step.
    list->selectionModel()->clearSelection();
    // Row 0 is one block and rows 2 and 3 the other; row 1, between them, stays.
    for (int row : {0, 2, 3})
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    list->DeleteSelected();
    QCOMPARE(m_fixture.Texts(), (Texts{"b"}));
    Undo();
    QVERIFY(Capture(m_fixture) == before);
    Redo();
    QCOMPARE(m_fixture.Texts(), (Texts{"b"}));
}

void TestUndo::ImportMessage_IsOneStep()
{
    m_fixture.Doc()->EditMessage("Hi", "old body");
    CModalWatcher chooser = ChooseFile(m_fixture.WriteFile(QStringLiteral("message.txt"), "new body"));
    m_fixture.Trigger(command::kImportMessage);
    QVERIFY(chooser.Seen());
    QCOMPARE(m_fixture.Doc()->Body(), std::string("new body"));
    QCOMPARE(m_fixture.Doc()->UndoStack()->undoText(), QStringLiteral("Import Message"));
    Undo();
    QCOMPARE(m_fixture.Doc()->Body(), std::string("old body"));
    QCOMPARE(m_fixture.Panes().message->MessageEdit()->toPlainText(), QStringLiteral("old body"));
    // One undo takes back the import alone: the text set by EditMessage, subject included, stays.
    QCOMPARE(m_fixture.Doc()->Subject(), std::string("Hi"));
}

void TestUndo::LoadingAFile_ForgetsTheHistory()
{
    QString error;
    // Only the path is wanted here; SaveFile fills the file, which then holds the document as it
    // was before the records were set.
    const QString path = m_fixture.WriteFile(QStringLiteral("saved.qlr"), std::string());
    QVERIFY(m_fixture.Doc()->SaveFile(path, &error));
    m_fixture.SetRecords({{"a", 1, 0}});
    m_fixture.Trigger(command::kInvertAllRecords);
    // Makes sure there is a history for the load to drop.
    QCOMPARE(m_fixture.Doc()->UndoStack()->count(), 1);
    QVERIFY(m_fixture.Doc()->LoadFile(path, &error));
    QCOMPARE(m_fixture.Doc()->UndoStack()->count(), 0);
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
