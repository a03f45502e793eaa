#include "template/lineformatter.h"

#include <cstddef>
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
    const std::size_t n = text.size();
    while (pos < n) {
        const char* line = text.data() + pos;
        const void* lf = std::memchr(line, '\n', n - pos);
        if (lf == nullptr) {
            // A stretch has at least as many bytes as characters.
            if (n - pos <= w || CountCharacters(text.substr(pos)) <= w)
                break;
            result.append(text.data() + passStart, pos - passStart);
            FormatLongPiece(text.substr(pos), w, result);
            return;
        }
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(lf) - line);
        if (k > w + 1 && CountCharacters(text.substr(pos, k)) > w + 1) {
            result.append(text.data() + passStart, pos - passStart);
            FormatLongPiece(text.substr(pos, k + 1), w, result);
            passStart = pos + k + 1;
        }
        pos += k + 1;
    }
    result.append(text.data() + passStart, n - passStart);
}

bool FormatLinesLeavesUnchanged(std::string_view text, int width)
{
    if (width < 1)
        return true;
    const std::size_t w = static_cast<std::size_t>(width);
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        const void* lf = std::memchr(text.data() + pos, '\n', n - pos);
        if (lf == nullptr)
            return n - pos <= w || CountCharacters(text.substr(pos)) <= w;
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(lf) - (text.data() + pos));
        // Widths count characters; the byte count is only the quick answer.
        if (k > w + 1 && CountCharacters(text.substr(pos, k)) > w + 1)
            return false;
        pos += k + 1;
    }
    return true;
}
