#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reads the items written by CArchiveWriter from a byte buffer, never past its end.
// Every claimed length is checked against the bytes left before anything is allocated,
// so hostile input cannot make the reader allocate more than the input's size.
class CArchiveReader {
public:
    // `bytes` must outlive the reader; it is not copied.
    explicit CArchiveReader(std::string_view bytes) : m_bytes(bytes) {}
    // A temporary string would be gone before the first read.
    explicit CArchiveReader(std::string&&) = delete;

    // Reads four little-endian bytes. False when fewer than four are left (nothing consumed).
    [[nodiscard]] bool ReadInt32(std::int32_t& value);

    // Reads one string in any prefix form (see CArchiveWriter) into UTF-8: the narrow form holds
    // ISO-8859-1 bytes, the wide form (FF, FE FF, then a second prefix giving a number of
    // UTF-16LE code units) any text; an unpaired surrogate in it becomes U+FFFD.
    // False when a prefix or the text runs past the end or the wide form is malformed;
    // `text` is then unspecified and the reader's position is unspecified.
    [[nodiscard]] bool ReadString(std::string& text);

    // Bytes not yet consumed.
    std::size_t Remaining() const { return m_bytes.size() - m_position; }

private:
    bool ReadByte(std::uint8_t& value);
    bool ReadUInt16(std::uint16_t& value);
    bool ReadUInt32(std::uint32_t& value);
    bool ReadLength(std::uint32_t& length, bool& wide);

    std::string_view m_bytes;
    std::size_t m_position = 0;
};
