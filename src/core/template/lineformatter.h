#pragma once

#include <string>
#include <string_view>

// Breaks the lines of `text` to `width` characters and appends the outcome to `result`.
// Characters are UTF-8 code points, not bytes (a malformed byte counts as one character).
//
// A line (counted without its LF, so a CR before the LF counts) of at most width + 1
// characters passes unchanged; the last piece without LF passes when it has at most `width`.
// A longer line is wrapped at the last space or TAB at or before position `width` (never at
// position 0), dropping that blank; a stretch without such a blank is cut after `width`
// characters. A line holding no space or TAB at all is cut into chunks of `width` characters,
// each followed by an LF. Inserted breaks are a bare LF; CR LF line ends stay as they are.
//
// A width below 1 leaves the text unformatted: it is appended unchanged.
// Runs in time linear in the size of `text`.
void FormatLines(std::string_view text, int width, std::string& result);

// True when FormatLines(text, width, result) would append `text` unchanged: every line fits as
// described above (or the width is below 1). Lets a caller skip a copy of a large text.
[[nodiscard]] bool FormatLinesLeavesUnchanged(std::string_view text, int width);
