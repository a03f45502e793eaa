#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/panes.h"

class CRecordList;

// What the record commands and the search dialogs do to the record list of the destinations
// pane and to the data-fields pane of one document window, in one place. Every function needs
// a complete pane set. GUI thread only.

// The data-fields pane's values after taking over its controls.
struct DataFieldValues {
    std::string separator;
    // A field name, or "(none)".
    std::string emailField;
    // Every entry of the data-field list, empty names included.
    std::vector<std::string> fieldEntries;
};

// Writes an open in-place editor of the record list (or of the data-field list) back.
void CommitRecordEdit(const CPaneSet& panes);
void CommitFieldEdit(const CPaneSet& panes);

// Takes over the data-fields pane's controls and returns its values.
DataFieldValues TakeOverDataFields(const CPaneSet& panes);

// The records of the destinations pane.
const CRecordList& RecordsOf(const CPaneSet& panes);

// Runs `change` on the record list of the destinations pane and shows the list again; an
// empty list gets one default record. Commit the editor first: the rows are rebuilt.
void ChangeRecords(const CPaneSet& panes, const std::function<void(CRecordList&)>& change);
// Every record active (or deactivated) and not sent, repainted.
void SetAllRecordsActiveInPane(const CPaneSet& panes, bool active);

// Replaces the data-fields pane's values: the separator, the field entries (an empty vector
// gives one empty entry) and the e-mail field; the e-mail choices and the document's field
// names are rebuilt, the first field is selected and the values are shown. The document is
// not marked modified here.
void SetDataFields(const CPaneSet& panes, const DataFieldValues& values);
// The data-fields pane's reaction to a changed field list: marks the document modified,
// rebuilds the choices and re-evaluates the tag buttons.
void DataFieldsChanged(const CPaneSet& panes);

// The record list's searches (they report "not found" themselves).
bool FindInRecordPane(const CPaneSet& panes, const std::string& findText, bool matchCase);
void ReplaceAllInRecordPane(const CPaneSet& panes, const std::string& findText, bool matchCase,
                            const std::string& replacement);
// Posts ReplaceOne to the destinations pane: when it is carried out, ReplaceInRecords runs with
// the values of the Replace dialog open then; without one nothing happens.
void PostReplaceOneToRecordPane(const CPaneSet& panes);
