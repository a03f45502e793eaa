#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of one INI-style file held in memory: "[Section]" headers and "Key=Value" lines.
// Lookups match section and key names without regard to ASCII case and ignore blanks around
// names and values, as the profile routines of the original platform do. Changing a value
// rewrites only its own line (or adds one); every other line, comment and blank line stays
// byte for byte. Lines starting with ';' or '#' are comments. A value that, after trimming, begins
// and ends with a double quote is read without that one pair of quotes.
class CIniText {
public:
    CIniText() = default;
    // Takes the file's bytes as they are; LF and CR LF line ends are both understood.
    explicit CIniText(std::string_view bytes);

    // The value of the first matching key in the first matching section, or nothing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Sets the key to `value`, written as "key=value" with the names exactly as given; a value
    // with a leading or trailing blank or TAB, or that begins and ends with a double quote, is
    // written inside one more pair of double quotes so that Get returns it unchanged. Replaces
    // the first matching line, else adds the line at the end of the section, else adds the
    // section at the end of the text. Returns false (and changes nothing) when the section
    // holds ']' or a line break, the key is empty or holds '=' or a line break, or the value
    // holds a line break: such text would change other keys of the file.
    [[nodiscard]] bool Set(std::string_view section, std::string_view key, std::string_view value);

    // True when a section of that name exists.
    bool HasSection(std::string_view section) const;

    // The file's bytes. New lines use the line end of the text's first line (LF for a new file).
    std::string Text() const;

private:
    struct Line {
        std::string content;  // without the line end
        std::string ending;   // "\n", "\r\n" or "" for a last line without one
    };
    // Index of the header line of the first matching section, or -1.
    long FindSection(std::string_view section) const;
    std::string NewLineEnding() const;

    std::vector<Line> m_lines;
};
