#pragma once

#include <string>
#include <string_view>

// Record and message files on disk hold either ISO-8859-1 (what older copies write) or UTF-8.

// The file's bytes as UTF-8 text. UTF-8 is taken when the file starts with the UTF-8 byte-order
// mark (which is dropped) or is well-formed UTF-8 holding at least one multi-byte sequence;
// anything else is read as ISO-8859-1. Line ends are left as they are.
std::string TextFileToUtf8(std::string_view bytes);

// The bytes to write for text: ISO-8859-1 when every character fits (so such a file is the same
// as older copies write), else UTF-8 without a byte-order mark.
std::string Utf8ToTextFile(std::string_view text);
