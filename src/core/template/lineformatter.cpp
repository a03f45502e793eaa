#include "template/lineformatter.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/utf8.h"

namespace {

bool IsBreakBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool HasBreakBlank(std::string_view piece)
{
    return std::memchr(piece.data(), ' ', piece.size()) != nullptr ||
           std::memchr(piece.data(), '\t', piece.size()) != nullptr;
}

// Where the characters of `piece` start, by their index: the formatter counts characters, so a
// line of Greek or Chinese is as wide as a line of Latin letters. An ASCII piece, the usual one,
// has a character per byte and needs no table.
class CCharacterStarts {
public:
    explicit CCharacterStarts(std::string_view piece) : m_count(piece.size())
    {
        if (IsAscii(piece))
            return;
        m_starts.reserve(piece.size() + 1);
        for (std::size_t position = 0; position < piece.size();) {
            m_starts.push_back(position);
            (void)DecodeCharacter(piece, position);
        }
        m_count = m_starts.size();
        m_starts.push_back(piece.size());
    }

    std::size_t Count() const { return m_count; }
    // The byte offset of character `index`; Count() gives the piece's end.
    std::size_t operator[](std::size_t index) const { return m_starts.empty() ? index : m_starts[index]; }

private:
    std::size_t m_count;
    std::vector<std::size_t> m_starts;  // then the piece's end; empty for an ASCII piece
};

void AppendCharacters(std::string_view piece, const CCharacterStarts& starts, std::size_t from, std::size_t to,
                      std::string& result)
{
    result.append(piece.data() + starts[from], starts[to] - starts[from]);
}

void AppendChunks(std::string_view piece, const CCharacterStarts& starts, std::size_t width, std::string& result)
{
    const std::size_t count = starts.Count();
    for (std::size_t p = 0; p < count; p += width) {
        AppendCharacters(piece, starts, p, p + width < count ? p + width : count, result);
        result += '\n';
    }
}

// The backward search from `width` stops at the first blank; a break at j consumes j + 1
// characters and leaves no blank in the next piece's first width - j characters, so the total
// search work stays proportional to the piece.
void Wrap(std::string_view piece, const CCharacterStarts& starts, std::size_t width, std::string& result)
{
    const std::size_t count = starts.Count();
    std::size_t p = 0;
    while (count - p > width) {
        std::size_t j = width;
        // A blank is one byte, so the first byte of a character tells.
        while (j > 0 && !IsBreakBlank(piece[starts[p + j]]))
            --j;
        if (j > 0) {
            AppendCharacters(piece, starts, p, p + j, result);
            result += '\n';
            p += j + 1;
        } else {
            AppendCharacters(piece, starts, p, p + width, result);
            result += '\n';
            p += width;
        }
    }
    AppendCharacters(piece, starts, p, count, result);
}

// A piece is one line including its LF, or the last stretch without one.
void FormatLongPiece(std::string_view piece, std::size_t width, std::string& result)
{
    const CCharacterStarts starts(piece);
    if (HasBreakBlank(piece))
        Wrap(piece, starts, width, result);
    else
        AppendChunks(piece, starts, width, result);
}

// A line of `text`: its bytes from `start`, without the LF that ends it when hasBreak.
struct LineSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    bool hasBreak = false;
};

// The first line from `from` on with more than `limit` bytes before its LF, or else the stretch
// after the last LF. The lines that fit, most of a body, are passed over eight bytes at a time
// rather than with a call per line.
LineSpan NextLongLine(std::string_view text, std::size_t from, std::size_t limit)
{
    const char* const base = text.data();
    const std::size_t n = text.size();
    std::size_t lineStart = from;
    std::size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kBreaks = 0x0A0A0A0A0A0A0A0AULL;
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, base + i, sizeof word);
            const std::uint64_t x = word ^ kBreaks;
            // The high bit of each byte that is an LF, and of no other (no carry between bytes).
            std::uint64_t breaks = ~(((x & kLow7) + kLow7) | x | kLow7);
            while (breaks != 0) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(breaks)) / 8;
                if (at - lineStart > limit)
                    return {lineStart, at - lineStart, true};
                lineStart = at + 1;
                breaks &= breaks - 1;
            }
        }
    }
    for (; i < n; ++i) {
        if (base[i] != '\n')
            continue;
        if (i - lineStart > limit)
            return {lineStart, i - lineStart, true};
        lineStart = i + 1;
    }
    return {lineStart, n - lineStart, false};
}

} // namespace

void FormatLines(std::string_view text, int width, std::string& result)
{
    // Any formatting at a width of zero or less would either loop or drop text.
    if (width < 1) {
        result.append(text.data(), text.size());
        return;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    result.reserve(result.size() + text.size() + text.size() / w + 1);

    // Lines that pass unchanged are gathered and appended in one go from `passStart`.
    std::size_t passStart = 0;
    std::size_t pos = 0;
    for (;;) {
        const LineSpan line = NextLongLine(text, pos, w + 1);
        const std::string_view bytes = text.substr(line.start, line.length);
        if (!line.hasBreak) {
            // A stretch has at least as many bytes as characters.
            if (line.length <= w || CountCharacters(bytes) <= w)
                break;
            result.append(text.data() + passStart, line.start - passStart);
            FormatLongPiece(bytes, w, result);
            return;
        }
        if (CountCharacters(bytes) > w + 1) {
            result.append(text.data() + passStart, line.start - passStart);
            FormatLongPiece(text.substr(line.start, line.length + 1), w, result);
            passStart = line.start + line.length + 1;
        }
        pos = line.start + line.length + 1;
    }
    result.append(text.data() + passStart, text.size() - passStart);
}

bool FormatLinesLeavesUnchanged(std::string_view text, int width)
{
    if (width < 1)
        return true;
    const std::size_t w = static_cast<std::size_t>(width);
    std::size_t pos = 0;
    for (;;) {
        const LineSpan line = NextLongLine(text, pos, w + 1);
        // Widths count characters; the byte count is only the quick answer.
        const std::string_view bytes = text.substr(line.start, line.length);
        if (!line.hasBreak)
            return line.length <= w || CountCharacters(bytes) <= w;
        if (CountCharacters(bytes) > w + 1)
            return false;
        pos = line.start + line.length + 1;
    }
}
