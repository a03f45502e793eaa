/*
 * Pins how CIniText finds, replaces and inserts keys in ini text held in memory, without touching
 * a file. Get yields nullopt for a key that is not there. Edits go through Set and are judged by
 * comparing the whole of Text(), so a change to an unrelated line fails as well. What Set writes
 * has to mirror what Get strips, or values would not read back.
 */
#include "settings/initext.h"

#include <gtest/gtest.h>

namespace {

const char* const kFile =
    "; Quillery options\n"
    "[Send Options]\n"
    "Retry Count=5\n"
    "  sleep time =  12  \n"
    "\n"
    "[Custom]\n"
    "IsToolTipsActive=0\n";

TEST(IniText, LookupIgnoresCaseAndBlanksAroundNamesAndValues) {
    const CIniText text(kFile);
    EXPECT_EQ(text.Get("send options", "RETRY COUNT"), "5");
    EXPECT_EQ(text.Get("Send Options", "Sleep Time"), "12");
    EXPECT_EQ(text.Get("Custom", "IsToolTipsActive"), "0");
    EXPECT_EQ(text.Get("Custom", "Retry Count"), std::nullopt);
    EXPECT_EQ(text.Get("Formatting", "CharsPerLine"), std::nullopt);
}

TEST(IniText, CommentsAndTextBeforeTheFirstSectionAreNoKeys) {
    const CIniText text("stray=1\n[S]\n;k=2\n#k=3\nk=4\n");
    EXPECT_EQ(text.Get("S", "k"), "4");
    EXPECT_EQ(text.Get("S", ";k"), std::nullopt);
}

TEST(IniText, FirstMatchingSectionAndKeyWin) {
    const CIniText text("[A]\nk=first\nK=second\n[a]\nk=third\n");
    // Three lines match A and k once case is ignored: k, K and the k under [a]. The first one
    // decides.
    EXPECT_EQ(text.Get("A", "k"), "first");
}

TEST(IniText, SetReplacesOnlyItsOwnLineAndWritesTheNameAsGiven) {
    CIniText text(kFile);
    // The whole line is rewritten: the indent, the blanks around the value and the old spelling
    // go.
    ASSERT_TRUE(text.Set("Send Options", "Sleep Time", "20"));
    EXPECT_EQ(text.Text(),
              "; Quillery options\n"
              "[Send Options]\n"
              "Retry Count=5\n"
              "Sleep Time=20\n"
              "\n"
              "[Custom]\n"
              "IsToolTipsActive=0\n");
}

TEST(IniText, NewKeyGoesAfterTheLastKeyOfItsSection) {
    CIniText text(kFile);
    // The section is found by its lower-case name and its header stays as it was. The new line
    // goes before the blank line that sets off [Custom].
    ASSERT_TRUE(text.Set("send options", "Exception Dialog Default", "1"));
    EXPECT_EQ(text.Text(),
              "; Quillery options\n"
              "[Send Options]\n"
              "Retry Count=5\n"
              "  sleep time =  12  \n"
              "Exception Dialog Default=1\n"
              "\n"
              "[Custom]\n"
              "IsToolTipsActive=0\n");
}

TEST(IniText, NewSectionGoesAtTheEnd) {
    CIniText empty;
    ASSERT_TRUE(empty.Set("Send Options", "Retry Count", "3"));
    EXPECT_EQ(empty.Text(), "[Send Options]\nRetry Count=3\n");

    // The last line has no line end, so one must be added first, or the header would join it as
    // k=1[B].
    CIniText unterminated("[A]\nk=1");
    ASSERT_TRUE(unterminated.Set("B", "j", ""));
    EXPECT_EQ(unterminated.Text(), "[A]\nk=1\n[B]\nj=\n");
}

TEST(IniText, CrLfFilesKeepTheirLineEnds) {
    CIniText text("[A]\r\nk=1\r\n");
    // The carriage return belongs to the line end, not to the value.
    EXPECT_EQ(text.Get("A", "k"), "1");
    ASSERT_TRUE(text.Set("A", "j", "2"));
    ASSERT_TRUE(text.Set("B", "x", "3"));
    EXPECT_EQ(text.Text(), "[A]\r\nk=1\r\nj=2\r\n[B]\r\nx=3\r\n");
}

TEST(IniText, RefusesNamesAndValuesThatWouldChangeOtherLines) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
    };
    // Written as they are, these would break the line or read back as something else: key k=v with
    // value x gives k=v=x, which reads as key k with value v=x.
    const Case kRefused[] = {
        {"value_with_line_feed", "A", "k", "x\n[Custom]\nIsToolTipsActive=0"},
        {"value_with_carriage_return", "A", "k", "x\r"},
        {"key_with_equals", "A", "k=v", "x"},
        {"empty_key", "A", "  ", "x"},
        {"key_like_a_header", "A", "[B]", "x"},
        {"key_like_a_comment", "A", ";k", "x"},
        {"section_with_bracket", "A]x", "k", "x"},
        {"section_with_line_feed", "A\nk=1", "k", "x"},
    };
    for (const Case& c : kRefused) {
        SCOPED_TRACE(c.name);
        CIniText text("[A]\nk=1\n");
        EXPECT_FALSE(text.Set(c.section, c.key, c.value));
        EXPECT_EQ(text.Text(), "[A]\nk=1\n");
    }
}

// Blanks around a value and a pair of surrounding quotes would be lost to trimming and quote
// stripping on reading, so such values are written inside quotes; plain values are not.
TEST(IniText, ValuesReadBackAsWritten) {
    struct Case {
        const char* name;
        const char* value;
        const char* line;
    };
    const Case kValues[] = {
        {"tab", "\t", "FieldSeparator=\"\t\""},
        {"blank", " ", "FieldSeparator=\" \""},
        {"blanks_around_text", " a b ", "FieldSeparator=\" a b \""},
        {"quoted", "\"x\"", "FieldSeparator=\"\"x\"\""},
        {"lone_quote", "\"", "FieldSeparator=\""},
        {"quote_at_one_end", "\"x", "FieldSeparator=\"x"},
        {"inner_blank", "a b", "FieldSeparator=a b"},
        {"empty", "", "FieldSeparator="},
    };
    for (const Case& c : kValues) {
        SCOPED_TRACE(c.name);
        CIniText text;
        ASSERT_TRUE(text.Set("CSV", "FieldSeparator", c.value));
        EXPECT_EQ(text.Text(), std::string("[CSV]\n") + c.line + "\n");
        // Parsing the written text anew checks the stored form itself.
        EXPECT_EQ(CIniText(text.Text()).Get("CSV", "FieldSeparator"), c.value);
    }
}

TEST(IniText, OnePairOfQuotesIsStrippedAfterTrimming) {
    // Blanks outside the quotes go first, then one pair of quotes: a keeps its inner blanks, c
    // keeps its inner pair, and d, which has no closing quote, keeps the opening one.
    const CIniText text("[S]\na =  \" x \"  \nb=\"\"\nc=\"\"y\"\"\nd=\"open\n");
    EXPECT_EQ(text.Get("S", "a"), " x ");
    EXPECT_EQ(text.Get("S", "b"), "");
    EXPECT_EQ(text.Get("S", "c"), "\"y\"");
    EXPECT_EQ(text.Get("S", "d"), "\"open");
}

}  // namespace
