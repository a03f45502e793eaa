/*
 * Drives CSV import, append, export and drop through the dialogs a user would see, then compares
 * the document's records, fields and e-mail field with literal values. The windows come one after
 * another, so a watcher for a window is created before the step that opens it, often inside the
 * callback for the window before. What a callback reads goes into locals of the test and is
 * checked once the command has run. CommandFixture supplies the window, the document and the
 * sandbox folder.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QtTest>
#include <optional>
#include <memory>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
#include "commandfixture.h"
#include "document/quillerydoc.h"
#include "recordfiles/csvfilecommands.h"
#include "recordfiles/csvimportdlg.h"

namespace {

using Texts = std::vector<std::string>;

// Searches nested children too, by type and object name, and returns null when there is none, so
// the names passed here must match those the dialog sets.
template <typename T>
T* Child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

void SelectText(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    // findText matches the whole text and its letter case, and gives -1 when nothing fits. A
    // failed check returns from this helper alone; the caller goes on in a test already marked as
    // failed.
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

}  // namespace

class TestCsvFileCommands : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fixture.SetUp(); }
    void cleanup() { m_fixture.TearDown(); }

    void ImportCsv_PreviewsTheRowsAndReplacesTheRecords();
    void ImportCsvDialog_ChoicesReadTheFileAgainAndRefusalsDisableOk();
    void AppendCsv_AddsRecordsAndKeepsTheFields();
    void ExportCsv_WritesAHeaderAndQuotedRows();
    void DroppedCsv_AsksFirstWhenTheDocumentHasRecords();

private:
    CommandFixture m_fixture;
};

// Four windows in a row: the replace question, the file dialog, the import dialog and the report.
// Each callback arms the watcher for the next window before it closes its own.
void TestCsvFileCommands::ImportCsv_PreviewsTheRowsAndReplacesTheRecords()
{
    m_fixture.SetRecords({{"old;old@example.org", 1, 0}});
    // One quoted value holds a comma and another a line break, so splitting at bare commas or line
    // ends would give wrong rows.
    const QString path = m_fixture.WriteFile(QStringLiteral("people.csv"),
                                             "Name,Email,Work\r\n\"Smith, John\",john@example.org,jw@example.org\r\n"
                                             "Ann,ann@example.org,\"a\r\nb\"\r\n");
    // Declared out here because a watcher local to a callback would be gone before its window
    // opened.
    std::unique_ptr<CModalWatcher> importDialog;
    std::unique_ptr<CMessageBoxWatcher> report;
    QString outcome;
    int rows = -1;
    QString secondHeader;
    std::optional<CModalWatcher> chooser;
    CModalWatcher confirm = ConfirmReplace([&] { chooser.emplace([&](QWidget* modal) {
        importDialog = std::make_unique<CModalWatcher>([&](QWidget* next) {
            auto* dialog = qobject_cast<CCsvImportDlg*>(next);
            QVERIFY(dialog);
            auto* preview = Child<QTableWidget>(dialog, "preview");
            rows = preview->rowCount();
            secondHeader = preview->horizontalHeaderItem(1)->text();
            QCOMPARE(preview->item(0, 0)->text(), QStringLiteral("Smith, John"));
            SelectText(Child<QComboBox>(dialog, "emailField"), QStringLiteral("Work"));
            outcome = dialog->Outcome();
            report = std::make_unique<CMessageBoxWatcher>();
            dialog->accept();
        });
        PickFile(modal, path);
    }); });
    m_fixture.Trigger(command::kImportCsv);
    QVERIFY(confirm.Seen());
    QVERIFY(chooser && chooser->Seen());
    QVERIFY(importDialog && importDialog->Seen());
    QCOMPARE(rows, 2);
    QCOMPARE(secondHeader, QStringLiteral("Email"));
    // Rows are counted with the header as row 1, so Ann's line break is in row 3.
    QCOMPARE(outcome, QStringLiteral("Imported 2 records (utf-8, separator \",\").\nE-mail field: Work.\n"
                                     "1 value had line breaks, each now a blank: row 3."));
    QVERIFY(report && report->Seen());
    QCOMPARE(report->Text(), outcome);

    // CR LF inside the value becomes one blank, and the comma in the name stays because the
    // record's separator is a semicolon.
    QCOMPARE(m_fixture.Texts(), (Texts{"Smith, John;john@example.org;jw@example.org", "Ann;ann@example.org;a b"}));
    QCOMPARE(m_fixture.Fields(), (Texts{"Name", "Email", "Work"}));
    QCOMPARE(m_fixture.EmailField(), std::string("Work"));
    QVERIFY(m_fixture.Doc()->IsModified());
}

// Works on a dialog that is never shown: a choice in a combo box takes effect at once, and the
// preview, Outcome() and the OK button are read straight after it.
void TestCsvFileCommands::ImportCsvDialog_ChoicesReadTheFileAgainAndRefusalsDisableOk()
{
    CCsvImportDlg dialog("Name;Notes,more\r\nAnn;\"x\ny\"\r\n", QStringLiteral("x.csv"), false, ";", {""}, {CRecord{}});
    auto* preview = Child<QTableWidget>(&dialog, "preview");
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QCOMPARE(preview->columnCount(), 2);  // ";" detected
    QVERIFY(ok->isEnabled());

    SelectText(Child<QComboBox>(&dialog, "newlines"), QStringLiteral("Refuse the import"));
    QCOMPARE(dialog.Outcome(),
             QStringLiteral("Row 2, field \"Notes,more\": the value holds a line break; nothing was imported."));
    QVERIFY(!ok->isEnabled());

    // The comma splits the header at another place, into "Name;Notes" and "more". The count stays
    // 2, so the heading text is what proves the new split.
    SelectText(Child<QComboBox>(&dialog, "separator"), QStringLiteral(", (comma)"));
    QCOMPARE(preview->columnCount(), 2);
    QCOMPARE(preview->horizontalHeaderItem(0)->text(), QStringLiteral("Name;Notes"));
    SelectText(Child<QComboBox>(&dialog, "newlines"), QStringLiteral("Replace each with a blank"));
    QVERIFY(ok->isEnabled());

    // An unclosed quote: nothing to preview, OK stays off.
    CCsvImportDlg broken("Name\r\n\"Ann\r\n", QStringLiteral("y.csv"), false, ";", {""}, {CRecord{}});
    QCOMPARE(broken.Outcome(), QStringLiteral("Row 2: a quoted value is not closed before the end of the file."));
    QVERIFY(!broken.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
}

void TestCsvFileCommands::AppendCsv_AddsRecordsAndKeepsTheFields()
{
    m_fixture.SetFields({"Name", "Email"}, ";", "Email");
    m_fixture.SetRecords({{"Ann;ann@example.org", 1, 0}});
    const QString path = m_fixture.WriteFile(QStringLiteral("more.csv"), "Email,Name\r\nbob@example.org,Bob\r\n");
    std::unique_ptr<CMessageBoxWatcher> report;
    CModalWatcher dialogWatcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<CCsvImportDlg*>(modal);
        QVERIFY(dialog);
        QVERIFY(dialog->windowTitle().startsWith(QStringLiteral("Append CSV")));
        report = std::make_unique<CMessageBoxWatcher>();
        dialog->accept();
    });
    QVERIFY(ImportCsvFile(m_fixture.Doc(), path, true));
    QVERIFY(report && report->Seen());
    QCOMPARE(report->Text(), QStringLiteral("Appended 1 record (utf-8, separator \",\").\n"
                                            "Columns taken by name into the document's fields."));
    QCOMPARE(m_fixture.Texts(), (Texts{"Ann;ann@example.org", "Bob;bob@example.org"}));
    QCOMPARE(m_fixture.Fields(), (Texts{"Name", "Email"}));
    QCOMPARE(m_fixture.EmailField(), std::string("Email"));
}

void TestCsvFileCommands::ExportCsv_WritesAHeaderAndQuotedRows()
{
    m_fixture.SetFields({"Name", "Email"}, ";", "Email");
    // Three records give two rows: the empty one is left out. Quotes appear only around the value
    // with a comma.
    m_fixture.SetRecords({{"Smith, John;john@example.org", 1, 0}, {"", 1, 0}, {"Ren\xC3\xA9;r@example.org", 0, 1}});
    const QString path = m_fixture.sandbox->FilePath(QStringLiteral("out.csv"));
    CModalWatcher saver([&](QWidget* modal) { PickFile(modal, path); });
    m_fixture.Trigger(command::kExportCsv);
    QVERIFY(saver.Seen());
    // Compared as bytes to pin the UTF-8 byte order mark at the start and the CR LF line ends.
    QCOMPARE(ReadWholeFileForTest(path),
             QByteArray("\xEF\xBB\xBFName,Email\r\n\"Smith, John\",john@example.org\r\nRen\xC3\xA9,r@example.org\r\n"));
}

void TestCsvFileCommands::DroppedCsv_AsksFirstWhenTheDocumentHasRecords()
{
    m_fixture.SetFields({"Name", "Email"}, ";", "Email");
    m_fixture.SetRecords({{"Ann;ann@example.org", 1, 0}});
    const QString path = m_fixture.WriteFile(QStringLiteral("dropped.tsv"), "Name\tEmail\r\nCid\tcid@example.org\r\n");
    QString question;
    std::unique_ptr<CModalWatcher> importDialog;
    std::unique_ptr<CMessageBoxWatcher> report;
    CModalWatcher asker([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        question = box->text();
        // Armed before the click below, which closes the question and lets the import go on.
        importDialog = std::make_unique<CModalWatcher>([&](QWidget* next) {
            QVERIFY(qobject_cast<CCsvImportDlg*>(next));
            report = std::make_unique<CMessageBoxWatcher>();
            static_cast<QDialog*>(next)->accept();
        });
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Append"))
                button->click();
        }
    });

    // The events keep just a pointer to this object, so it has to outlive both.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_fixture.child, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_fixture.child, &drop);
    QVERIFY(drop.isAccepted());
    // Waits with the event loop running, so the test also holds when the windows open after the
    // drop handler has returned.
    QTRY_VERIFY(importDialog && importDialog->Seen());
    QTRY_VERIFY(report && report->Seen());
    QCOMPARE(question, QStringLiteral("The document has records. Replace them with those of dropped.tsv, or append?"));
    QCOMPARE(m_fixture.Texts(), (Texts{"Ann;ann@example.org", "Cid;cid@example.org"}));

    // Document files are left to the main frame, which opens them.
    QVERIFY(IsDroppableCsvFile(QStringLiteral("/x/LIST.TXT")));
    QVERIFY(IsDroppableCsvFile(QStringLiteral("/x/list.Csv")));
    QVERIFY(!IsDroppableCsvFile(QStringLiteral("/x/letter.qlr")));
}

QTEST_MAIN(TestCsvFileCommands)
#include "tst_csvfilecommands.moc"
