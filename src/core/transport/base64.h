#pragma once

#include <string>
#include <string_view>

// RFC 2045 base64 of bytes in one run, without line breaks, padded with "=".
[[nodiscard]] std::string EncodeBase64(std::string_view bytes);

// Appends bytes in base64 lines to *out: 57 input bytes per 76-character line, each line ended by
// CR LF, the last line shorter and padded. Empty input appends nothing.
void AppendBase64Lines(std::string_view bytes, std::string* out);
