/*
 * Gives a new document its start values and derives the list of non-empty field names from the
 * full one.
 */
#include "document/documentdata.h"

CDocumentData::CDocumentData()
    : emailFieldName(kNoEmailField), separator(kDefaultSeparator), fieldNames{std::string()} {
    records.Append(CRecord{});
}

void CDocumentData::RebuildFieldNames() {
    m_fieldNames.clear();
    for (const std::string& name : fieldNames)
        if (!name.empty()) m_fieldNames.push_back(name);
}
