/*
 * Turns the raw bytes of a CSV file into UTF-8 and maps encoding names to and from their enum
 * values. DecodeCsvBytes drops a byte-order mark, settles Detect on a concrete encoding, then
 * either copies the bytes or converts them one by one. The result is built in a local and moved
 * out only on success, so a failed decode leaves the caller's output as it was.
 */
#include "recordfiles/csvtext.h"

#include "recordfiles/recorddata.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// 0x80-0x9F of Windows-1252; the five bytes it leaves undefined keep their own number.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::size_t LineOfOffset(std::string_view bytes, std::size_t offset)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
}

}  // namespace

const char* CsvEncodingName(CsvEncoding encoding)
{
    switch (encoding) {
    case CsvEncoding::Detect:
        return "auto";
    case CsvEncoding::Utf8:
        return "utf-8";
    case CsvEncoding::Windows1252:
        return "windows-1252";
    case CsvEncoding::Latin1:
        return "iso-8859-1";
    }
    return "auto";
}

bool ParseCsvEncoding(std::string_view name, CsvEncoding& encoding)
{
    if (EqualsIgnoringCase(name, "auto"))
        encoding = CsvEncoding::Detect;
    else if (EqualsIgnoringCase(name, "utf-8") || EqualsIgnoringCase(name, "utf8"))
        encoding = CsvEncoding::Utf8;
    else if (EqualsIgnoringCase(name, "windows-1252") || EqualsIgnoringCase(name, "cp1252"))
        encoding = CsvEncoding::Windows1252;
    else if (EqualsIgnoringCase(name, "iso-8859-1") || EqualsIgnoringCase(name, "latin1") ||
             EqualsIgnoringCase(name, "latin-1"))
        encoding = CsvEncoding::Latin1;
    else
        return false;
    return true;
}

bool DecodeCsvBytes(std::string_view bytes, CsvEncoding encoding, DecodedCsvText& out, std::string* error)
{
    DecodedCsvText decoded;
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        bytes.remove_prefix(kByteOrderMark.size());
        decoded.hadByteOrderMark = true;
    }
    // Set when Detect has already checked the bytes, so that they are not scanned a second time
    // below.
    bool validated = false;
    if (encoding == CsvEncoding::Detect) {
        validated = IsValidUtf8(bytes);
        encoding = validated ? CsvEncoding::Utf8 : CsvEncoding::Windows1252;
    }
    decoded.encoding = encoding;

    if (validated) {
        decoded.utf8.assign(bytes);
    } else if (encoding == CsvEncoding::Utf8) {
        const std::size_t invalid = FirstInvalidUtf8(bytes);
        if (invalid != std::string_view::npos) {
            if (error)
                *error = "The file is not valid UTF-8 (line " + std::to_string(LineOfOffset(bytes, invalid)) + ").";
            return false;
        }
        decoded.utf8.assign(bytes);
    } else {
        // Bytes from 0x80 up take two or three bytes in UTF-8. The extra eighth is only a first
        // guess; the string still grows when needed.
        decoded.utf8.reserve(bytes.size() + bytes.size() / 8);
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            // Byte 0x80 takes table entry 0, U+20AC. Other bytes, and those of Latin1, already
            // equal their code point.
            const bool high = encoding == CsvEncoding::Windows1252 && b >= 0x80 && b <= 0x9F;
            AppendUtf8(high ? kWindows1252High[b - 0x80] : char32_t(b), decoded.utf8);
        }
    }
    out = std::move(decoded);
    return true;
}
