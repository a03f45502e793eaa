#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Character sets of CSV files. A CSV file is decoded to UTF-8 once, as a whole, which is the
// document's own text form.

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
