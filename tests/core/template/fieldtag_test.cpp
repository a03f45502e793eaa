/*
 * Expands FIELD tags from a table and compares the whole output, so that text around a tag is
 * checked along with the tag. A name is everything between the opening and the next end mark and
 * must match a key byte for byte. When it does not, the tag is copied as written and later tags
 * are still expanded.
 */
#include <gtest/gtest.h>

#include "expandhelper.h"

namespace {

struct TagCase {
    const char* rule;
    std::string templateText;
    std::string expected;
};

// The literal is split after the byte 0xDF because a hex escape takes in every hex digit that
// follows, and the letter e is one.
const FieldMap kFields = {
    {"First Name", "Ann"}, {"City", "Rome"}, {"Empty", ""},
    {"Quoted", "<%FIELD_City%>"}, {"Stra\xDF" "e", "Via Roma"},
};

TEST(FieldTag, ResolvesOrKeepsEveryForm)
{
    // In name_runs_to_first_end_mark the name starts at the first City and takes in the second
    // opening, so it matches no key and the whole text stays. With two percent signs before the
    // end, the first one belongs to the name, which becomes "City%".
    const TagCase cases[] = {
        {"defined_name", "Dear <%FIELD_First Name%>,", "Dear Ann,"},
        {"blank_before_end_belongs_to_name", "<%FIELD_First Name %>", "<%FIELD_First Name %>"},
        {"empty_value", "[<%FIELD_Empty%>]", "[]"},
        {"undefined_stays_and_scan_goes_on", "<%FIELD_Nope%> <%FIELD_City%>", "<%FIELD_Nope%> Rome"},
        {"letter_case_of_opening", "<%field_City%> <%Field_City%>", "<%field_City%> <%Field_City%>"},
        {"name_runs_to_first_end_mark", "<%FIELD_City <%FIELD_City%>", "<%FIELD_City <%FIELD_City%>"},
        {"percent_before_end_mark_in_name", "<%FIELD_City%%>", "<%FIELD_City%%>"},
        {"empty_name_undefined", "<%FIELD_%>", "<%FIELD_%>"},
        {"name_spanning_lines_undefined", "<%FIELD_First\r\nName%>", "<%FIELD_First\r\nName%>"},
        {"value_not_rescanned", "<%FIELD_Quoted%>", "<%FIELD_City%>"},
        {"high_bytes_matched_exactly", "<%FIELD_Stra\xDF" "e%>|<%FIELD_STRA\xDF" "E%>", "Via Roma|<%FIELD_STRA\xDF" "E%>"},
        {"lt_before_tag", "<<%FIELD_City%>", "<Rome"},
        {"adjacent_tags", "<%FIELD_City%><%FIELD_City%>", "RomeRome"},
        {"no_end_mark_rest_copied", "<%FIELD_City%> and <%FIELD_City", "Rome and <%FIELD_City"},
        {"template_ends_after_opening", "x<%FIELD_", "x<%FIELD_"},
        {"lone_lt_and_lt_percent", "a < b <% c <%", "a < b <% c <%"},
        {"empty_template", "", ""},
    };
    CMemoryFileSource files;
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const ExpandOutcome outcome = ExpandUnformatted(c.templateText, kFields, files);
        EXPECT_EQ(outcome.text, c.expected);
        EXPECT_TRUE(outcome.attachments.empty());
    }
}

} // namespace
