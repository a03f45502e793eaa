#pragma once

#include <string>
#include <string_view>

// The HTML part of a mail whose body is read as Markdown (CommonMark).

// Appends `value` so that Markdown reads it as literal text: every ASCII punctuation character
// gets a backslash before it (CommonMark 2.4), so a field value such as "<b>&" or "*x*" shows as
// written instead of becoming markup. Matches ValueEscaper, so an expander can insert values
// through it.
void AppendMarkdownLiteral(std::string_view value, std::string& output);

// The HTML that CommonMark makes of `markdown` (UTF-8), with cmark's safe defaults: raw HTML and
// links to javascript:, vbscript:, file: and most data: URLs are left out. Never fails; an empty
// text gives an empty result.
[[nodiscard]] std::string MarkdownToHtml(std::string_view markdown);
