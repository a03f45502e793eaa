#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed sequence at text[position] and its length, or length 0.
std::size_t DecodeWellFormed(std::string_view text, std::size_t position, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[position]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // The caller keeps position below the size, so the subtraction cannot wrap; a sequence cut off
    // by the end of the text is rejected before its missing bytes are read.
    if (text.size() - position < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[position + i]);
        if (!IsContinuation(byte))
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte & 0x3F);
    }
    // The lead byte alone does not rule out every bad value: E0 80 80 gives 0, below the minimum
    // 0x800, and F4 90 80 80 gives 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

}  // namespace

char32_t DecodeCharacter(std::string_view text, std::size_t& position)
{
    char32_t codePoint = 0;
    const std::size_t length = DecodeWellFormed(text, position, codePoint);
    // Only one byte is consumed, so a good sequence right after a bad byte is still decoded whole.
    if (length == 0) {
        // Not UTF-8: the byte is taken as the ISO-8859-1 character it would be.
        return static_cast<unsigned char>(text[position++]);
    }
    position += length;
    return codePoint;
}

void AppendUtf8(char32_t codePoint, std::string& out)
{
    // Replacing the value first means the branches below see only encodable code points, and the
    // last one needs no upper limit.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = kReplacement;
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        // U+00E9 becomes C3 A9: the upper bits 0x3 go into the lead, the lower six, 0x29, into the
        // continuation byte.
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::size_t CountCharacters(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t position = 0; position < text.size(); ++count)
        (void)DecodeCharacter(text, position);
    return count;
}

bool IsAscii(std::string_view text)
{
    // Eight bytes at a time: every mail's body and headers pass through here.
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    const char* p = text.data();
    const char* const end = p + text.size();
    for (; end - p >= 32; p += 32) {
        std::uint64_t words[4];
        // Copying with memcpy allows text that starts at any alignment. The mask is the same in
        // each byte, so byte order does not matter.
        std::memcpy(words, p, sizeof words);
        if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0)
            return false;
    }
    // At most 31 bytes are left for this loop, and it handles shorter texts entirely.
    for (; p != end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

std::size_t FirstInvalidUtf8(std::string_view text)
{
    char32_t codePoint = 0;
    for (std::size_t position = 0; position < text.size();) {
        const std::size_t length = DecodeWellFormed(text, position, codePoint);
        if (length == 0)
            return position;
        position += length;
    }
    return std::string_view::npos;
}

bool IsValidUtf8(std::string_view text)
{
    return FirstInvalidUtf8(text) == std::string_view::npos;
}

// A malformed byte decodes to at most 0xFF and so counts as fitting. When this returns true,
// Utf8ToLatin1 never needs its replacement.
bool FitsLatin1(std::string_view text)
{
    for (std::size_t position = 0; position < text.size();) {
        if (DecodeCharacter(text, position) > 0xFF)
            return false;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view bytes)
{
    // Sized exactly: a document's large body is then held at its own size, with no slack.
    std::size_t high = 0;
    for (const char c : bytes)
        high += static_cast<unsigned char>(c) >> 7;
    std::string out;
    out.reserve(bytes.size() + high);
    for (const char c : bytes)
        AppendUtf8(static_cast<unsigned char>(c), out);
    return out;
}

std::string Utf8ToLatin1(std::string_view text, char replacement)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t position = 0; position < text.size();) {
        const char32_t codePoint = DecodeCharacter(text, position);
        out.push_back(codePoint <= 0xFF ? static_cast<char>(codePoint) : replacement);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string units;
    // Enough for any input, since no sequence gives more units than it has bytes; four bytes give
    // two units.
    units.reserve(text.size());
    for (std::size_t position = 0; position < text.size();) {
        const char32_t codePoint = DecodeCharacter(text, position);
        if (codePoint < 0x10000) {
            units.push_back(static_cast<char16_t>(codePoint));
        } else {
            // U+1F600 leaves the offset 0xF600, whose upper ten bits 0x3D give D83D and lower ten
            // bits 0x200 give DE00.
            const char32_t offset = codePoint - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return units;
}

std::string Utf16ToUtf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        // The bound is tested before units[i + 1] is read, so a high surrogate at the very end
        // counts as unpaired.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00), out);
            // Skips the low half, which would otherwise be read again as a lone surrogate.
            ++i;
        } else {
            // A lone surrogate has no character; AppendUtf8 writes U+FFFD for it.
            AppendUtf8(unit, out);
        }
    }
    return out;
}

std::string ToWellFormedUtf8(std::string_view text)
{
    if (IsValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // Good sequences are re-encoded to the same bytes and only malformed ones change: E9 C3 A9
    // becomes C3 A9 C3 A9.
    for (std::size_t position = 0; position < text.size();)
        AppendUtf8(DecodeCharacter(text, position), out);
    return out;
}
