#include "fileio/archivewriter.h"

void CArchiveWriter::WriteInt32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    m_out.append(bytes, 4);
}

void CArchiveWriter::WriteString(std::string_view text) {
    // 0xFFFFFFFF is kept free as an escape, as 0xFF and 0xFFFF are in the shorter forms.
    if (text.size() > 0xFFFFFFFEu) text = text.substr(0, 0xFFFFFFFEu);
    const std::size_t length = text.size();
    if (length < 0xFF) {
        m_out.push_back(static_cast<char>(length));
    } else if (length < 0xFFFE) {
        // 0xFFFE marks wide text and 0xFFFF the 4-byte form, so neither is a 2-byte length.
        const char bytes[3] = {'\xFF', static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
        m_out.append(bytes, 3);
    } else {
        m_out.append("\xFF\xFF\xFF", 3);
        WriteInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(length)));
    }
    m_out.append(text);
}
