/*
 * Forwards the record commands to one document: editor commits and data-field values go to the
 * document itself, while changes to the records go through its record model.
 */
#include "recordfiles/recordpanes.h"

#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"

void CommitRecordEdit(CQuilleryDoc* doc)
{
    doc->CommitRecordEdit();
}

void CommitFieldEdit(CQuilleryDoc* doc)
{
    doc->CommitFieldEdit();
}

DataFieldValues TakeOverDataFields(const CQuilleryDoc* doc)
{
    return DataFieldValues{doc->Separator(), doc->EmailFieldName(), doc->FieldNames()};
}

const CRecordList& RecordsOf(const CQuilleryDoc* doc)
{
    return doc->Records();
}

void ChangeRecords(CQuilleryDoc* doc, const std::function<void(CRecordList&)>& change)
{
    doc->RecordModel()->ChangeRecords(change);
}

void SetAllRecordsActiveInPane(CQuilleryDoc* doc, bool active)
{
    doc->RecordModel()->SetAllActive(active);
}

void SetDataFields(CQuilleryDoc* doc, const DataFieldValues& values)
{
    doc->SetSeparator(values.separator);
    doc->SetFieldNames(values.fieldEntries);
    // Runs after SetFieldNames because the name is matched against the new entries; chosen
    // earlier, it would be matched against the old ones.
    doc->ChooseEmailField(values.emailField);
}

void DataFieldsChanged(CQuilleryDoc* doc)
{
    doc->SetModifiedFlag();
}
