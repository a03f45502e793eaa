#pragma once

#include <string>
#include <string_view>

#include "document/documentdata.h"

// The ".qlr" file: subject, body, e-mail field name and separator as archive strings, then the
// records (see recordarchive.h), then a signed 32-bit count of field names and the names as
// archive strings. Little-endian, no header or version. When a value of data.extras is set, the
// extension block (extensionblock.h) follows; without it the bytes are those of the classic file.

inline constexpr const char* kUnexpectedFileFormat = "Unexpected file format.";

// The file's bytes for `data`: its records list (not the loaded records) and all field names.
std::string StoreDocument(const CDocumentData& data);

// Reads `bytes` into `data`: the four strings and the field names replace data's, the records
// become data.records' loaded records (the list itself is emptied and the cursor reset);
// m_fieldNames is rebuilt; the run flags are not touched. An extension block after the last item is
// read into data.extras (emptied when there is none); other bytes after the last item are ignored.
// Returns false with "Unexpected file format." in `*error` when the bytes end early or a claimed
// length or count exceeds what is left, the extension block's included; `data` is then unchanged.
[[nodiscard]] bool LoadDocument(std::string_view bytes, CDocumentData& data, std::string* error = nullptr);

// StoreDocument written with WriteFileAtomically: on failure the file on disk is unchanged and
// `*error` holds the system's reason.
[[nodiscard]] bool SaveDocumentFile(const std::string& path, const CDocumentData& data,
                                    std::string* error = nullptr);

// ReadWholeFile then LoadDocument. On failure `data` is unchanged and `*error` holds the system's
// reason for a file that cannot be read, else "Unexpected file format.".
[[nodiscard]] bool LoadDocumentFile(const std::string& path, CDocumentData& data, std::string* error = nullptr);
