#include "text/textfile.h"

#include "text/utf8.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace

std::string TextFileToUtf8(std::string_view bytes)
{
    // Only well-formed UTF-8 enters the program, also from a damaged file.
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark)
        return ToWellFormedUtf8(bytes.substr(kUtf8Mark.size()));
    // Pure ASCII reads the same either way; ISO-8859-1 text with accents is almost never
    // well-formed UTF-8, so a valid multi-byte sequence is a reliable sign.
    if (!IsAscii(bytes) && IsValidUtf8(bytes))
        return std::string(bytes);
    return Latin1ToUtf8(bytes);
}

std::string Utf8ToTextFile(std::string_view text)
{
    if (FitsLatin1(text))
        return Utf8ToLatin1(text);
    return ToWellFormedUtf8(text);
}
