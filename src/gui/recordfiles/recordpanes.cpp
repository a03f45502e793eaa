#include "recordfiles/recordpanes.h"

#include <QMetaObject>

#include "recordfiles/databaseview.h"
#include "records/destinationsview.h"
#include "records/fieldlistbox.h"
#include "records/recordlistbox.h"

void CommitRecordEdit(const CPaneSet& panes)
{
    panes.destinations->RecordList()->CommitEdit();
}

void CommitFieldEdit(const CPaneSet& panes)
{
    panes.database->FieldListBox()->CommitEdit();
}

DataFieldValues TakeOverDataFields(const CPaneSet& panes)
{
    CDatabaseView* database = panes.database;
    database->TakeOverEntries();
    return DataFieldValues{database->Separator(), database->EmailFieldName(), database->FieldNames()};
}

const CRecordList& RecordsOf(const CPaneSet& panes)
{
    return panes.destinations->RecordList()->List();
}

void ChangeRecords(const CPaneSet& panes, const std::function<void(CRecordList&)>& change)
{
    panes.destinations->RecordList()->ChangeRecords(change);
}

void SetAllRecordsActiveInPane(const CPaneSet& panes, bool active)
{
    panes.destinations->RecordList()->SetAllActive(active);
}

void SetDataFields(const CPaneSet& panes, const DataFieldValues& values)
{
    CDatabaseView* database = panes.database;
    database->SetSeparator(values.separator);
    database->SetFieldNames(values.fieldEntries);
    database->SetEmailFieldName(values.emailField);
    database->FieldListBox()->SelectRow(0);
    database->ShowValues();
    database->TakeOverEntries();
    database->RebuildEmailChoices();
    // The rows show the e-mail values in blue, which depends on the separator and the field.
    panes.destinations->RecordList()->RefreshDisplay();
}

void DataFieldsChanged(const CPaneSet& panes)
{
    panes.database->FieldListChanged();
}

bool FindInRecordPane(const CPaneSet& panes, const std::string& findText, bool matchCase)
{
    return panes.destinations->RecordList()->FindInRecords(findText, matchCase);
}

void ReplaceAllInRecordPane(const CPaneSet& panes, const std::string& findText, bool matchCase,
                            const std::string& replacement)
{
    panes.destinations->RecordList()->ReplaceAllInRecords(findText, matchCase, replacement);
}

void PostReplaceOneToRecordPane(const CPaneSet& panes)
{
    // The pane reads the Replace dialog's values when it carries the request out.
    QMetaObject::invokeMethod(panes.destinations, "ReplaceOne", Qt::QueuedConnection);
}
