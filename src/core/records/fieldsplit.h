#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/fieldmap.h"

// Splitting a record line into field values. Separator search is an exact, case-sensitive
// substring search; no value is trimmed; the separator may be longer than one byte.

// Sets every value already in `fieldMap` to empty (no key is removed), then gives the names,
// in order, the successive separator-delimited values of `recordText`, adding keys as needed.
// Once the text is used up the remaining names are left alone: present ones keep the empty
// value, absent ones are not added. Text after the last name's value is ignored. With an empty
// separator every name gets the empty value. Always returns true.
bool BuildFieldMap(FieldMap& fieldMap, const std::vector<std::string>& fieldNames,
                   std::string_view recordText, std::string_view separator);

struct EmailSplit {
    std::string before;  // ends with the separator when the e-mail field is not the first
    std::string email;
    std::string after;   // begins with the separator when not empty
};

// The e-mail value of `recordText` and the text around it. The e-mail field is the first of
// `fieldNames` equal to `emailFieldName`. When the separator, the e-mail field name or the text
// is empty, no name matches or the record has too few separators, the result is
// (recordText, "", "").
EmailSplit SplitAtEmailField(std::string_view recordText, std::string_view separator,
                             const std::vector<std::string>& fieldNames, std::string_view emailFieldName);
