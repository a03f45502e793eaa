#pragma once

#include <functional>
#include <string>
#include <vector>

class CQuilleryDoc;
class CRecordList;

// What the record commands do to the records and the data fields of one document, in one
// place. They work on the document only; its views follow its signals. GUI thread only.

// The document's data-field values.
struct DataFieldValues {
    std::string separator;
    // A field name, or "(none)".
    std::string emailField;
    // Every entry of the data-field list, empty names included.
    std::vector<std::string> fieldEntries;
};

// Asks the views to write an open in-place editor of the record list (or of the data-field
// list) into the document.
void CommitRecordEdit(CQuilleryDoc* doc);
void CommitFieldEdit(CQuilleryDoc* doc);

// The document's data-field values.
DataFieldValues TakeOverDataFields(const CQuilleryDoc* doc);

// The document's records.
const CRecordList& RecordsOf(const CQuilleryDoc* doc);

// Runs `change` on the document's records; the views show the list again with the caret on
// the first record. An empty list gets one default record. Commit the editor first: the rows
// are rebuilt.
void ChangeRecords(CQuilleryDoc* doc, const std::function<void(CRecordList&)>& change);
// Every record active (or deactivated) and not sent.
void SetAllRecordsActiveInPane(CQuilleryDoc* doc, bool active);

// Replaces the document's data-field values: the separator, the field entries (an empty vector
// gives one empty entry) and the e-mail field (chosen ignoring letter case; a name without its
// field keeps the choice the new entries leave). The views select the first field. The
// document is not marked modified here.
void SetDataFields(CQuilleryDoc* doc, const DataFieldValues& values);
// A command changed the field list: marks the document modified.
void DataFieldsChanged(CQuilleryDoc* doc);
