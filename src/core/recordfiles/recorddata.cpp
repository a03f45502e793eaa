/*
 * Small helpers for field-name lists and for comparing text without regard to ASCII case,
 * independent of the locale.
 */
#include "recordfiles/recorddata.h"

#include <string_view>

namespace {

// Bytes from 0x80 up pass through unchanged, so "É" and "é" in UTF-8 stay different.
unsigned char FoldAscii(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

std::vector<std::string> NonEmptyFieldNames(const std::vector<std::string>& fieldEntries)
{
    std::vector<std::string> names;
    for (const std::string& entry : fieldEntries) {
        if (!entry.empty())
            names.push_back(entry);
    }
    return names;
}

bool EqualsIgnoringCase(std::string_view left, std::string_view right)
{
    // Equal lengths let the loop index both views with one bound.
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (FoldAscii(static_cast<unsigned char>(left[i])) != FoldAscii(static_cast<unsigned char>(right[i])))
            return false;
    }
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // The size test keeps a shorter text from matching; an empty prefix matches any text.
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}
