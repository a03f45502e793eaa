/*
 * Moves records between CSV files and a document. Import, append and drop all end in
 * ImportCsvFile, which reads the bytes, lets the dialog try the options, repeats the import on
 * copies and only then hands the result to the document. Export goes the other way, from the
 * document's records and fields to a text that is written as a whole. Both directions commit open
 * edits before they take the document's values.
 */
#include "recordfiles/csvfilecommands.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <algorithm>

#include "common/tooltipsetting.h"
#include "common/latin1.h"
#include "common/messagebox.h"
#include "document/quillerydoc.h"
#include "editor/textfiledialogs.h"
#include "fileio/wholefile.h"
#include "recordfiles/csvimportdlg.h"
#include "recordfiles/recordfile.h"
#include "recordfiles/recordpanes.h"

namespace {

QWidget* DialogParent(const CQuilleryDoc* doc)
{
    return doc->Window();
}

QStringList CsvFileFilters()
{
    return {QStringLiteral("CSV Files (*.csv *.tsv *.txt)"), QStringLiteral("All Files (*)")};
}

QString ChooseCsvFile(QWidget* parent, const QString& title)
{
    QFileDialog dialog(parent, title);
    dialog.setNameFilters(CsvFileFilters());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    ApplyToolTipSetting();
    return accepted ? dialog.selectedFiles().constFirst() : QString();
}

// Looks at the text of the records, not at their number: a list holding only empty records counts
// as having none, so a drop replaces it without asking.
bool HasRecordText(const CQuilleryDoc* doc)
{
    const std::vector<CRecord>& records = RecordsOf(doc).Records();
    return std::any_of(records.begin(), records.end(), [](const CRecord& record) { return !record.text.empty(); });
}

}  // namespace

bool ImportCsvFile(CQuilleryDoc* doc, const QString& path, bool append)
{
    QWidget* parent = DialogParent(doc);
    std::string bytes;
    if (!ReadWholeFile(NativeFilePath(path), bytes)) {
        ShowMessage(parent, QStringLiteral("Can't open ") + QFileInfo(path).fileName());
        return false;
    }
    // Edits still open are committed before anything is copied; otherwise the dialog's trial and
    // the import would work on values older than those on the screen.
    CommitRecordEdit(doc);
    CommitFieldEdit(doc);
    DataFieldValues values = TakeOverDataFields(doc);

    // The dialog takes over the bytes, and from here on the file is used only through
    // dialog.File(). It also gets the values just committed, so its trial starts from the same
    // records and fields as the import below.
    CCsvImportDlg dialog(std::move(bytes), QFileInfo(path).fileName(), append, values.separator, values.fieldEntries,
                         RecordsOf(doc).Records(), parent);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ApplyToolTipSetting();
    if (!accepted)
        return false;

    // The change is made on copies, so a refusal leaves the document as it was.
    CRecordList records;
    records.Assign(RecordsOf(doc).Records());
    // The import works through `data` on the locals `records` and `values`, which are read back
    // after it succeeds.
    RecordData data{records, values.fieldEntries, values.separator, values.emailField};
    CsvImportReport report;
    std::string error;
    const CsvImportStatus status = append ? AppendCsv(dialog.File(), dialog.Options(), data, &report, &error)
                                          : ImportCsv(dialog.File(), dialog.Options(), data, &report, &error);
    if (status != CsvImportStatus::Ok) {
        ShowMessage(parent, FromBytes(error));
        return false;
    }
    std::vector<CRecord> changed = records.Records();
    // The callback moves `changed` away, so it is good for a single run.
    ChangeRecords(doc, [&changed](CRecordList& list) { list.Assign(std::move(changed)); });
    SetDataFields(doc, values);
    doc->SetModifiedFlag();

    // The summary alone needs no box; what the import changed on the way is worth one.
    const std::vector<std::string> lines = DescribeCsvImport(report, append);
    // A report without remarks has one line for an append and two for a replacement. A third line
    // when replacing (3 > 2), or a second when appending (2 > 1), opens the box; columns matched
    // by name open it whatever the number of lines.
    const std::size_t plain = append ? 1 : 2;
    if (lines.size() > plain || report.columnsByName) {
        QStringList text;
        for (const std::string& line : lines)
            text.append(FromBytes(line));
        ShowMessage(parent, text.join(QLatin1Char('\n')), QMessageBox::Information);
    }
    return true;
}

void OnImportCsv(CQuilleryDoc* doc)
{
    const QString path = ChooseCsvFile(DialogParent(doc), QStringLiteral("Import CSV"));
    if (!path.isEmpty())
        ImportCsvFile(doc, path, false);
}

void OnAppendCsv(CQuilleryDoc* doc)
{
    const QString path = ChooseCsvFile(DialogParent(doc), QStringLiteral("Append CSV"));
    if (!path.isEmpty())
        ImportCsvFile(doc, path, true);
}

void OnExportCsv(CQuilleryDoc* doc)
{
    QWidget* parent = DialogParent(doc);
    CommitRecordEdit(doc);
    CommitFieldEdit(doc);
    const DataFieldValues values = TakeOverDataFields(doc);
    // Checked before the file dialog, so nobody picks a name for an export that cannot run.
    if (values.separator.empty()) {
        ShowMessage(parent, QString::fromLatin1(kEmptySeparatorMessage));
        return;
    }
    QFileDialog dialog(parent, QStringLiteral("Export CSV"));
    dialog.setNameFilters({QStringLiteral("CSV Files (*.csv)"), QStringLiteral("TSV Files (*.tsv)")});
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    ApplyToolTipSetting();
    if (!accepted)
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The ending of the name decides, not the filter picked: "list.TSV" is written with TABs,
    // while "list" becomes "list.csv" and gets commas.
    const char separator = path.endsWith(QStringLiteral(".tsv"), Qt::CaseInsensitive) ? '\t' : ',';
    std::string text;
    // When ExportCsv fails the write is not attempted, so an existing file stays as it is. Both
    // failures show the same message.
    if (!ExportCsv(RecordsOf(doc), values.fieldEntries, values.separator, separator, text) ||
        !WriteFileAtomically(NativeFilePath(path), text)) {
        ShowMessage(parent, QString::fromLatin1(kFileExceptionMessage));
    }
}

bool IsDroppableCsvFile(const QString& path)
{
    for (const char* suffix : {".csv", ".tsv", ".txt"}) {
        if (path.endsWith(QString::fromLatin1(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void DropCsvFile(CQuilleryDoc* doc, const QString& path)
{
    bool append = false;
    // Without record text there is nothing to lose: `append` stays false and the import replaces.
    if (HasRecordText(doc)) {
        QMessageBox box(QMessageBox::Question, ProgramTitle(),
                        QStringLiteral("The document has records. Replace them with those of %1, or append?")
                            .arg(QFileInfo(path).fileName()),
                        QMessageBox::NoButton, DialogParent(doc));
        QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
        QPushButton* appendButton = box.addButton(QStringLiteral("Append"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        // Enter thus picks the choice that keeps the existing records.
        box.setDefaultButton(appendButton);
        box.exec();
        ApplyToolTipSetting();
        // Compared with both buttons, so that Cancel and closing the box alike leave the document
        // alone.
        if (box.clickedButton() != replace && box.clickedButton() != appendButton)
            return;
        append = box.clickedButton() == appendButton;
    }
    ImportCsvFile(doc, path, append);
}
