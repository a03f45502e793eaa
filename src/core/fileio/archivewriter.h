#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the items of the document file's binary form to a byte string: little-endian
// 32-bit integers and length-prefixed strings.
class CArchiveWriter {
public:
    // `out` is owned by the caller and must outlive the writer; bytes are appended to it.
    explicit CArchiveWriter(std::string& out) : m_out(out) {}

    // Four bytes, little-endian.
    void WriteInt32(std::int32_t value);

    // The string form of UTF-8 text. Text whose characters all fit ISO-8859-1 takes the narrow
    // form: a length prefix in the shortest form that fits, then the ISO-8859-1 bytes.
    //   0 ... 254      1 byte: L
    //   255 ... 65533  FF, then L as 2 bytes
    //   65534 ...      FF, FF FF, then L as 4 bytes
    // Any other text takes the wide form: FF, FE FF, then the number of UTF-16 code units as a
    // prefix of the forms above, then the units little-endian.
    // Strings longer than 0xFFFFFFFE bytes (or units) cannot be represented and are cut.
    void WriteString(std::string_view text);

private:
    void WriteLength(std::size_t length);

    std::string& m_out;
};
