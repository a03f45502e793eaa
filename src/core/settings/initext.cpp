/*
 * Splits INI text into lines that each keep their own line end, looks names up by scanning those
 * lines, and joins them again on output. The line vector is the only state and there is no index
 * beside it, so an edit has nothing else to keep in step. Reading and changing a key share the
 * same header and key parsing, so a change replaces the very line a read would have used. The
 * parsing helpers hand out views into the line text, which must not be used after that line is
 * changed or moved.
 */
#include "settings/initext.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Profile names are matched without regard to case; only ASCII letters fold, as bytes of other
// code pages have no agreed case here.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

bool IsComment(std::string_view trimmed) {
    return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

// The section name of a header line, or false when the line is no header.
bool HeaderName(std::string_view line, std::string_view& name) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() != '[') return false;
    const std::size_t close = trimmed.find(']');
    if (close == std::string_view::npos) return false;
    // The first ']' closes the name and text after it is ignored: "[ Mail ] x" gives "Mail". As
    // '[' is at index 0, close is at least 1 and the length cannot wrap; "[]" gives an empty name.
    name = Trim(trimmed.substr(1, close - 1));
    return true;
}

// Key and value of a "key=value" line, or false for comments and other lines.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || IsComment(trimmed)) return false;
    // Only the first '=' splits, so "a=b=c" has key "a" and value "b=c".
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) return false;
    key = Trim(trimmed.substr(0, equals));
    value = Trim(trimmed.substr(equals + 1));
    return true;
}

// The size test keeps a lone quote, which is both front and back, from counting as a pair; Get
// subtracts 2 from the size.
bool IsQuoted(std::string_view text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

// Trimming would lose the blanks around such a value, and reading strips one pair of quotes, so
// both kinds are written inside quotes to read back as they were.
std::string QuoteIfNeeded(std::string_view value) {
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value)))
        return "\"" + std::string(value) + "\"";
    return std::string(value);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

CIniText::CIniText(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        Line line;
        if (newline == std::string_view::npos) {
            line.content.assign(bytes);
            bytes = {};
        } else {
            line.content.assign(bytes.substr(0, newline));
            line.ending = "\n";
            bytes.remove_prefix(newline + 1);
        }
        // A CR belongs to the line end only directly before an LF; one at the very end of the text
        // stays content.
        if (!line.ending.empty() && !line.content.empty() && line.content.back() == '\r') {
            line.content.pop_back();
            line.ending = "\r\n";
        }
        m_lines.push_back(std::move(line));
    }
}

long CIniText::FindSection(std::string_view section) const {
    std::string_view name;
    // The first match wins, so keys under a later header of the same name are not reached.
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (HeaderName(m_lines[i].content, name) && SameName(name, Trim(section))) return static_cast<long>(i);
    return -1;
}

bool CIniText::HasSection(std::string_view section) const { return FindSection(section) >= 0; }

std::optional<std::string> CIniText::Get(std::string_view section, std::string_view key) const {
    const long header = FindSection(section);
    if (header < 0) return std::nullopt;
    std::string_view name, lineKey, value;
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < m_lines.size(); ++i) {
        // The next header ends the section, whatever its name.
        if (HeaderName(m_lines[i].content, name)) break;
        if (KeyLine(m_lines[i].content, lineKey, value) && SameName(lineKey, Trim(key))) {
            if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::string CIniText::NewLineEnding() const {
    if (!m_lines.empty() && !m_lines.front().ending.empty()) return m_lines.front().ending;
    return "\n";
}

bool CIniText::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (section.find(']') != std::string_view::npos || HasLineBreak(section)) return false;
    const std::string_view trimmedKey = Trim(key);
    // Such keys would read back as something else: "a=b" splits early, ";a" is a comment, and "[a"
    // with value "b]" makes the header "[a=b]".
    if (trimmedKey.empty() || key.find('=') != std::string_view::npos || HasLineBreak(key) ||
        trimmedKey.front() == '[' || IsComment(trimmedKey))
        return false;
    if (HasLineBreak(value)) return false;

    const std::string ending = NewLineEnding();
    std::string content = std::string(key) + "=" + QuoteIfNeeded(value);
    const long header = FindSection(section);
    if (header < 0) {
        // Without a line end here the new header would be glued to the last line, as in
        // "a=1[New]".
        if (!m_lines.empty() && m_lines.back().ending.empty()) m_lines.back().ending = ending;
        m_lines.push_back({"[" + std::string(section) + "]", ending});
        m_lines.push_back({std::move(content), ending});
        return true;
    }

    // Starting at the header puts the first key of an empty section directly below it.
    std::size_t insertAfter = static_cast<std::size_t>(header);
    std::string_view name, lineKey, lineValue;
    for (std::size_t i = insertAfter + 1; i < m_lines.size(); ++i) {
        if (HeaderName(m_lines[i].content, name)) break;
        if (KeyLine(m_lines[i].content, lineKey, lineValue)) {
            if (SameName(lineKey, trimmedKey)) {
                // Only the content is replaced; the line keeps its own ending, even an empty one.
                m_lines[i].content = std::move(content);
                return true;
            }
            insertAfter = i;
        }
    }
    // A new key goes after the section's last key, ahead of any blank lines that part sections.
    if (m_lines[insertAfter].ending.empty()) m_lines[insertAfter].ending = ending;
    m_lines.insert(m_lines.begin() + static_cast<long>(insertAfter) + 1, Line{std::move(content), ending});
    return true;
}

// Input bytes all land in a content or an ending, so unedited text comes back identical;
// CSettingsStore::Update relies on this to skip needless rewrites.
std::string CIniText::Text() const {
    std::string text;
    for (const Line& line : m_lines) {
        text += line.content;
        text += line.ending;
    }
    return text;
}
