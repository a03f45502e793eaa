/*
 * Checks which inserted text goes through the value escaper. Values put in by a FIELD tag or by
 * the FIELD form of an IF tag do, while constant text, file contents and tags left in place do
 * not. The escaper used here adds brackets, so the output shows where it ran.
 */
#include <gtest/gtest.h>

#include "template/memoryfilesource.h"
#include "template/templateexpander.h"

namespace {

void Bracketed(std::string_view value, std::string& output)
{
    output += '[';
    output.append(value);
    output += ']';
}

TEST(ValueEscaper, WrapsInsertedFieldValuesButNotConditionsTextOrFiles)
{
    struct Case {
        const char* rule;
        const char* templateText;
        const char* expected;
    };
    // The condition must see the raw value: if Name were bracketed before the comparison, it would
    // not equal the constant and the tag would vanish.
    const Case cases[] = {
        {"field_tag", "Hi <%FIELD_Name%>!", "Hi [<b>&]!"},
        {"empty_value", "<%FIELD_Empty%>.", "[]."},
        {"conditional_field_compares_the_raw_value", "<%IF Name = \"<b>&\" FIELD \"City\" %>", "[St. Louis]"},
        {"conditional_text_as_written", "<%IF Name = \"<b>&\" TEXT \"<i>\" %>", "<i>"},
        {"file_contents_as_written", "<%FILE note.txt %>", "*note*"},
        {"undefined_field_stays", "<%FIELD_Nope%>", "<%FIELD_Nope%>"},
    };
    CMemoryFileSource files;
    files.SetFile("note.txt", "*note*");
    const FieldMap fields = {{"Name", "<b>&"}, {"City", "St. Louis"}, {"Empty", ""}};
    CTemplateExpander expander(files);
    // Set once before the loop, the escaper has to stay in force through every later SetTemplate.
    expander.SetValueEscaper(Bracketed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        expander.SetTemplate(c.templateText, 0, fields);
        expander.Expand();
        EXPECT_EQ(expander.GetResult(), c.expected);
    }
    // A null escaper restores plain insertion.
    expander.SetValueEscaper(nullptr);
    expander.SetTemplate("<%FIELD_Name%>", 0, fields);
    expander.Expand();
    EXPECT_EQ(expander.GetResult(), "<b>&");
}

}  // namespace
