/*
 * Decodes little-endian integers and length-prefixed strings from a byte view, moving one shared
 * position forward. The integer reads test Remaining before they touch the bytes. ReadString
 * relies on ReadLength to resolve the prefix form and to tell whether narrow bytes or UTF-16 units
 * follow.
 */
#include "fileio/archivereader.h"

#include "text/utf8.h"

namespace {

constexpr std::uint16_t kWideMark = 0xFFFE;

}  // namespace

bool CArchiveReader::ReadByte(std::uint8_t& value) {
    if (Remaining() < 1) return false;
    value = static_cast<std::uint8_t>(m_bytes[m_position++]);
    return true;
}

bool CArchiveReader::ReadUInt16(std::uint16_t& value) {
    if (Remaining() < 2) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_position);
    value = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    m_position += 2;
    return true;
}

bool CArchiveReader::ReadUInt32(std::uint32_t& value) {
    if (Remaining() < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_position);
    // Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a
    // signed int. The bytes 01 02 00 00 give 1 + 512 = 513.
    value = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    m_position += 4;
    return true;
}

bool CArchiveReader::ReadInt32(std::int32_t& value) {
    std::uint32_t bits = 0;
    if (!ReadUInt32(bits)) return false;
    value = static_cast<std::int32_t>(bits);
    return true;
}

// One prefix; the wide mark may appear once, before the real length.
bool CArchiveReader::ReadLength(std::uint32_t& length, bool& wide) {
    wide = false;
    for (;;) {
        std::uint8_t first = 0;
        if (!ReadByte(first)) return false;
        // A first byte of FF escapes to the longer forms: FF 2C 01 gives 0x012C, a length of 300.
        if (first < 0xFF) {
            length = first;
            return true;
        }
        std::uint16_t second = 0;
        if (!ReadUInt16(second)) return false;
        if (second == kWideMark) {
            // A second wide mark is refused, so the loop runs at most twice.
            if (wide) return false;
            wide = true;
            continue;
        }
        if (second < 0xFFFF) {
            length = second;
            return true;
        }
        return ReadUInt32(length);
    }
}

bool CArchiveReader::ReadString(std::string& text) {
    std::uint32_t length = 0;
    bool wide = false;
    if (!ReadLength(length, wide)) return false;
    if (!wide) {
        if (length > Remaining()) return false;
        // Narrow strings are ISO-8859-1.
        text = Latin1ToUtf8(m_bytes.substr(m_position, length));
        m_position += length;
        return true;
    }
    // Halving what is left avoids doubling length, which could wrap in 32 bits. With 7 bytes left,
    // at most 3 units pass.
    if (length > Remaining() / 2) return false;
    std::u16string units;
    units.reserve(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint16_t unit = 0;
        if (!ReadUInt16(unit)) return false;
        units.push_back(static_cast<char16_t>(unit));
    }
    text = Utf16ToUtf8(units);
    return true;
}
