#include "recordfiles/recordlistcommands.h"

#include "app/tooltipsetting.h"
#include "document/quillerydoc.h"
#include "editor/fieldnametable.h"
#include "recordfiles/recordcommands.h"
#include "recordfiles/recorddata.h"
#include "recordfiles/recordpanes.h"
#include "recordfiles/sortrecordsdlg.h"
#include "records/destinationsview.h"

void OnClearRecords(CQuilleryDoc* doc)
{
    CommitRecordEdit(doc->Panes());
    ChangeRecords(doc->Panes(), [](CRecordList& list) { ClearRecords(list); });
    doc->SetModifiedFlag();
}

void OnClearDataFields(CQuilleryDoc* doc)
{
    const CPaneSet& panes = doc->Panes();
    CommitFieldEdit(panes);
    DataFieldValues values = TakeOverDataFields(panes);
    ClearDataFields(values.fieldEntries, values.emailField);
    SetDataFields(panes, values);
    DataFieldsChanged(panes);
}

void OnSetAllRecordsActive(CQuilleryDoc* doc, bool active)
{
    SetAllRecordsActiveInPane(doc->Panes(), active);
    doc->SetModifiedFlag();
}

void OnInvertAllRecords(CQuilleryDoc* doc)
{
    CommitRecordEdit(doc->Panes());
    ChangeRecords(doc->Panes(), [](CRecordList& list) { InvertAllRecords(list); });
    doc->SetModifiedFlag();
}

void OnDeactivateDuplicateRecords(CQuilleryDoc* doc)
{
    const CPaneSet& panes = doc->Panes();
    const DataFieldValues values = TakeOverDataFields(panes);
    CommitRecordEdit(panes);
    // The e-mail values are split by the document's names, the non-empty field entries.
    const std::vector<std::string> fieldNames = NonEmptyFieldNames(values.fieldEntries);
    ChangeRecords(panes, [&](CRecordList& list) {
        DeactivateDuplicateRecords(list, values.separator, fieldNames, values.emailField);
    });
    doc->SetModifiedFlag();
}

void OnSortRecords(CQuilleryDoc* doc)
{
    const CPaneSet& panes = doc->Panes();
    CommitRecordEdit(panes);
    CommitFieldEdit(panes);
    const DataFieldValues before = TakeOverDataFields(panes);
    FieldNameTable::Refill(before.fieldEntries);

    CSortRecordsDlg dialog(FieldNameTable::Names(), panes.destinations);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ApplyToolTipSetting();
    if (!accepted)
        return;

    const DataFieldValues values = TakeOverDataFields(panes);
    const std::string fieldName = dialog.FieldName();
    const bool descending = dialog.Descending();
    CommitRecordEdit(panes);
    ChangeRecords(panes, [&](CRecordList& list) {
        SortRecords(list, values.fieldEntries, values.separator, fieldName, descending);
    });
}

void OnDiscardDeactivatedRecords(CQuilleryDoc* doc)
{
    CommitRecordEdit(doc->Panes());
    ChangeRecords(doc->Panes(), [](CRecordList& list) { DiscardDeactivatedRecords(list); });
}

void OnDiscardBlankRecords(CQuilleryDoc* doc)
{
    const CPaneSet& panes = doc->Panes();
    const DataFieldValues values = TakeOverDataFields(panes);
    CommitRecordEdit(panes);
    ChangeRecords(panes, [&values](CRecordList& list) { DiscardBlankRecords(list, values.separator); });
}
