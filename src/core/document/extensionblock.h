#pragma once

#include "document/mailingextras.h"

class CArchiveReader;
class CArchiveWriter;

// The extension block follows the last classic item of the document file (the field names).
// Readers of the classic file ignore bytes after that item, so a document with the block still
// opens there, without these values. Layout, in the archive forms:
//   tag      string "Quillery.Extensions"
//   version  4 bytes, signed; 1 now. A later version keeps this layout up to the values' end
//            and may only append after it, so any version from 1 on is read the same way.
//   count    4 bytes, signed: the number of named values
//   values   count times: name (string), value (string)
// Names in use: "Cc", "Bcc", "Reply-To" (only non-empty values are written) and "Send-As-HTML"
// ("1", written only when set; any other value reads as off).
inline constexpr const char* kExtensionBlockTag = "Quillery.Extensions";
inline constexpr int kExtensionBlockVersion = 1;

// Appends the block for `extras`; appends nothing when extras.IsEmpty().
void StoreExtensionBlock(const CMailingExtras& extras, CArchiveWriter& writer);

enum class ExtensionBlockResult {
    Absent,     // no bytes left, or they do not start with the tag: ignored, extras are empty
    Read,       // the block was read into extras
    Malformed,  // the tag is there but the block is cut short or claims more than follows
};

// Reads the block from the reader's position. `extras` is replaced on Read and emptied on
// Absent; on Malformed it is unspecified.
[[nodiscard]] ExtensionBlockResult ReadExtensionBlock(CArchiveReader& reader, CMailingExtras& extras);
