/*
 * Checks the commands that mark, sort, discard and clear records, each run on a short list whose
 * result can be worked out by hand. A test puts fields and records into the fixture, triggers a
 * command and reads back texts and marks. Records are given as text, active and sent, and active
 * may hold a nonzero number other than 1. The tests also pin which commands set the document's
 * modified mark: the marking and clearing ones do, sorting and discarding do not. Where a command
 * opens a dialog, a watcher is armed before the trigger.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QtTest>
#include <algorithm>

#include "app/commandids.h"
#include "app/mainframe.h"
#include "commandfixture.h"
#include "document/quillerydoc.h"
#include "recordfiles/databaseview.h"
#include "recordfiles/sortrecordsdlg.h"
#include "records/destinationsview.h"
#include "records/inplaceedit.h"
#include "records/recordlistbox.h"

namespace {

using Texts = std::vector<std::string>;

// Both lists run parallel to the records: index i is the mark of record i. They hold the stored
// numbers, not true or false, so a 7 that should have become 1 is noticed.
struct Marks {
    std::vector<int> active;
    std::vector<int> sent;
};

Marks MarksOf(const std::vector<CRecord>& records)
{
    Marks marks;
    for (const CRecord& record : records) {
        marks.active.push_back(record.active);
        marks.sent.push_back(record.sent);
    }
    return marks;
}

}  // namespace

// Lets Texts serve as a column type in test data. The macro has to stand at global scope, hence
// its place after the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<std::string>)

class TestRecordListCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void MarkCommands_SetActiveAndClearSent_data();
    void MarkCommands_SetActiveAndClearSent();
    void DeactivateDuplicates_ByEmailValue();
    void DeactivateDuplicates_ByWholeText();
    void Sort_ByTheLastFieldWithATwoCharacterSeparator_data();
    void Sort_ByTheLastFieldWithATwoCharacterSeparator();
    void Sort_Cancelled_ChangesNothing();
    void DiscardBlank_UsesSpaceAndSeparatorBytes();
    void DiscardDeactivated_LeavesOneRecord();
    void ClearRecords_LeavesOneDefaultRecord();
    void ClearDataFields_LeavesOneUnnamedFieldAndKeepsRecords();
    void Commands_WriteAnOpenEditorBackFirst();

private:
    CommandFixture m_fixture;
};

void TestRecordListCommands::init()
{
    m_fixture.SetUp();
}

void TestRecordListCommands::cleanup()
{
    m_fixture.TearDown();
}

void TestRecordListCommands::MarkCommands_SetActiveAndClearSent_data()
{
    QTest::addColumn<int>("commandId");
    QTest::addColumn<std::vector<int>>("active");
    QTest::newRow("activate_all") << command::kActivateAllRecords << std::vector<int>{1, 1, 1};
    QTest::newRow("deactivate_all") << command::kDeactivateAllRecords << std::vector<int>{0, 0, 0};
    // A stored 7 counts as active, so 1, 0, 7 inverts to 0, 1, 0.
    QTest::newRow("invert_all") << command::kInvertAllRecords << std::vector<int>{0, 1, 0};
}

void TestRecordListCommands::MarkCommands_SetActiveAndClearSent()
{
    QFETCH(int, commandId);
    QFETCH(std::vector<int>, active);
    m_fixture.SetRecords({{"a", 1, 1}, {"b", 0, 1}, {"c", 7, 0}});
    m_fixture.Trigger(commandId);
    const Marks marks = MarksOf(m_fixture.Records());
    QCOMPARE(marks.active, active);
    QCOMPARE(marks.sent, (std::vector<int>{0, 0, 0}));
    QCOMPARE(m_fixture.Texts(), (Texts{"a", "b", "c"}));
    QVERIFY(m_fixture.Doc()->IsModified());
}

void TestRecordListCommands::DeactivateDuplicates_ByEmailValue()
{
    m_fixture.SetFields({"Name", "Mail"}, ";", "Mail");
    // The first record of x@y is already inactive: the second one still goes; an empty e-mail
    // value goes; the key is exact, so X@Y is another address.
    m_fixture.SetRecords({{"a;x@y", 0, 1}, {"b;x@y", 1, 0}, {"c;", 1, 0}, {"d", 1, 1}, {"e;X@Y", 1, 1}});
    m_fixture.Trigger(command::kDeactivateDuplicateRecords);
    const Marks marks = MarksOf(m_fixture.Records());
    // Record d has no second value at all, which is treated like the empty one of c.
    QCOMPARE(marks.active, (std::vector<int>{0, 0, 0, 0, 1}));
    // The sent marks go for the whole list, also for e, which stays active.
    QCOMPARE(marks.sent, (std::vector<int>{0, 0, 0, 0, 0}));
    QVERIFY(m_fixture.Doc()->IsModified());
}

void TestRecordListCommands::DeactivateDuplicates_ByWholeText()
{
    m_fixture.SetFields({"Name", "Mail"}, ";", "(none)");
    // With no e-mail field the whole text is the key, compared exactly: the lower case in same;1
    // and the space at the end of the fifth make them different, so only the empty record and the
    // repeated Same;1 go.
    m_fixture.SetRecords({{"Same;1", 1, 0}, {"same;1", 1, 0}, {"", 1, 0}, {"Same;1", 1, 0}, {"Same;1 ", 1, 0}});
    m_fixture.Trigger(command::kDeactivateDuplicateRecords);
    QCOMPARE(MarksOf(m_fixture.Records()).active, (std::vector<int>{1, 1, 0, 0, 1}));
}

void TestRecordListCommands::Sort_ByTheLastFieldWithATwoCharacterSeparator_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<Texts>("input");
    QTest::addColumn<Texts>("expected");
    const Texts lastField = {"b::2::z::q", "a::1::c", "c::3", "d::4::z::q", "e::5"};
    // Keys by the last of three fields: "c::3" has two values only (key ""), "a::1::c" gives
    // "c", "b::2::z::q" gives the rest "z::q"; equal keys keep their order.
    QTest::newRow("last_ascending") << QStringLiteral("f3") << false << lastField
                                    << Texts{"c::3", "e::5", "a::1::c", "b::2::z::q", "d::4::z::q"};
    // Descending is not the ascending list turned round: b and d share the key z::q, c and e the
    // empty key, and both pairs keep their input order.
    QTest::newRow("last_descending") << QStringLiteral("f3") << true << lastField
                                     << Texts{"b::2::z::q", "d::4::z::q", "a::1::c", "c::3", "e::5"};
    // By a middle field the whole separator is skipped and the key ends at the next one (none
    // following: empty key); keys compare as bytes, so 10 sorts before 9.
    QTest::newRow("middle_bytewise") << QStringLiteral("f2") << false
                                     << Texts{"x::9::", "y::10::", "z::a::", "w::9"}
                                     << Texts{"w::9", "y::10::", "x::9::", "z::a::"};
    // A name no entry equals (case matters) sorts by empty keys: the order stays.
    QTest::newRow("unknown_field") << QStringLiteral("F1") << false << Texts{"b", "a"} << Texts{"b", "a"};
}

void TestRecordListCommands::Sort_ByTheLastFieldWithATwoCharacterSeparator()
{
    QFETCH(QString, field);
    QFETCH(bool, descending);
    QFETCH(Texts, input);
    QFETCH(Texts, expected);
    m_fixture.SetFields({"f1", "f2", "f3"}, "::", "(none)");
    std::vector<CRecord> records;
    // Marks by position: with five records active runs 0, 1, 0, 1, 0 and sent 1, 0, 0, 1, 0, so
    // the first four carry four different pairs.
    for (std::size_t i = 0; i < input.size(); ++i)
        records.push_back(CRecord{input[i], static_cast<std::int32_t>(i % 2), static_cast<std::int32_t>(i % 3 == 0)});
    m_fixture.SetRecords(records);

    QStringList offered;
    CModalWatcher dialogWatcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<CSortRecordsDlg*>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Sort Records"));
        for (int i = 0; i < dialog->FieldCombo()->count(); ++i)
            offered.append(dialog->FieldCombo()->itemText(i));
        QCOMPARE(dialog->FieldCombo()->currentIndex(), 0);
        QVERIFY(!dialog->DescendingBox()->isChecked());
        dialog->FieldCombo()->setEditable(true);  // lets the test pick a name not offered
        // Works only once the box is editable, since a combo box without a line edit ignores
        // setEditText.
        dialog->FieldCombo()->setEditText(field);
        dialog->DescendingBox()->setChecked(descending);
        dialog->accept();
    });
    m_fixture.Trigger(command::kSortRecords);
    QVERIFY(dialogWatcher.Seen());
    QCOMPARE(offered, (QStringList{"f1", "f2", "f3"}));
    QCOMPARE(m_fixture.Texts(), expected);
    // The marks travel with their records; sorting does not mark the document modified.
    for (const CRecord& sorted : m_fixture.Records()) {
        const auto original = std::find_if(records.begin(), records.end(),
                                           [&](const CRecord& r) { return r.text == sorted.text; });
        QVERIFY(original != records.end());
        QCOMPARE(sorted.active, original->active);
        QCOMPARE(sorted.sent, original->sent);
    }
    QVERIFY(!m_fixture.Doc()->IsModified());
}

void TestRecordListCommands::Sort_Cancelled_ChangesNothing()
{
    m_fixture.SetFields({"f1"}, ";", "(none)");
    m_fixture.SetRecords({{"b", 1, 0}, {"a", 1, 0}});
    CModalWatcher cancel([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    m_fixture.Trigger(command::kSortRecords);
    QVERIFY(cancel.Seen());
    QCOMPARE(m_fixture.Texts(), (Texts{"b", "a"}));
}

void TestRecordListCommands::DiscardBlank_UsesSpaceAndSeparatorBytes()
{
    m_fixture.SetFields({"A", "B"}, ";", "(none)");
    m_fixture.SetRecords({{";x", 1, 0}, {" leading", 1, 0}, {"x;;", 0, 0}, {"", 1, 0}, {"\tx", 1, 0}});
    m_fixture.Trigger(command::kDiscardBlankRecords);
    // A record goes when it is empty or begins with a space or the separator, even if text
    // follows, as in ;x. A tab is not a space, and separators at the end do not matter, so x;;
    // stays although it is inactive.
    QCOMPARE(m_fixture.Texts(), (Texts{"x;;", "\tx"}));
    QVERIFY(!m_fixture.Doc()->IsModified());
}

void TestRecordListCommands::DiscardDeactivated_LeavesOneRecord()
{
    m_fixture.SetRecords({{"a", 0, 1}, {"b", 1, 1}, {"c", 0, 0}});
    m_fixture.Trigger(command::kDiscardDeactivatedRecords);
    QCOMPARE(m_fixture.Texts(), (Texts{"b"}));
    QCOMPARE(m_fixture.Records()[0].sent, 1);

    m_fixture.SetRecords({{"a", 0, 0}, {"b", 0, 1}});
    m_fixture.Trigger(command::kDiscardDeactivatedRecords);
    // When all records go, one blank record takes their place, active and not sent, so the list
    // does not end up empty.
    QCOMPARE(m_fixture.Texts(), (Texts{""}));
    QCOMPARE(m_fixture.Records()[0].active, 1);
    QCOMPARE(m_fixture.Records()[0].sent, 0);
    QVERIFY(!m_fixture.Doc()->IsModified());
}

void TestRecordListCommands::ClearRecords_LeavesOneDefaultRecord()
{
    m_fixture.SetRecords({{"a", 0, 1}, {"b", 1, 1}});
    auto question = std::make_shared<QString>();
    // The first argument arms nothing further, as no window follows the question; its text is
    // handed back through the shared string.
    CModalWatcher confirm = ConfirmReplace({}, question);
    m_fixture.Trigger(command::kClearRecords);
    QVERIFY(confirm.Seen());
    QCOMPARE(*question, QStringLiteral("Do you want to replace 2 records?"));
    const std::vector<CRecord> records = m_fixture.Records();
    QCOMPARE(records.size(), std::size_t{1});
    QCOMPARE(records[0].text, std::string());
    QCOMPARE(records[0].active, 1);
    QCOMPARE(records[0].sent, 0);
    QVERIFY(m_fixture.Doc()->IsModified());
}

void TestRecordListCommands::ClearDataFields_LeavesOneUnnamedFieldAndKeepsRecords()
{
    m_fixture.SetFields({"Name", "Mail"}, ";", "Mail");
    m_fixture.SetRecords({{"n;m@x", 0, 1}});
    // No watcher is armed: this command asks nothing, although the fields it clears are in use.
    m_fixture.Trigger(command::kClearDataFields);
    QCOMPARE(m_fixture.Fields(), (Texts{""}));
    QCOMPARE(m_fixture.EmailField(), std::string("(none)"));
    // The pane shows one unnamed entry where the document holds no name at all.
    QCOMPARE(m_fixture.Doc()->m_fieldNames, Texts{});
    QCOMPARE(m_fixture.Texts(), (Texts{"n;m@x"}));
    QCOMPARE(m_fixture.Records()[0].sent, 1);
    QVERIFY(m_fixture.Doc()->IsModified());
}

void TestRecordListCommands::Commands_WriteAnOpenEditorBackFirst()
{
    m_fixture.SetRecords({{"b", 1, 0}, {"a", 1, 0}});
    CRecordListBox* list = m_fixture.Panes().destinations->RecordList();
    // BeginEdit opens the editor on the caret row, so the caret has to be set first.
    list->SetCaretRow(1, true);
    list->BeginEdit();
    QVERIFY(list->Editor());
    // So far only the editor holds c; the record is still a until the text is written back.
    list->Editor()->setText(QStringLiteral("c"));
    m_fixture.Trigger(command::kInvertAllRecords);
    QVERIFY(!list->IsEditing());
    // The typed text reached the record although nothing here committed it: the command closed the
    // editor and saved its text.
    QCOMPARE(m_fixture.Texts(), (Texts{"b", "c"}));
}

QTEST_MAIN(TestRecordListCommands)
#include "tst_recordlistcommands.moc"
