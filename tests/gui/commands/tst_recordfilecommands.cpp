/*
 * Runs the import, append and export commands of the main window on small files and checks the
 * records, fields, separator and e-mail field they leave behind. Most tests set a start state
 * through the shared fixture and call a helper that names a file, arms watchers for the modal
 * windows and triggers the command. A watcher has to be armed before its window opens, so a later
 * one is created in the callback of the one before. Export is judged by the bytes of the written
 * file.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>
#include <algorithm>
#include <optional>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
#include "commandfixture.h"
#include "document/quillerydoc.h"
#include "recordfiles/databaseview.h"
#include "recordfiles/exportrecordsdlg.h"
#include "recordfiles/recordfilecommands.h"
#include "records/fieldlistbox.h"
#include "settings/settingsaccess.h"

namespace {

using Texts = std::vector<std::string>;

QStringList ComboItems(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

}  // namespace

class TestRecordFileCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void Import_WithoutHeader_KeepsSeparatorAndLeavesOneUnnamedField();
    void Import_WithHeader_TakesSeparatorFieldsAndEmailField();
    void Import_WithoutEmailLine_PicksTheRememberedEmailField();
    void Import_RefusesAnEmptySeparator_data();
    void Import_RefusesAnEmptySeparator();
    void ImportAndAppend_ReadTheSameFileDifferently();
    void Append_DropsAnExactHeader();
    void Export_ConvertsSeparatorsAndWritesTheHeader_data();
    void Export_ConvertsSeparatorsAndWritesTheHeader();
    void ExportDialog_SortsEmailChoicesIgnoringCase();

private:
    void Import(const std::string& bytes);
    void Append(const std::string& bytes);
    // Export through both dialogs; returns the written file's bytes.
    std::string Export(const QString& separator, bool includeHeader);

    CommandFixture m_fixture;
};

// A remembered e-mail field name outlives its document, so it is cleared here; otherwise a name
// left by one test could choose the field in the next.
void TestRecordFileCommands::init()
{
    RememberedEmailField().clear();
    m_fixture.SetUp();
}

void TestRecordFileCommands::cleanup()
{
    m_fixture.TearDown();
}

void TestRecordFileCommands::Import(const std::string& bytes)
{
    const QString path = m_fixture.WriteFile(QStringLiteral("import.txt"), bytes);
    // A document with record text is asked first whether to replace it.
    const std::vector<std::string> texts = m_fixture.Texts();
    // Blank records do not count: a list holding only "" gives false and goes straight to the file
    // dialog, while "" and "a" give true.
    const bool asks = std::any_of(texts.begin(), texts.end(), [](const std::string& text) { return !text.empty(); });
    // Declared before confirm and so destroyed after it, because confirm's callback fills it by
    // reference while the command is running.
    std::optional<CModalWatcher> chooser;
    std::optional<CModalWatcher> confirm;
    if (asks)
        confirm.emplace(ConfirmReplace([&] { chooser.emplace(ChooseFile(path)); }));
    else
        chooser.emplace(ChooseFile(path));
    m_fixture.Trigger(command::kImportRecords);
    QVERIFY(!confirm || confirm->Seen());
    QVERIFY(chooser && chooser->Seen());
}

void TestRecordFileCommands::Append(const std::string& bytes)
{
    const QString path = m_fixture.WriteFile(QStringLiteral("append.txt"), bytes);
    QString title;
    // Appending replaces nothing, so the file dialog is the first window even when there are
    // records.
    CModalWatcher chooser([&](QWidget* modal) {
        title = modal->windowTitle();
        PickFile(modal, path);
    });
    m_fixture.Trigger(command::kAppendRecords);
    QVERIFY(chooser.Seen());
    QCOMPARE(title, QStringLiteral("Append Records From File"));
}

std::string TestRecordFileCommands::Export(const QString& separator, bool includeHeader)
{
    const QString path = m_fixture.sandbox->FilePath(QStringLiteral("export.txt"));
    // Without this an export that wrote nothing could pass on the file of an earlier call.
    QFile::remove(path);
    std::unique_ptr<CModalWatcher> saver;
    CModalWatcher exportDialog([&](QWidget* modal) {
        auto* dialog = qobject_cast<CExportRecordsDlg*>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Export Records"));
        QVERIFY(!dialog->IncludeHeaderBox()->isChecked());
        dialog->SeparatorEdit()->setText(separator);
        dialog->IncludeHeaderBox()->setChecked(includeHeader);
        // Armed before accept(), since accepting the options brings up the save dialog.
        saver = std::make_unique<CModalWatcher>([&](QWidget* next) { PickFile(next, path); });
        dialog->accept();
    });
    m_fixture.Trigger(command::kExportRecords);
    // QVERIFY returns without a value and cannot stand in a function that returns a string, so a
    // missing dialog is reported as a text that no expected file equals.
    if (!exportDialog.Seen() || !saver || !saver->Seen())
        return "<dialogs not shown>";
    return ReadWholeFileForTest(path).toStdString();
}

void TestRecordFileCommands::Import_WithoutHeader_KeepsSeparatorAndLeavesOneUnnamedField()
{
    m_fixture.SetFields({"Name", "Mail"}, "#", "Mail");
    Import("a#b\r\nc#d\r\n");
    QCOMPARE(m_fixture.Texts(), (Texts{"a#b", "c#d"}));
    QCOMPARE(m_fixture.Fields(), (Texts{""}));
    QCOMPARE(m_fixture.Separator(), std::string("#"));
    QCOMPARE(m_fixture.EmailField(), std::string("(none)"));
    QVERIFY(m_fixture.Doc()->IsModified());
    for (const CRecord& record : m_fixture.Records()) {
        QCOMPARE(record.active, 1);
        QCOMPARE(record.sent, 0);
    }
}

void TestRecordFileCommands::Import_WithHeader_TakesSeparatorFieldsAndEmailField()
{
    // The header's labels in any case; the Email value ends at white space; the trailing
    // separator of the headings adds no field; an empty line is an empty record.
    Import("DELIMITER:||\r\nemail: mail x\r\nHeadings:Name||||MAIL||\r\nA||||a@x\r\n\r\nlast");
    QCOMPARE(m_fixture.Separator(), std::string("||"));
    QCOMPARE(m_fixture.Fields(), (Texts{"Name", "", "MAIL"}));
    // The file says mail; the match ignores case, and the heading's spelling is the one the pane
    // shows.
    QCOMPARE(m_fixture.EmailField(), std::string("MAIL"));
    QCOMPARE(m_fixture.Texts(), (Texts{"A||||a@x", "", "last"}));
    QCOMPARE(m_fixture.Panes().database->EmailChoice()->currentText(), QStringLiteral("MAIL"));
    QCOMPARE(m_fixture.Panes().database->FieldListBox()->SelectedRow(), 0);
    // The document's own list leaves out the empty name that the pane still shows as its second
    // entry.
    QCOMPARE(m_fixture.Doc()->m_fieldNames, (Texts{"Name", "MAIL"}));
    QCOMPARE(ReadString(settings::kFieldSeparator), std::string("||"));
    // Remembered as the file wrote it, cut at the white space, not as the heading spells it.
    QCOMPARE(RememberedEmailField(), std::string("mail"));
}

void TestRecordFileCommands::Import_WithoutEmailLine_PicksTheRememberedEmailField()
{
    Import("Delimiter:;\r\nEmail:Address\r\nHeadings:Name;Address\r\nn;a@b");
    QCOMPARE(m_fixture.EmailField(), std::string("Address"));
    // A later import without an "Email:" line, even into another document, picks the field
    // of the remembered name again.
    m_fixture.frame->NewDocument();
    m_fixture.child = m_fixture.frame->ActiveChildFrame();
    Import("Delimiter:,\r\nHeadings:address,Other\r\nx@y,1");
    QCOMPARE(m_fixture.EmailField(), std::string("address"));
    QCOMPARE(m_fixture.Fields(), (Texts{"address", "Other"}));
    QCOMPARE(m_fixture.Texts(), (Texts{"x@y,1"}));
}

void TestRecordFileCommands::Import_RefusesAnEmptySeparator_data()
{
    QTest::addColumn<QString>("paneSeparator");
    QTest::addColumn<bool>("fileDialogShown");
    // An empty separator in the pane is refused before a file can be chosen; an empty one in the
    // file's header only after it has been picked.
    QTest::newRow("empty_pane_separator") << QString() << false;
    QTest::newRow("empty_header_delimiter") << QStringLiteral(";") << true;
}

void TestRecordFileCommands::Import_RefusesAnEmptySeparator()
{
    QFETCH(QString, paneSeparator);
    QFETCH(bool, fileDialogShown);
    m_fixture.SetFields({"F"}, paneSeparator.toStdString(), "(none)");
    m_fixture.SetRecords({{"keep", 0, 1}});
    const QString path = m_fixture.WriteFile(QStringLiteral("bad.txt"), "Delimiter:\r\nHeadings:a\r\nrecord");

    // Filled only when the file dialog appears, because only then is a message box still to come.
    auto box = std::make_shared<std::unique_ptr<CMessageBoxWatcher>>();
    std::optional<CModalWatcher> first;
    // What follows the question depends on the row, so one callback handles both: a file dialog
    // gets the path, and anything else must be the refusal itself.
    CModalWatcher confirm = ConfirmReplace([&] { first.emplace([&](QWidget* modal) {
        if (qobject_cast<QFileDialog*>(modal)) {
            *box = std::make_unique<CMessageBoxWatcher>();
            PickFile(modal, path);
            return;
        }
        auto* message = qobject_cast<QMessageBox*>(modal);
        QVERIFY(message);
        QCOMPARE(message->windowTitle(), QStringLiteral("Quillery"));
        QCOMPARE(message->text(), QStringLiteral("The Field Separator must not be empty."));
        message->accept();
    }); });
    m_fixture.Trigger(command::kImportRecords);
    QVERIFY(confirm.Seen());
    QVERIFY(first && first->Seen());
    if (fileDialogShown) {
        QVERIFY(*box && (*box)->Seen());
        QCOMPARE((*box)->Text(), QStringLiteral("The Field Separator must not be empty."));
    }
    QCOMPARE(m_fixture.Texts(), (Texts{"keep"}));
    QCOMPARE(m_fixture.Records()[0].sent, 1);
    QCOMPARE(m_fixture.Fields(), (Texts{"F"}));
    QVERIFY(!m_fixture.Doc()->IsModified());
}

void TestRecordFileCommands::ImportAndAppend_ReadTheSameFileDifferently()
{
    // A lower-case label, a bare LF and an empty line.
    const std::string file = "delimiter:;\r\nx\ny\r\n\r\nz";

    m_fixture.SetFields({"A", "B"}, "#", "(none)");
    m_fixture.SetRecords({{"keep", 0, 1}});
    Append(file);
    // Append knows the header label only in its exact case, so the first line becomes a record. It
    // also splits at the bare LF and skips the empty line, giving four new records.
    QCOMPARE(m_fixture.Texts(), (Texts{"keep", "delimiter:;", "x", "y", "z"}));
    QCOMPARE(m_fixture.Records()[0].active, 0);
    QCOMPARE(m_fixture.Records()[1].active, 1);
    QCOMPARE(m_fixture.Separator(), std::string("#"));
    QCOMPARE(m_fixture.Fields(), (Texts{"A", "B"}));
    // Appending leaves the modified mark alone, unlike the import below.
    QVERIFY(!m_fixture.Doc()->IsModified());

    Import(file);
    // Import takes the label in any case, ends a record only at CR LF and keeps the empty line:
    // three records from the same bytes.
    QCOMPARE(m_fixture.Texts(), (Texts{"x\ny", "", "z"}));
    QCOMPARE(m_fixture.Separator(), std::string(";"));
    QCOMPARE(m_fixture.Fields(), (Texts{""}));
    QVERIFY(m_fixture.Doc()->IsModified());
}

void TestRecordFileCommands::Append_DropsAnExactHeader()
{
    m_fixture.SetRecords({{"keep", 1, 0}});
    // All three labels have their exact case here, so the header is dropped even though its first
    // line ends in a bare LF.
    Append("Delimiter:;\nEmail:x\r\nHeadings:a;b\r\nr1\r\nr2\r\n");
    QCOMPARE(m_fixture.Texts(), (Texts{"keep", "r1", "r2"}));
}

void TestRecordFileCommands::Export_ConvertsSeparatorsAndWritesTheHeader_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("includeHeader");
    QTest::addColumn<QByteArray>("expected");
    // Three field entries: only the first two separators of a record are converted, an empty
    // field name is left out of the headings with its separator, empty records are skipped,
    // deactivated ones are written.
    QTest::newRow("pipe_with_header") << QStringLiteral("|") << true
                                      << QByteArray("Delimiter:|\r\nEmail:Mail\r\nHeadings:Name|Mail\r\n"
                                                    "a|b|c;d\r\nx|y");
    // A line end is written before each record and none after the last, so a file without a header
    // starts with one. With an empty separator a;b;c;d loses its first two semicolons and becomes
    // abc;d.
    QTest::newRow("empty_separator") << QString() << false << QByteArray("\r\nabc;d\r\nxy");
    QTest::newRow("empty_separator_header") << QString() << true
                                            << QByteArray("Delimiter:\r\nEmail:Mail\r\nHeadings:NameMail\r\n"
                                                          "abc;d\r\nxy");
}

void TestRecordFileCommands::Export_ConvertsSeparatorsAndWritesTheHeader()
{
    QFETCH(QString, separator);
    QFETCH(bool, includeHeader);
    QFETCH(QByteArray, expected);
    m_fixture.SetFields({"Name", "", "Mail"}, ";", "Mail");
    // Three fields allow two separators per record: with | the first record becomes a|b|c;d, its
    // third semicolon being part of the last value.
    m_fixture.SetRecords({{"a;b;c;d", 1, 0}, {"", 1, 0}, {"x;y", 0, 1}});
    QCOMPARE(QByteArray::fromStdString(Export(separator, includeHeader)), expected);
    QVERIFY(!m_fixture.Doc()->IsModified());
}

void TestRecordFileCommands::ExportDialog_SortsEmailChoicesIgnoringCase()
{
    CExportRecordsDlg chosen({"b", "A", "c", ""}, "c", ";");
    QCOMPARE(ComboItems(chosen.EmailFieldCombo()), (QStringList{"", "A", "b", "c"}));
    QCOMPARE(chosen.EmailField(), std::string("c"));
    QCOMPARE(chosen.FieldSeparator(), std::string(";"));

    CExportRecordsDlg none({"b", "A"}, "(none)", "::");
    // (none) is not among the choices, so the first one after sorting is taken: A, although b was
    // passed first.
    QCOMPARE(none.EmailField(), std::string("A"));
    QCOMPARE(none.FieldSeparator(), std::string("::"));
}

QTEST_MAIN(TestRecordFileCommands)
#include "tst_recordfilecommands.moc"
