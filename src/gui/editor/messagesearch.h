#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Searching the message text (UTF-8), as the message pane does. Positions are byte offsets
// into the text (a CR LF line end counts two) at which characters start. Letter case is
// ignored, when asked, for the letters of ISO-8859-1 (A-Z and the accented capitals with their
// small forms).

// The small form of an ISO-8859-1 capital letter; any other character unchanged.
char32_t FoldCase(char32_t c);

// Whether `candidate` equals `findText`, exactly or ignoring case.
bool TextEquals(std::string_view candidate, std::string_view findText, bool matchCase);

// Whether `left` sorts before `right`, character by character ignoring case as above.
bool LessIgnoringCase(std::string_view left, std::string_view right);

// The start of the next match of `findText` in `text` for a selection [selStart, selEnd):
// backward from selStart - 1 (nothing when selStart is 0); forward from selStart, or from
// selStart + 1 when the selection is non-empty and already holds a match. No wrap-around.
// An empty find text never matches (it would match everywhere and Replace All would not end).
std::optional<std::size_t> FindMatch(std::string_view text, std::string_view findText, std::size_t selStart,
                                     std::size_t selEnd, bool forward, bool matchCase);
