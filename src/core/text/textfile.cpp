#include "text/textfile.h"

#include "text/utf8.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Sanitised so that the program only ever holds well-formed UTF-8, also from a damaged file.
std::string WellFormed(std::string_view text)
{
    if (IsValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t position = 0; position < text.size();)
        AppendUtf8(DecodeCharacter(text, position), out);
    return out;
}

}  // namespace

std::string TextFileToUtf8(std::string_view bytes)
{
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark)
        return WellFormed(bytes.substr(kUtf8Mark.size()));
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
    return WellFormed(text);
}
