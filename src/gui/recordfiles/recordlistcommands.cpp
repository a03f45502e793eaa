/*
 * Applies whole-list operations to a document's records and data fields. The commands share one
 * pattern: write an open editor's text back, take the field values from the panes where the
 * operation needs them, then change the list inside ChangeRecords. Without the write-back, text
 * still in the editor would be missed by the operation. Whether the modified flag is set is
 * decided per command, so a new one has to choose.
 */
#include "recordfiles/recordlistcommands.h"

#include "common/tooltipsetting.h"
#include "document/quillerydoc.h"
#include "editor/fieldnametable.h"
#include "recordfiles/recordcommands.h"
#include "recordfiles/recorddata.h"
#include "recordfiles/recordpanes.h"
#include "recordfiles/sortrecordsdlg.h"

void OnClearRecords(CQuilleryDoc* doc)
{
    CommitRecordEdit(doc);
    ChangeRecords(doc, [](CRecordList& list) { ClearRecords(list); });
    doc->SetModifiedFlag();
}

void OnClearDataFields(CQuilleryDoc* doc)
{
    // The open field edit is committed first, so that it cannot write its text into the cleared
    // list later.
    CommitFieldEdit(doc);
    DataFieldValues values = TakeOverDataFields(doc);
    // Clears only the entries and the e-mail field of the local copy; the separator goes back
    // unchanged with SetDataFields.
    ClearDataFields(values.fieldEntries, values.emailField);
    SetDataFields(doc, values);
    DataFieldsChanged(doc);
}

void OnSetAllRecordsActive(CQuilleryDoc* doc, bool active)
{
    // Handled by the pane function instead of ChangeRecords, so this command makes no commit call
    // of its own.
    SetAllRecordsActiveInPane(doc, active);
    doc->SetModifiedFlag();
}

void OnInvertAllRecords(CQuilleryDoc* doc)
{
    CommitRecordEdit(doc);
    ChangeRecords(doc, [](CRecordList& list) { InvertAllRecords(list); });
    doc->SetModifiedFlag();
}

void OnDeactivateDuplicateRecords(CQuilleryDoc* doc)
{
    const DataFieldValues values = TakeOverDataFields(doc);
    CommitRecordEdit(doc);
    // The e-mail values are split by the document's names, the non-empty field entries.
    const std::vector<std::string> fieldNames = NonEmptyFieldNames(values.fieldEntries);
    ChangeRecords(doc, [&](CRecordList& list) {
        DeactivateDuplicateRecords(list, values.separator, fieldNames, values.emailField);
    });
    doc->SetModifiedFlag();
}

void OnSortRecords(CQuilleryDoc* doc)
{
    CommitRecordEdit(doc);
    CommitFieldEdit(doc);
    const DataFieldValues before = TakeOverDataFields(doc);
    // Fills the shared name table that the dialog's field choices are read from; `before` has no
    // other use.
    FieldNameTable::Refill(before.fieldEntries);

    CSortRecordsDlg dialog(FieldNameTable::Names(), doc->Window());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ApplyToolTipSetting();
    if (!accepted)
        return;

    // Taken again because the dialog ran its own event loop; the sort uses the values in force
    // now, not those from before it opened.
    const DataFieldValues values = TakeOverDataFields(doc);
    const std::string fieldName = dialog.FieldName();
    const bool descending = dialog.Descending();
    // Repeated for the same reason: an editor open at this point must be written back before the
    // rows are reordered.
    CommitRecordEdit(doc);
    ChangeRecords(doc, [&](CRecordList& list) {
        SortRecords(list, values.fieldEntries, values.separator, fieldName, descending);
    });
}

void OnDiscardDeactivatedRecords(CQuilleryDoc* doc)
{
    CommitRecordEdit(doc);
    ChangeRecords(doc, [](CRecordList& list) { DiscardDeactivatedRecords(list); });
}

void OnDiscardBlankRecords(CQuilleryDoc* doc)
{
    const DataFieldValues values = TakeOverDataFields(doc);
    CommitRecordEdit(doc);
    // The separator decides what counts as blank: with ";" the records ";a" and " a;b" are
    // dropped, while "a;;" stays.
    ChangeRecords(doc, [&values](CRecordList& list) { DiscardBlankRecords(list, values.separator); });
}
