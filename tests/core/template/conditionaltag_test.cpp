/*
 * Expands IF tags from a table of templates, then checks the comparison operators with tags put
 * together from parts. In the first table an expected text equal to the template means that the
 * tag could not be completed and stays as written, while an empty one means that the tag was
 * consumed and its condition did not hold. Rows of a test share one file source and each row gets
 * its own expansion, with line formatting off so that the output shows the tag's effect alone.
 */
#include <gtest/gtest.h>

#include "expandhelper.h"

namespace {

// One row of the table. The rule is put into the failure trace, so it should stay unique within
// the table to point at a single row.
struct TagCase {
    const char* rule;
    std::string templateText;
    std::string expected;
};

// Empty is defined with an empty value, which is a different case from Nope, a name used in the
// rows and missing here: the first compares equal to an empty constant, the second leaves its tag
// in place.
const FieldMap kFields = {
    {"Age", "4"}, {"Name", "Ann"}, {"City", "Rome"}, {"Empty", ""}, {"First Name", "Bo"}, {"_x", "u"},
};

CMemoryFileSource MakeFiles()
{
    CMemoryFileSource files;
    files.SetFile("a.txt", "hello");
    // The length is passed because a string built from the literal alone would end at the NUL and
    // hold just "ab", and file_cut_at_nul would then pass without any cut being made.
    files.SetFile("nul.txt", std::string("ab\0cd", 5));
    return files;
}

TEST(ConditionalTag, InsertsOrKeepsEveryForm)
{
    // Comparison is by text, so Age with the value "4" is greater than "30", as the character 4
    // sorts after 3. A FIELD or FILE argument that cannot be resolved keeps the tag even if the
    // condition is false, so a false condition must not skip the lookup. An unknown operator
    // behaves differently from an unknown kind: the first consumes the tag and gives nothing, the
    // second leaves the tag as text.
    const TagCase cases[] = {
        {"text_true_canonical", "<%IF Age > \"30\" TEXT \"old\" %>", "old"},
        {"text_false_vanishes", "[<%IF Age < \"30\" TEXT \"old\" %>]", "[]"},
        {"text_argument_not_expanded", "<%IF Age = \"4\" TEXT \"<%FIELD_City%>\" %>", "<%FIELD_City%>"},
        {"empty_value_equals_empty_constant", "<%IF Empty = \"\" TEXT \"none\" %>", "none"},
        {"no_blank_after_opening", "<%IFAge = \"4\" TEXT \"y\" %>", "y"},
        {"underscore_starts_name", "<%IF _x = \"u\" TEXT \"y\" %>", "y"},
        {"spans_lines", "<%IF Age\r\n>\r\n\"30\"\r\nTEXT\r\n\"old\"\r\n%>", "old"},
        {"no_blanks_around_operator_text", "<%IF Age>\"30\" TEXT \"old\" %>", ""},
        // The quote is an operator character: the operator reads `="` and is unknown.
        {"quote_glued_to_operator", "<%IF Name =\"Ann\" TEXT \"yes\" %>", ""},
        {"undefined_field_stays", "<%IF Nope = \"x\" TEXT \"y\" %>", "<%IF Nope = \"x\" TEXT \"y\" %>"},
        {"empty_name_undefined", "<%IF = \"x\" TEXT \"y\" %>", "<%IF = \"x\" TEXT \"y\" %>"},
        // The character after the name is copied unseen, even the "<" of a following tag.
        {"undefined_field_swallows_next_lt", "<%IF Nope<%FIELD_City%>", "<%IF Nope<%FIELD_City%>"},
        {"undefined_field_then_tag_later", "<%IF Nope <%FIELD_City%>", "<%IF Nope Rome"},
        {"field_true", "<%IF Age = \"4\" FIELD \"City\" %>", "Rome"},
        {"field_false", "[<%IF Age = \"5\" FIELD \"City\" %>]", "[]"},
        {"field_argument_with_blank", "<%IF Age = \"4\" FIELD \"First Name\" %>", "Bo"},
        {"field_argument_undefined_even_if_false", "<%IF Age = \"5\" FIELD \"Nope\" %>", "<%IF Age = \"5\" FIELD \"Nope\" %>"},
        {"field_no_end_mark", "<%IF Age = \"4\" FIELD \"City\" x", "<%IF Age = \"4\" FIELD \"City\" x"},
        {"file_true", "<%IF Age = \"4\" FILE \"a.txt\" %>", "hello"},
        {"file_false", "[<%IF Age = \"5\" FILE \"a.txt\" %>]", "[]"},
        {"file_cut_at_nul", "<%IF Age = \"4\" FILE \"nul.txt\" %>", "ab"},
        {"file_trailing_blank_cut", "<%IF Age = \"4\" FILE \"a.txt \" %>", "hello"},
        {"file_missing_even_if_false", "<%IF Age = \"5\" FILE \"b.txt\" %>", "<%IF Age = \"5\" FILE \"b.txt\" %>"},
        {"file_no_end_mark", "<%IF Age = \"4\" FILE \"a.txt\" x", "<%IF Age = \"4\" FILE \"a.txt\" x"},
        {"unknown_kind_stays", "<%IF Age = \"4\" WORD \"x\" %>", "<%IF Age = \"4\" WORD \"x\" %>"},
        {"kind_letter_case", "<%IF Age = \"4\" text \"x\" %>", "<%IF Age = \"4\" text \"x\" %>"},
        {"text_no_end_mark_scan_goes_on", "<%IF Age = \"4\" TEXT \"x\" Z<%FIELD_City%>", "<%IF Age = \"4\" TEXT \"x\" ZRome"},
        // Copying through the first non-blank after the argument takes a following "<" along.
        {"text_no_end_mark_swallows_next_lt", "<%IF Age = \"4\" TEXT \"x\" <%FIELD_City%>", "<%IF Age = \"4\" TEXT \"x\" <%FIELD_City%>"},
        {"opening_letter_case", "<%If Name = \"Ann\" TEXT \"y\" %>", "<%If Name = \"Ann\" TEXT \"y\" %>"},
        {"ends_after_name", "Dear <%IF Name", "Dear <%IF Name"},
        {"ends_after_opening", "Dear <%IF", "Dear <%IF"},
        {"ends_in_constant", "<%IF Age = \"4", "<%IF Age = \"4"},
        {"ends_in_argument", "<%IF Age = \"4\" TEXT \"x", "<%IF Age = \"4\" TEXT \"x"},
        {"ends_after_argument", "<%IF Age = \"4\" TEXT \"x\" %", "<%IF Age = \"4\" TEXT \"x\" %"},
    };
    CMemoryFileSource files = MakeFiles();
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const ExpandOutcome outcome = ExpandUnformatted(c.templateText, kFields, files);
        EXPECT_EQ(outcome.text, c.expected);
        // No row contains an ATTACH tag, so an IF tag that inserts a file must not record it as an
        // attachment.
        EXPECT_TRUE(outcome.attachments.empty());
    }
}

