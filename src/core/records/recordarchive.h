#pragma once

#include "fileio/archivereader.h"
#include "fileio/archivewriter.h"
#include "records/recordlist.h"

// The record list inside a document file: a signed 32-bit count, then per record its text
// (archive string), active and sent (signed 32-bit each).

// Writes every record of the list in order, empty ones included.
void StoreRecords(const CRecordList& list, CArchiveWriter& writer);

// Reads the count and the records into a new sequence that replaces the list's loaded records
// (a count of zero or less loads none). Returns false, leaving `list` untouched, when the count
// claims more records than the bytes left can hold or any record is cut short.
[[nodiscard]] bool LoadRecords(CArchiveReader& reader, CRecordList& list);
