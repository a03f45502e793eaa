#pragma once

#include <string>
#include <vector>

#include "recordfiles/recorddata.h"

// The record texts of a list, in order.
inline std::vector<std::string> Texts(const CRecordList& list)
{
    std::vector<std::string> texts;
    for (const CRecord& record : list.Records())
        texts.push_back(record.text);
    return texts;
}

// A document's record values with the field list, separator and e-mail field of a new document.
struct DocValues {
    CRecordList records;
    std::vector<std::string> fields{""};
    std::string separator = ";";
    std::string emailField = kNoEmailField;
    RecordData View() { return RecordData{records, fields, separator, emailField}; }
};
