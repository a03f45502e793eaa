#pragma once

#include <cstddef>
#include <string>

#include "document/documentdata.h"
#include "records/record.h"

// Reads the document file at `path` as LoadDocumentFile does and with the same checks, but keeps
// only the record at `index` (0-based): the records before and after it are read past, not
// stored, so a large document costs about its file's size in memory, not several times that.
//
// On success the subject, body, e-mail field name, separator and field names replace data's (and
// m_fieldNames is rebuilt); data's records are not touched. `*recordCount` is the number of
// records the file holds, and `*record` the one at `index` when index < *recordCount (else it is
// left as it was). On failure nothing is changed and `*error` holds what LoadDocumentFile would
// give: the system's reason for a file that cannot be read, else "Unexpected file format.".
[[nodiscard]] bool LoadDocumentRecord(const std::string& path, std::size_t index, CDocumentData& data,
                                      CRecord* record, std::size_t* recordCount, std::string* error = nullptr);
