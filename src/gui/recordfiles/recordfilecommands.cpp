/*
 * Runs the file commands by moving data between a document and a text file. Each command first
 * writes open edits and pane entries back, so that it works on what the user sees, then asks for
 * its file or options, and lastly applies the result. Record changes go through ChangeRecords and
 * field values through SetDataFields. Import parses into a separate list and installs it only on
 * success.
 */
#include "recordfiles/recordfilecommands.h"

#include <QFileInfo>

#include "common/latin1.h"
#include "common/messagebox.h"
#include "common/tooltipsetting.h"
#include "document/quillerydoc.h"
#include "editor/fieldnametable.h"
#include "editor/textfiledialogs.h"
#include "fileio/wholefile.h"
#include "text/textfile.h"
#include "recordfiles/exportrecordsdlg.h"
#include "recordfiles/recordfile.h"
#include "recordfiles/recordpanes.h"
#include "settings/settingsaccess.h"

namespace {

QWidget* DialogParent(const CQuilleryDoc* doc)
{
    return doc->Window();
}

void ShowEmptySeparatorMessage(const CQuilleryDoc* doc)
{
    ShowMessage(DialogParent(doc), QString::fromLatin1(kEmptySeparatorMessage));
}

}  // namespace

std::string& RememberedEmailField()
{
    static std::string name;
    return name;
}

void OnImportRecords(CQuilleryDoc* doc)
{
    // Checked before the file dialog, so the user does not choose a file for an import that would
    // be refused.
    if (TakeOverDataFields(doc).separator.empty()) {
        ShowEmptySeparatorMessage(doc);
        return;
    }
    std::string bytes;
    if (!LoadTextFromFile(DialogParent(doc), bytes))
        return;
    ImportRecordsFromText(doc, bytes);
}

bool ImportRecordsFromText(CQuilleryDoc* doc, std::string_view bytes)
{
    DataFieldValues values = TakeOverDataFields(doc);
    CommitRecordEdit(doc);
    CommitFieldEdit(doc);
    // The file is parsed completely before anything is replaced, so a refused header (an
    // empty "Delimiter:") leaves the document as it was.
    CRecordList imported;
    // The parser works on the scratch list and the local `values`; both reach the document further
    // down.
    RecordData data{imported, values.fieldEntries, values.separator, values.emailField};
    ImportSummary summary;
    if (ImportRecords(bytes, data, RememberedEmailField(), &summary) != RecordFileStatus::Ok) {
        ShowEmptySeparatorMessage(doc);
        return false;
    }
    if (summary.separatorFromHeader)
        (void)WriteString(settings::kFieldSeparator, values.separator);

    std::vector<CRecord> records = imported.Records();
    // The lambda moves `records` out, so it may run only once.
    ChangeRecords(doc, [&records](CRecordList& list) { list.Assign(std::move(records)); });
    SetDataFields(doc, values);
    doc->SetModifiedFlag();
    return true;
}

void OnAppendRecords(CQuilleryDoc* doc)
{
    QWidget* parent = DialogParent(doc);
    const QString path = ChooseTextFileToOpen(parent, QStringLiteral("Append Records From File"));
    if (path.isEmpty())
        return;

    std::string bytes;
    if (!ReadWholeFile(NativeFilePath(path), bytes)) {
        ShowMessage(parent, QStringLiteral("Can't open ") + QFileInfo(path).fileName());
        return;
    }
    // Rebuilding the rows would drop an open editor's text, so it is written back first.
    CommitRecordEdit(doc);
    const std::string text = TextFileToUtf8(bytes);
    // Appending takes neither the separator nor the field names: lines are added as whole texts,
    // to be split later by whoever reads them.
    ChangeRecords(doc, [&text](CRecordList& list) { AppendRecords(text, list); });
}

void OnExportRecords(CQuilleryDoc* doc)
{
    CommitRecordEdit(doc);
    CommitFieldEdit(doc);
    const DataFieldValues values = TakeOverDataFields(doc);
    if (values.separator.empty()) {
        ShowEmptySeparatorMessage(doc);
        return;
    }
    // The dialog takes its choices from this shared table, so the refill must come before the
    // constructor call.
    FieldNameTable::Refill(values.fieldEntries);

    CExportRecordsDlg dialog(FieldNameTable::Names(), values.emailField, values.separator, DialogParent(doc));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Runs after OK and Cancel alike, hence before the early return.
    ApplyToolTipSetting();
    if (!accepted)
        return;

    // The "Email:" line names the document's e-mail field, so the file imports back into the
    // same document values; the dialog's choice does not change it.
    std::string text;
    // Two separators are at work: the document's one splits the stored records, the dialog's one
    // goes into the file. With ";" and "," a record "a;b" is read as two fields and written with a
    // comma between them.
    if (ExportRecords(RecordsOf(doc), values.fieldEntries, values.separator, values.emailField,
                      dialog.FieldSeparator(), dialog.IncludeHeader(), text) != RecordFileStatus::Ok) {
        ShowEmptySeparatorMessage(doc);
        return;
    }
    (void)SaveTextToFile(DialogParent(doc), text);
}
