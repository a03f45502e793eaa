#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Character sets of CSV files. A CSV file is decoded to UTF-8 once, as a whole; the values reach
// the document through ToDocumentText and leave it through FromDocumentText, the only two places
// that know the document's own byte form.

enum class CsvEncoding {
    Detect,       // UTF-8 when the whole file is valid UTF-8, else Windows-1252
    Utf8,
    Windows1252,  // what spreadsheets on Windows write: "€", "„", "–" live in 0x80-0x9F
    Latin1,       // ISO-8859-1
};

// "utf-8", "windows-1252", "iso-8859-1" or "auto" (for Detect).
const char* CsvEncodingName(CsvEncoding encoding);

// Accepts "auto", "utf-8"/"utf8", "windows-1252"/"cp1252", "iso-8859-1"/"latin1"/"latin-1",
// without regard to case. Returns false, leaving `encoding` alone, for anything else.
[[nodiscard]] bool ParseCsvEncoding(std::string_view name, CsvEncoding& encoding);

struct DecodedCsvText {
    std::string utf8;
    CsvEncoding encoding = CsvEncoding::Utf8;  // the one used, never Detect
    bool hadByteOrderMark = false;             // a UTF-8 byte-order mark was dropped
};

// Decodes the file's bytes to UTF-8. A leading UTF-8 byte-order mark is dropped whatever the
// encoding. Detect looks at every byte of the file. Undefined Windows-1252 bytes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the control characters of the same number.
// Returns false only for Utf8 given and invalid bytes; then *error says on which line.
[[nodiscard]] bool DecodeCsvBytes(std::string_view bytes, CsvEncoding encoding, DecodedCsvText& out,
                                  std::string* error = nullptr);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The document's byte form of a UTF-8 text: ISO-8859-1. A character outside it becomes "?" and
// is counted in *replaced (added to, when given). Input that is not valid UTF-8 is taken byte
// by byte as it is.
std::string ToDocumentText(std::string_view utf8, std::size_t* replaced = nullptr);

// The UTF-8 form of a text in the document's byte form.
std::string FromDocumentText(std::string_view documentText);
