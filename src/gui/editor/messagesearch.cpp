#include "editor/messagesearch.h"

unsigned char FoldCase(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    // ISO-8859-1 capitals 0xC0-0xDE map to 0xE0-0xFE, except the multiplication sign 0xD7.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    return c;
}

bool TextEquals(std::string_view candidate, std::string_view findText, bool matchCase)
{
    if (candidate.size() != findText.size())
        return false;
    if (matchCase)
        return candidate == findText;
    for (std::size_t i = 0; i < candidate.size(); ++i) {
        if (FoldCase(static_cast<unsigned char>(candidate[i])) != FoldCase(static_cast<unsigned char>(findText[i])))
            return false;
    }
    return true;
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

    if (forward) {
        std::size_t p = selStart;
        // A match that is already selected is skipped, so Find Next moves on.
        if (selEnd > selStart && TextEquals(text.substr(selStart, selEnd - selStart), findText, matchCase))
            p = selStart + 1;
        for (; p + length <= size; ++p) {
            if (TextEquals(text.substr(p, length), findText, matchCase))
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
        if (TextEquals(text.substr(p, length), findText, matchCase))
            return p;
        if (p == 0)
            return std::nullopt;
        --p;
    }
}
