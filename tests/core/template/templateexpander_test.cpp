/*
 * Checks the order of calls on an expander and what each call leaves behind: a template is set,
 * the result is cleared, the template is expanded, and then text and attachments are read. The
 * expander can be reused for the next record with changed field values, or given a new template.
 * Other tests compare the two ways of getting the output, keep two expanders side by side, and
 * check that line formatting covers inserted text.
 */
#include <gtest/gtest.h>

#include "template/memoryfilesource.h"
#include "template/templateexpander.h"

namespace {

TEST(TemplateExpander, FollowsTheCallingProtocol)
{
    CMemoryFileSource files;
    files.SetFile("prices.txt", "P");
    FieldMap fields = {{"Name", "Ann"}};
    CTemplateExpander expander(files);

    // Expanding before any template is set is allowed and gives empty text and no attachments.
    expander.Expand();
    EXPECT_EQ(expander.GetResult(), "");
    EXPECT_TRUE(expander.GetAttachments().IsEmpty());

    const std::string body = "Hi <%FIELD_Name%><%ATTACH \"prices.txt\" DESCRIPTION \"Price list\" %>";
    expander.SetTemplate(body, 72, fields);
    expander.ClearResult();
    expander.Expand();
    EXPECT_EQ(expander.GetResult(), "Hi Ann");
    ASSERT_EQ(expander.GetAttachments().GetCount(), 1u);
    EXPECT_EQ(expander.GetAttachments()[0].description, "Price list");
    EXPECT_EQ(expander.GetAttachments()[0].path, "prices.txt");

    // The map is held by reference: the caller refills it for the next record.
    fields["Name"] = "Bob";
    // With the source emptied, the second expansion cannot open prices.txt. The tag then stays as
    // text, and the attachment found for the first record must not remain in the list.
    files.Clear();
    expander.ClearResult();
    EXPECT_EQ(expander.GetResult(), "");
    expander.Expand();
    EXPECT_EQ(expander.GetResult(), "Hi Bob<%ATTACH \"prices.txt\" DESCRIPTION \"Price list\" %>");
    EXPECT_TRUE(expander.GetAttachments().IsEmpty());

    // Setting a template drops the text of the previous one even without a call to ClearResult.
    expander.SetTemplate("x", 72, fields);
    EXPECT_EQ(expander.GetResult(), "");
}

// ExpandInto and a referenced template give what SetTemplate, Expand and GetResult give, with
// and without line formatting, and whatever the result buffer held before.
TEST(TemplateExpander, ExpandIntoAReferencedTemplateMatchesExpand)
{
    CMemoryFileSource files;
    // In the second template the inserted file makes a line of 7 + 61 = 68 characters, which width
    // 72 leaves whole and width 10 breaks. The same template thus takes both the formatted and the
    // unchanged path.
    files.SetFile("long.txt", std::string(30, 'x') + " " + std::string(30, 'y') + "\r\n");
    FieldMap fields = {{"Name", "Ann"}};
    const std::string templates[] = {
        "Hi <%FIELD_Name%>,\r\nshort lines\r\n<%ATTACH \"a.txt\" %>",
        "Hi <%FIELD_Name%> <%FILE long.txt %>and a line too long for the width\r\n",
        "",
    };
    for (const std::string& text : templates) {
        for (int width : {10, 72, 0}) {
            SCOPED_TRACE(::testing::Message() << width << " " << text);
            CTemplateExpander copying(files);
            copying.SetTemplate(text, width, fields);
            copying.Expand();
            CTemplateExpander referencing(files);
            // The text is an element of the array above, which outlives this expander. A temporary
            // string would not do for a template that is held by reference.
            referencing.UseTemplate(text, width, fields);
            // The buffer is deliberately not empty and is used again for the second name, so
            // ExpandInto has to replace its contents and not append to them.
            std::string result = "stale";
            for (const char* name : {"Ann", "Bob"}) {
                // Both expanders refer to this map, so one assignment changes the record for both.
                fields["Name"] = name;
                copying.ClearResult();
                copying.Expand();
                referencing.ExpandInto(result);
                EXPECT_EQ(result, copying.GetResult());
                EXPECT_EQ(referencing.GetResult(), "");
                EXPECT_EQ(referencing.GetAttachments().GetCount(), copying.GetAttachments().GetCount());
            }
        }
    }
}

TEST(TemplateExpander, AttachmentsStayWithTheirExpander)
{
    CMemoryFileSource files;
    files.SetFile("a.txt", "A");
    const FieldMap fields;
    CTemplateExpander subject(files);
    CTemplateExpander body(files);
    subject.SetTemplate("Offer<%ATTACH \"a.txt\" %>", 1000, fields);
    body.SetTemplate("Text", 72, fields);
    subject.Expand();
    body.Expand();
    EXPECT_EQ(subject.GetResult(), "Offer");
    EXPECT_EQ(subject.GetAttachments().GetCount(), 1u);
    EXPECT_TRUE(body.GetAttachments().IsEmpty());
}

TEST(TemplateExpander, FormatsInsertedTextAtTheGivenWidth)
{
    CMemoryFileSource files;
    files.SetFile("long.txt", "eeee ffff gggg");
    const FieldMap fields = {{"Long", "aaaa bbbb cccc"}};
    CTemplateExpander expander(files);

    expander.SetTemplate("<%FIELD_Long%>\r\n<%FILE long.txt %>", 10, fields);
    expander.Expand();
    // Breaking happens after insertion: each inserted text has 14 characters, more than the width
    // of 10, and is broken at its second blank.
    EXPECT_EQ(expander.GetResult(), "aaaa bbbb\ncccc\r\neeee ffff\ngggg");

    const std::string line(1500, 'x');
    expander.SetTemplate(line, 1000, fields);
    expander.Expand();
    // The line has no blank, so it is cut after 1000 characters, and the remaining 500 get an LF
    // although the template ends without one.
    EXPECT_EQ(expander.GetResult(), line.substr(0, 1000) + "\n" + line.substr(1000) + "\n");

    for (int width : {0, -1}) {
        expander.SetTemplate(line + " <%FIELD_Long%>", width, fields);
        expander.Expand();
        EXPECT_EQ(expander.GetResult(), line + " aaaa bbbb cccc");
    }
}

} // namespace
