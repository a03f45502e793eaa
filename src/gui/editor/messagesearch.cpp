#include "editor/messagesearch.h"

#include "text/utf8.h"

namespace {

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

char32_t FoldCase(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    // ISO-8859-1 capitals U+00C0-U+00DE map to U+00E0-U+00FE, except the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    return c;
}

bool TextEquals(std::string_view candidate, std::string_view findText, bool matchCase)
{
    if (candidate.size() != findText.size())
        return false;
    if (matchCase)
        return candidate == findText;
    // A letter and its folded form take the same number of bytes, so the walks stay in step.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < candidate.size() && j < findText.size()) {
        if (FoldCase(DecodeCharacter(candidate, i)) != FoldCase(DecodeCharacter(findText, j)))
            return false;
    }
    return i == candidate.size() && j == findText.size();
}

bool LessIgnoringCase(std::string_view left, std::string_view right)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        const char32_t a = FoldCase(DecodeCharacter(left, i));
        const char32_t b = FoldCase(DecodeCharacter(right, j));
        if (a != b)
            return a < b;
    }
    return i == left.size() && j < right.size();
}

std::optional<std::size_t> FindMatch(std::string_view text, std::string_view findText, std::size_t selStart,
                                     std::size_t selEnd, bool forward, bool matchCase)
{
    const std::size_t length = findText.size();
    const std::size_t size = text.size();
    if (length == 0 || length > size)
        return std::nullopt;
    if (selStart > size)
        selStart = size;
    if (selEnd > size)
        selEnd = size;
    // A match starts where a character does, never inside one.
    const auto matchesAt = [&](std::size_t p) {
        return !IsContinuationByte(text[p]) && TextEquals(text.substr(p, length), findText, matchCase);
    };

    if (forward) {
        std::size_t p = selStart;
        // A match that is already selected is skipped, so Find Next moves on.
        if (selEnd > selStart && TextEquals(text.substr(selStart, selEnd - selStart), findText, matchCase))
            p = selStart + 1;
        for (; p + length <= size; ++p) {
            if (matchesAt(p))
                return p;
        }
        return std::nullopt;
    }

    if (selStart == 0)
        return std::nullopt;
    std::size_t p = selStart - 1;
    if (p + length > size)
        p = size - length;
    for (;;) {
        if (matchesAt(p))
            return p;
        if (p == 0)
            return std::nullopt;
        --p;
    }
}
