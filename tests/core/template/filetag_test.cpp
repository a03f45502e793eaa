/*
 * Expands FILE tags against files held in memory. One character after the opening is skipped as a
 * separator, the path runs to the end mark, and blanks at its end are cut. The contents are
 * inserted up to the first NUL, turned into UTF-8 if needed, and not scanned for tags again.
 */
#include <gtest/gtest.h>

#include "expandhelper.h"

namespace {

struct TagCase {
    const char* rule;
    std::string templateText;
    std::string expected;
};

CMemoryFileSource MakeFiles()
{
    CMemoryFileSource files;
    files.SetFile("a.txt", "hello");
    files.SetFile(".txt", "dot");
    files.SetFile("nul.txt", std::string("ab\0cd", 5));
    // Without the length the string would be empty, and the row for it would be no different from
    // the one for empty.txt.
    files.SetFile("lead_nul.txt", std::string("\0cd", 3));
    files.SetFile("tag.txt", "<%FIELD_City%>");
    files.SetFile("empty.txt", "");
    // The path holds a lone Latin-1 byte and is matched as it stands, while the same kind of byte
    // in file contents is converted.
    files.SetFile("caf\xE9.txt", "accent");
    files.SetFile("latin1.txt", "Zo\xE9");
    files.SetFile("utf8.txt", "\u4F60\u597D \u00E9");
    return files;
}

TEST(FileTag, InsertsOrKeepsEveryForm)
{
    // In separator_is_any_character the x is skipped and the path is ".txt", which exists in the
    // source. In leading_blank_kept the first blank is the separator and the second stays in the
    // path, so no file matches.
    const TagCase cases[] = {
        {"canonical_trailing_blank_cut", "<%FILE a.txt %>", "hello"},
        {"no_blank_before_end", "<%FILE a.txt%>", "hello"},
        {"separator_is_any_character", "<%FILEx.txt%>", "dot"},
        {"trailing_blanks_of_all_kinds_cut", "<%FILE a.txt\t\r\n\v\f %>", "hello"},
        {"leading_blank_kept", "<%FILE  a.txt %>", "<%FILE  a.txt %>"},
        {"missing_file_stays_scan_goes_on", "<%FILE b.txt %><%FIELD_City%>", "<%FILE b.txt %>Rome"},
        {"content_ends_at_first_nul", "[<%FILE nul.txt %>]", "[ab]"},
        {"leading_nul_inserts_nothing", "[<%FILE lead_nul.txt %>]", "[]"},
        {"content_not_rescanned", "<%FILE tag.txt %>", "<%FIELD_City%>"},
        {"empty_file", "[<%FILE empty.txt %>]", "[]"},
        {"high_byte_path", "<%FILE caf\xE9.txt %>", "accent"},
        {"latin1_file_read_into_utf8", "<%FILE latin1.txt %>", "Zo\u00E9"},
        {"utf8_file_as_it_is", "<%FILE utf8.txt %>", "\u4F60\u597D \u00E9"},
        {"letter_case_of_opening", "<%file a.txt %>", "<%file a.txt %>"},
        {"no_end_mark_rest_copied", "<%FIELD_City%><%FILE a.txt", "Rome<%FILE a.txt"},
        // The separator swallows the "%", so the path runs to a later end mark.
        {"separator_eats_percent", "<%FILE%> <%FIELD_City%>", "<%FILE%> <%FIELD_City%>"},
        {"template_ends_at_separator", "<%FILE", "<%FILE"},
        {"empty_path_fails", "<%FILE %>", "<%FILE %>"},
    };
    CMemoryFileSource files = MakeFiles();
    const FieldMap fields = {{"City", "Rome"}};
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(ExpandUnformatted(c.templateText, fields, files).text, c.expected);
    }
}

} // namespace
