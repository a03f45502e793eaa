/*
 * Checks how CTemplateExpander turns a template, a field map and a CMemoryFileSource into a text
 * and a list of attachments. The plain route is SetTemplate, Expand and GetResult, with
 * ClearResult before the next record; the other is UseTemplate with ExpandInto, which fills the
 * caller's string and leaves GetResult empty. Field values and files are looked up anew for each
 * expansion, so the tests change them between calls without setting the template again. Two of the
 * tests hold the second route to the output of the first.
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

    expander.Expand();
    EXPECT_EQ(expander.GetResult(), "");
    EXPECT_TRUE(expander.GetAttachments().IsEmpty());

    // An ATTACH tag whose file exists leaves no trace in the text: it becomes an attachment, and
    // only "Hi Ann" remains.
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
    // With prices.txt gone the same ATTACH tag cannot be resolved: it stays in the text word for
    // word, and the attachment found for the first record must not linger in the list.
    files.Clear();
    expander.ClearResult();
    EXPECT_EQ(expander.GetResult(), "");
    expander.Expand();
    EXPECT_EQ(expander.GetResult(), "Hi Bob<%ATTACH \"prices.txt\" DESCRIPTION \"Price list\" %>");
    EXPECT_TRUE(expander.GetAttachments().IsEmpty());

    // Setting a template drops the text made from the one before, here without a ClearResult in
    // between.
    expander.SetTemplate("x", 72, fields);
    EXPECT_EQ(expander.GetResult(), "");
}

// ExpandInto and a referenced template give what SetTemplate, Expand and GetResult give, with
// and without line formatting, and whatever the result buffer held before.
TEST(TemplateExpander, ExpandIntoAReferencedTemplateMatchesExpand)
{
    CMemoryFileSource files;
    files.SetFile("long.txt", std::string(30, 'x') + " " + std::string(30, 'y') + "\r\n");
    FieldMap fields = {{"Name", "Ann"}};
    // The file a.txt is never added to the source, so the first template covers a missing
    // attachment. The second puts a file of 61 characters plus its line end in the middle of a
    // line, and the third is empty.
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
            // UseTemplate refers to the caller's text, so the string must outlive the expander;
            // here it is an element of the array, which does.
            referencing.UseTemplate(text, width, fields);
            // The old content must vanish: ExpandInto replaces what the buffer holds and does not
            // append to it. From the second name on, the buffer holds the previous record's text
            // instead.
            std::string result = "stale";
            for (const char* name : {"Ann", "Bob"}) {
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
    // Only the subject has an ATTACH tag. Both expanders share one file source, yet the attachment
    // must show up in the list of the expander that met the tag.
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

    // At width 10, "aaaa bbbb" takes 9 columns and " cccc" would make 14, so the space before cccc
    // becomes a bare \n. The template's own \r\n stays as it is, and text from a file wraps just
    // like a field value.
    expander.SetTemplate("<%FIELD_Long%>\r\n<%FILE long.txt %>", 10, fields);
    expander.Expand();
    EXPECT_EQ(expander.GetResult(), "aaaa bbbb\ncccc\r\neeee ffff\ngggg");

    const std::string line(1500, 'x');
    // A word without spaces is cut at the width: 1000 characters, \n, then the other 500, which
    // are also followed by \n.
    expander.SetTemplate(line, 1000, fields);
    expander.Expand();
    EXPECT_EQ(expander.GetResult(), line.substr(0, 1000) + "\n" + line.substr(1000) + "\n");

    // A width of zero or less turns formatting off, so even 1500 characters in a row stay on one
    // line. The template passed here is a temporary that is gone before Expand runs, which works
    // because SetTemplate keeps its own copy.
    for (int width : {0, -1}) {
        expander.SetTemplate(line + " <%FIELD_Long%>", width, fields);
        expander.Expand();
        EXPECT_EQ(expander.GetResult(), line + " aaaa bbbb cccc");
    }
}

} // namespace

namespace {

// With fixed field keys the expander scans a template once and replays that scan for the next
// records: what it gives must be what a fresh expander gives, record after record, for every
// kind of template (one with a file, an attachment or a condition is scanned each time).
TEST(TemplateExpander, FixedKeysGiveWhatAFreshScanGives)
{
    // Besides plain fields, these hold an unknown field, tags with stray spaces or other letter
    // case, a tag that never ends and one inside extra angle brackets. Their exact output isn't
    // spelled out; the replay only has to match a fresh scan.
    const char* const templates[] = {
        "Dear <%FIELD_Name%>, from <%FIELD_City%>.\r\n<%FIELD_Name%>",
        "<%FIELD_Name%><%FIELD_Name%> a < b <%FIELD_Nope%> <% FIELD_Name%> <%Field_Name%>",
        "tag without end <%FIELD_Name",
        "<%FIELD_%> <%FIELD_Name %> <<%FIELD_City%>>",
        "<%FILE note.txt %> and <%FIELD_Name%>",
        "<%IF Name = \"Ann\" TEXT \"hello\" %> <%FIELD_City%>",
        "<%ATTACH \"note.txt\" %><%FIELD_Name%>",
        "<%ATTACH FIELD Files %><%FIELD_Name%>",
        "",
        "no tags at all, a long line that the formatter breaks at the given width of twenty",
    };
    // All records have the same three keys, as FieldKeys::Fixed needs. The values include empty
    // ones, one that itself looks like a tag, and an attachment name with no file behind it.
    const std::vector<FieldMap> records = {
        {{"Name", "Ann"}, {"City", "Rome"}, {"Files", "note.txt"}},
        {{"Name", ""}, {"City", "<%FIELD_Name%>"}, {"Files", ""}},
        {{"Name", "Bob the builder with a long name"}, {"City", "Zo\xC3\xAB"}, {"Files", "gone.txt"}},
    };
    CMemoryFileSource files;
    files.SetFile("note.txt", "a note");
    for (const char* text : templates) {
        SCOPED_TRACE(text);
        const std::string body = text;
        FieldMap fields = records[0];
        CTemplateExpander fixed(files);
        fixed.UseTemplate(body, 20, fields, CTemplateExpander::FieldKeys::Fixed);
        // The second round brings the first record back after the last, so leftovers of longer
        // values or of a missing file would show.
        for (int round = 0; round < 2; ++round) {
            for (const FieldMap& record : records) {
                // Assigns to keys that are already there, so values change while the set of keys
                // stays as it was when UseTemplate ran.
                for (const auto& [name, value] : record)
                    fields[name] = value;
                CTemplateExpander fresh(files);
                fresh.SetTemplate(body, 20, fields);
                fresh.Expand();
                std::string replayed;
                fixed.ExpandInto(replayed);
                EXPECT_EQ(replayed, fresh.GetResult());
                ASSERT_EQ(fixed.GetAttachments().GetCount(), fresh.GetAttachments().GetCount());
                EXPECT_EQ(fixed.GetAttachments().GetMissing(), fresh.GetAttachments().GetMissing());
            }
        }
    }
}

// A value escaper applies to the values a replayed scan inserts as it does to a fresh scan's.
TEST(TemplateExpander, ReplayedScanEscapesTheValues)
{
    FieldMap fields = {{"Name", "a*b"}};
    CMemoryFileSource files;
    CTemplateExpander expander(files);
    const std::string body = "*<%FIELD_Name%>*";
    expander.UseTemplate(body, 0, fields, CTemplateExpander::FieldKeys::Fixed);
    // The escaper appends to output, which may already hold text. The asterisks of the template
    // itself pass unescaped; only the inserted value gets brackets.
    expander.SetValueEscaper([](std::string_view value, std::string& output) {
        output += '[';
        output.append(value);
        output += ']';
    });
    std::string result;
    expander.ExpandInto(result);
    EXPECT_EQ(result, "*[a*b]*");
    fields["Name"] = "c";
    expander.ExpandInto(result);
    EXPECT_EQ(result, "*[c]*");
}

}  // namespace
