#include "recordfiles/recordfilecommands.h"

#include <QFileInfo>

#include "app/tooltipsetting.h"
#include "common/latin1.h"
#include "common/messagebox.h"
#include "document/quillerydoc.h"
#include "editor/edittoolsview.h"
#include "editor/fieldnametable.h"
#include "editor/textfiledialogs.h"
#include "fileio/wholefile.h"
#include "text/textfile.h"
#include "recordfiles/exportrecordsdlg.h"
#include "recordfiles/recordfile.h"
#include "recordfiles/recordpanes.h"
#include "records/destinationsview.h"
#include "settings/settingsaccess.h"

namespace {

QWidget* DialogParent(const CQuilleryDoc* doc)
{
    return doc->Panes().destinations;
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
    if (TakeOverDataFields(doc->Panes()).separator.empty()) {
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
    const CPaneSet& panes = doc->Panes();
    DataFieldValues values = TakeOverDataFields(panes);
    CommitRecordEdit(panes);
    CommitFieldEdit(panes);
    // The file is parsed completely before anything is replaced, so a refused header (an
    // empty "Delimiter:") leaves the document as it was.
    CRecordList imported;
    RecordData data{imported, values.fieldEntries, values.separator, values.emailField};
    ImportSummary summary;
    if (ImportRecords(bytes, data, RememberedEmailField(), &summary) != RecordFileStatus::Ok) {
        ShowEmptySeparatorMessage(doc);
        return false;
    }
    if (summary.separatorFromHeader)
        (void)WriteString(settings::kFieldSeparator, values.separator);

    std::vector<CRecord> records = imported.Records();
    ChangeRecords(panes, [&records](CRecordList& list) { list.Assign(std::move(records)); });
    SetDataFields(panes, values);
    doc->SetModifiedFlag();
    panes.editTools->UpdateButtons();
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
    CommitRecordEdit(doc->Panes());
    const std::string text = TextFileToUtf8(bytes);
    ChangeRecords(doc->Panes(), [&text](CRecordList& list) { AppendRecords(text, list); });
}

void OnExportRecords(CQuilleryDoc* doc)
{
    const CPaneSet& panes = doc->Panes();
    CommitRecordEdit(panes);
    CommitFieldEdit(panes);
    const DataFieldValues values = TakeOverDataFields(panes);
    if (values.separator.empty()) {
        ShowEmptySeparatorMessage(doc);
        return;
    }
    FieldNameTable::Refill(values.fieldEntries);

    CExportRecordsDlg dialog(FieldNameTable::Names(), values.emailField, values.separator, DialogParent(doc));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ApplyToolTipSetting();
    if (!accepted)
        return;

    // The "Email:" line names the document's e-mail field, so the file imports back into the
    // same document values; the dialog's choice does not change it.
    std::string text;
    if (ExportRecords(RecordsOf(panes), values.fieldEntries, values.separator, values.emailField,
                      dialog.FieldSeparator(), dialog.IncludeHeader(), text) != RecordFileStatus::Ok) {
        ShowEmptySeparatorMessage(doc);
        return;
    }
    (void)SaveTextToFile(DialogParent(doc), text);
}
