#include "template/lineformatter.h"

#include <cstddef>
#include <cstring>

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

void AppendChunks(std::string_view piece, std::size_t width, std::string& result)
{
    while (!piece.empty()) {
        const std::size_t take = piece.size() < width ? piece.size() : width;
        result.append(piece.data(), take);
        result += '\n';
        piece.remove_prefix(take);
    }
}

// The backward search from `width` stops at the first blank; a break at j consumes j + 1
// characters and leaves no blank in the next piece's first width - j characters, so the total
// search work stays proportional to the piece.
void Wrap(std::string_view piece, std::size_t width, std::string& result)
{
    while (piece.size() > width) {
        std::size_t j = width;
        while (j > 0 && !IsBreakBlank(piece[j]))
            --j;
        if (j > 0) {
            result.append(piece.data(), j);
            result += '\n';
            piece.remove_prefix(j + 1);
        } else {
            result.append(piece.data(), width);
            result += '\n';
            piece.remove_prefix(width);
        }
    }
    result.append(piece.data(), piece.size());
}

// A piece is one line including its LF, or the last stretch without one.
void FormatLongPiece(std::string_view piece, std::size_t width, std::string& result)
{
    if (HasBreakBlank(piece))
        Wrap(piece, width, result);
    else
        AppendChunks(piece, width, result);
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
            if (n - pos <= w)
                break;
            result.append(text.data() + passStart, pos - passStart);
            FormatLongPiece(text.substr(pos), w, result);
            return;
        }
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(lf) - line);
        if (k > w + 1) {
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
            return n - pos <= w;
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(lf) - (text.data() + pos));
        if (k > w + 1)
            return false;
        pos += k + 1;
    }
    return true;
}