// The field value is the left operand and the constant the right one. An operator that is not
// known has holds set to false, whatever the operands are.
struct ComparisonCase {
    const char* rule;
    std::string value;
    const char* op;
    std::string constant;
    bool holds;
};

TEST(ConditionalTag, ComparesUnsignedBytesAsText)
{
    // The high byte rows fail if bytes are compared as signed char: 0xE9 is 233 and sorts after z,
    // which is 122, but as a signed value it would be -23 and sort before it.
    const ComparisonCase cases[] = {
        {"equal", "Ann", "=", "Ann", true},
        {"equal_differs", "Ann", "=", "Ann ", false},
        {"not_equal", "Ann", "!=", "Bob", true},
        {"not_equal_same", "Ann", "!=", "Ann", false},
        {"less", "Ann", "<", "Bob", true},
        {"less_same", "Ann", "<", "Ann", false},
        {"greater", "Bob", ">", "Ann", true},
        {"less_equal_same", "Ann", "<=", "Ann", true},
        {"less_equal_after", "Bob", "<=", "Ann", false},
        {"greater_equal_same", "Ann", ">=", "Ann", true},
        {"greater_equal_before", "Ann", ">=", "Bob", false},
        {"proper_prefix_first", "Ann", "<", "Anna", true},
        {"numbers_as_text", "10", "<", "9", true},
        {"leading_zero_differs", "010", "!=", "10", true},
        {"case_sensitive", "a", ">", "B", true},
        {"high_byte_after_ascii", "\xE9", ">", "z", true},
        {"high_byte_order", "\x80", "<", "\xFF", true},
        {"empty_before_anything", "", "<", "\x01", true},
        {"unknown_operator_double_equal", "Ann", "==", "Ann", false},
        {"unknown_operator_arrow", "Bob", "=>", "Ann", false},
        {"unknown_operator_not_equal_alt", "Ann", "<>", "Bob", false},
    };
    CMemoryFileSource files;
    for (const ComparisonCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const FieldMap fields = {{"F", c.value}};
        // The blanks around the operator are needed, since a quote that touches it would be read
        // as part of it. For numbers_as_text the tag compares F, holding "10", with "9" by the
        // operator <, and gives T because 1 sorts before 9.
        const std::string text = std::string("<%IF F ") + c.op + " \"" + c.constant + "\" TEXT \"T\" %>";
        EXPECT_EQ(ExpandUnformatted(text, fields, files).text, c.holds ? "T" : "");
    }
}

} // namespace
