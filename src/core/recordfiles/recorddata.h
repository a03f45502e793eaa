#pragma once

#include <string>
#include <vector>

#include "records/recordlist.h"

// The text an unset e-mail field choice shows, and the value the document stores for it.
inline constexpr const char* kNoEmailField = "(none)";

// The document values that the record-file operations and the record commands read and change,
// borrowed from their owner (the GUI's panes or the core document). Every reference must
// outlive the view.
struct RecordData {
    CRecordList& records;
    // The data-field list: every entry in order, empty names included.
    std::vector<std::string>& fieldEntries;
    std::string& separator;
    // A field name, or kNoEmailField.
    std::string& emailField;
};

// The non-empty entries of a data-field list, in order: the names records are split by.
std::vector<std::string> NonEmptyFieldNames(const std::vector<std::string>& fieldEntries);

// ASCII letters compared without regard to case; every other byte exactly.
bool EqualsIgnoringCase(std::string_view left, std::string_view right);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
