#include "fileio/archivewriter.h"

#include "text/utf8.h"

namespace {

constexpr std::size_t kMaxLength = 0xFFFFFFFEu;

}  // namespace

void CArchiveWriter::WriteInt32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    m_out.append(bytes, 4);
}

void CArchiveWriter::WriteLength(std::size_t length) {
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
}

void CArchiveWriter::WriteString(std::string_view text) {
    if (IsAscii(text)) {
        // Its own narrow form: written straight, with no converted copy of a large body.
        const std::string_view bytes = text.substr(0, kMaxLength);
        WriteLength(bytes.size());
        m_out.append(bytes);
        return;
    }
    if (FitsLatin1(text)) {
        // The narrow form, byte for byte what older copies write and read.
        std::string bytes = Utf8ToLatin1(text);
        // 0xFFFFFFFF is kept free as an escape, as 0xFF and 0xFFFF are in the shorter forms.
        if (bytes.size() > kMaxLength) bytes.resize(kMaxLength);
        WriteLength(bytes.size());
        m_out.append(bytes);
        return;
    }
    std::u16string units = Utf8ToUtf16(text);
    if (units.size() > kMaxLength) units.resize(kMaxLength);
    m_out.append("\xFF\xFE\xFF", 3);
    WriteLength(units.size());
    for (char16_t unit : units) {
        m_out.push_back(static_cast<char>(unit & 0xFF));
        m_out.push_back(static_cast<char>(unit >> 8));
    }
}
