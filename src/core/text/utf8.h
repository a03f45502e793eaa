#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text inside the program is UTF-8. These helpers decode it leniently: a byte that does not
// start a well-formed sequence (a stray continuation byte, a truncated, overlong or surrogate
// sequence) stands for the ISO-8859-1 character of the same value, so no input is ever lost and
// every function below accepts any bytes.

// Decodes the character starting at text[position] (position < text.size()), moves position
// past it and returns its code point.
char32_t DecodeCharacter(std::string_view text, std::size_t& position);

// Appends the UTF-8 form of code point (a surrogate or a value past U+10FFFF appends U+FFFD).
void AppendUtf8(char32_t codePoint, std::string& out);

// The number of characters (code points) in text.
std::size_t CountCharacters(std::string_view text);

// True when every byte is below 0x80.
bool IsAscii(std::string_view text);

// True when text is well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);
// Where the first byte that starts no well-formed sequence is; npos when text is well-formed.
std::size_t FirstInvalidUtf8(std::string_view text);

// True when every character of text is at most U+00FF.
bool FitsLatin1(std::string_view text);

// Each ISO-8859-1 byte as its character in UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

// Each character as its ISO-8859-1 byte; a character past U+00FF becomes `replacement`.
std::string Utf8ToLatin1(std::string_view text, char replacement = '?');

// Text as UTF-16 code units (a character past U+FFFF as a surrogate pair), and back. An unpaired
// surrogate read from UTF-16 becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view units);

// Text as well-formed UTF-8: a malformed byte becomes the UTF-8 form of its ISO-8859-1
// character. Well-formed text comes back unchanged.
std::string ToWellFormedUtf8(std::string_view text);
