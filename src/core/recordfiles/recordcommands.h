#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/recordlist.h"

// The commands of the Records menu over a record list, without any UI. The callers commit open
// editors first and mark the document modified where the command calls for it. Commands that
// delete records leave one default record ("", active, not sent) when nothing is left.

// Every record removed; one default record added.
void ClearRecords(CRecordList& records);

// The data-field list becomes one empty name and the e-mail field `kNoEmailField`.
void ClearDataFields(std::vector<std::string>& fieldEntries, std::string& emailField);

// Every record active (or deactivated), and not sent.
void SetAllRecordsActive(CRecordList& records, bool active);

// Every record's active mark flipped, and not sent.
void InvertAllRecords(CRecordList& records);

// Keeps the first record of each key as it was and deactivates every later one with the same
// key and every record with an empty key; every record becomes not sent. The key is the record's
// e-mail value (SplitAtEmailField with `fieldNames`, the non-empty field names) when
// `emailField` names a field, else (empty or kNoEmailField) its whole text. Keys compare
// exactly, case and blanks included. Returns the number of records deactivated by this call.
std::size_t DeactivateDuplicateRecords(CRecordList& records, std::string_view separator,
                                       const std::vector<std::string>& fieldNames, std::string_view emailField);

// The sort key of one record for the field at `position` of `fieldEntryCount` data-field
// entries: skip `position` values; the last field takes all the remaining text, any other the
// text up to the next separator (empty when none follows). Empty when the position is out of
// range or the record has too few separators. An empty separator matches at once and skips
// nothing: the last field's key is the whole text, any other field's is empty.
std::string SortKey(std::string_view text, std::string_view separator, std::size_t position,
                    std::size_t fieldEntryCount);

// Sorts by the field named `fieldName` (the first data-field entry equal to it, case
// sensitive; none matches: every key is empty), comparing keys as unsigned bytes, ascending or
// descending. Records with equal keys keep their order. Marks are kept; the cursor is reset.
void SortRecords(CRecordList& records, const std::vector<std::string>& fieldEntries,
                 std::string_view separator, std::string_view fieldName, bool descending);

// Removes every deactivated record. Returns the number removed.
std::size_t DiscardDeactivatedRecords(CRecordList& records);

// Removes every record whose text is empty or begins with a blank: a space or any character of
// the separator. Returns the number removed.
std::size_t DiscardBlankRecords(CRecordList& records, std::string_view separator);
