/*
 * Checks two text functions against tables of inputs and exact outputs: one puts a backslash
 * before ASCII punctuation, the other turns Markdown into HTML. The trace with the row's name
 * tells which row of a table failed. The tables meet in the text \<b\>\&, which the first function
 * must produce from <b>& and the second must show as plain characters, not as a tag.
 */
#include "transport/markdownhtml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* rule;
    const char* in;
    const char* out;
};

TEST(AppendMarkdownLiteral, EscapesEveryAsciiPunctuationCharacterOnly) {
    const Case kCases[] = {
        {"plain", "Ann Lee 42", "Ann Lee 42"},
        {"html_and_entity", "<b>&", "\\<b\\>\\&"},
        {"emphasis_and_links", "*x* [a](b) `c`", "\\*x\\* \\[a\\]\\(b\\) \\`c\\`"},
        {"all_punctuation", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
         "\\!\\\"\\#\\$\\%\\&\\'\\(\\)\\*\\+\\,\\-\\.\\/\\:\\;\\<\\=\\>\\?\\@\\[\\\\\\]\\^\\_\\`\\{\\|\\}\\~"},
        {"utf8_untouched", "B\xc3\xa4" "cker", "B\xc3\xa4" "cker"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rule);
        // The text already in the string must survive, which proves that the function appends and
        // does not assign.
        std::string out = "kept:";
        AppendMarkdownLiteral(c.in, out);
        EXPECT_EQ(out, std::string("kept:") + c.out);
    }
}

TEST(MarkdownToHtml, RendersCommonMarkSafely) {
    const Case kCases[] = {
        {"empty", "", ""},
        {"paragraph_and_strong", "Dear **Ann**,\r\nthanks.", "<p>Dear <strong>Ann</strong>,\nthanks.</p>\n"},
        {"list", "- a\n- b\n", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
        {"escaped_value_shows_as_text", "\\<b\\>\\&", "<p>&lt;b&gt;&amp;</p>\n"},
        {"raw_html_left_out", "<script>x</script>\n", "<!-- raw HTML omitted -->\n"},
        {"javascript_link_dropped", "[a](javascript:alert(1))", "<p><a href=\"\">a</a></p>\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(MarkdownToHtml(c.in), c.out);
    }
}

}  // namespace
