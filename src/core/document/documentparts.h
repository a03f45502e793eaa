#pragma once

#include <string>
#include <vector>

#include "document/documentdata.h"
#include "document/mailingextras.h"

class CArchiveReader;

// The stored document's parts before its records: subject, body, e-mail field, separator.
struct DocumentHead {
    std::string subject;
    std::string body;
    std::string emailFieldName;
    std::string separator;
};

// Its parts after the records: the field names and the extension block.
struct DocumentTail {
    std::vector<std::string> fieldNames;
    CMailingExtras extras;
};

// Each reads its part at the reader's position; false when the bytes do not hold it whole (a
// length or count beyond what is left, a malformed extension block).
[[nodiscard]] bool ReadDocumentHead(CArchiveReader& reader, DocumentHead& head);
[[nodiscard]] bool ReadDocumentTail(CArchiveReader& reader, DocumentTail& tail);

// Moves both parts into data (the records aside) and rebuilds its field list.
void TakeDocumentParts(DocumentHead&& head, DocumentTail&& tail, CDocumentData& data);
