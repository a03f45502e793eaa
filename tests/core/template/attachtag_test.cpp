/*
 * Table-driven tests of the template tags that attach files, either by a quoted path or through a
 * field of the record. Each case expands one template against files held in memory, then compares
 * the remaining text and the attachments collected. An accepted tag vanishes from the text; a
 * rejected one stays as written, after which either the scan goes on or the whole rest is copied.
 * A FIELD_City or FIELD_Invoice tag placed behind the doubtful one shows which happened, since it
 * is expanded only if the scan went on.
 */
#include <gtest/gtest.h>

#include "expandhelper.h"
#include "template/attachmentlist.h"
#include "template/templateexpander.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// One template and what its expansion must leave. The rule only labels failures; each attachment
// is a pair of description and path, in that order.
struct AttachCase {
    const char* rule;
    std::string templateText;
    std::string expected;
    Entries attachments;
};

TEST(AttachmentTag, RegistersOrKeepsEveryForm)
{
    const std::string longDescription(100, 'd');
    const std::string exactDescription(72, 'e');
    std::string greekDescription;
    // 80 alphas take 160 bytes in UTF-8. The cut keeps 72 characters, so the expected text is the
    // first 144 bytes; a cut at 72 bytes would keep just 36 of them.
    for (int i = 0; i < 80; ++i)
        greekDescription += "\u03B1";
    // A fault behind the path of a file that exists ends the expansion: that tag and everything
    // after it are copied, so FIELD_City stays unexpanded, while attachments from earlier tags are
    // kept. An absent file leaves its own tag standing and the scan goes on to give Rome. The
    // exception is absent_file_swallows_next_lt, where the < of the next tag is consumed with the
    // failed one, so that tag is no longer recognised.
    const AttachCase cases[] = {
        {"canonical_no_description", "<%ATTACH \"a.txt\" %>", "", {{"", "a.txt"}}},
        {"canonical_description", "<%ATTACH \"prices.txt\" DESCRIPTION \"Price list\" %>", "", {{"Price list", "prices.txt"}}},
        {"keyword_any_case", "<%ATTACH \"a.txt\" description \"x\" %><%ATTACH \"a.txt\" DeScRiPtIoN \"y\" %>", "",
         {{"x", "a.txt"}, {"y", "a.txt"}}},
        {"description_cut_to_72", "<%ATTACH \"a.txt\" DESCRIPTION \"" + longDescription + "\" %>", "",
         {{std::string(72, 'd'), "a.txt"}}},
        {"description_cut_to_72_characters", "<%ATTACH \"a.txt\" DESCRIPTION \"" + greekDescription + "\" %>", "",
         {{greekDescription.substr(0, 2 * 72), "a.txt"}}},
        {"description_of_72_kept", "<%ATTACH \"a.txt\" DESCRIPTION \"" + exactDescription + "\" %>", "",
         {{exactDescription, "a.txt"}}},
        {"blanks_and_lines_between_parts", "<%ATTACH \"a.txt\"\r\n  DESCRIPTION\t\"d\"\r\n%>", "", {{"d", "a.txt"}}},
        {"quote_glued_to_keyword", "<%ATTACH \"a.txt\" DESCRIPTION\"d\"%>", "", {{"d", "a.txt"}}},
        {"order_kept_duplicates_allowed", "1<%ATTACH \"prices.txt\" %>2<%ATTACH \"a.txt\" %>3<%ATTACH \"prices.txt\" %>",
         "123", {{"", "prices.txt"}, {"", "a.txt"}, {"", "prices.txt"}}},
        {"path_kept_as_written", "<%ATTACH \"sub dir/b c.txt\" %>", "", {{"", "sub dir/b c.txt"}}},
        // Present file, "%" taken as separator: the word check fails and the rest is copied.
        {"no_blank_before_end_rest", "<%ATTACH \"a.txt\"%> <%FIELD_City%>", "<%ATTACH \"a.txt\"%> <%FIELD_City%>", {}},
        {"absent_file_stays_scan_goes_on", "<%ATTACH \"b.txt\"%> <%FIELD_City%>", "<%ATTACH \"b.txt\"%> Rome", {}},
        {"absent_file_canonical", "<%ATTACH \"b.txt\" %><%FIELD_City%>", "<%ATTACH \"b.txt\" %>Rome", {}},
        {"absent_file_swallows_next_lt", "<%ATTACH \"b.txt\" <%FIELD_City%>", "<%ATTACH \"b.txt\" <%FIELD_City%>", {}},
        {"trailing_blank_in_path_not_cut", "<%ATTACH \"a.txt \" %>", "<%ATTACH \"a.txt \" %>", {}},
        {"empty_path", "<%ATTACH \"\" %>", "<%ATTACH \"\" %>", {}},
        {"no_closing_quote_rest", "<%FIELD_City%><%ATTACH \"a.txt %>", "Rome<%ATTACH \"a.txt %>", {}},
        {"no_end_mark_anywhere_rest", "<%ATTACH \"a.txt\" DESCRIPTION \"x\"", "<%ATTACH \"a.txt\" DESCRIPTION \"x\"", {}},
        {"other_word_rest", "<%ATTACH \"a.txt\" TITLE \"x\" %> <%FIELD_City%>", "<%ATTACH \"a.txt\" TITLE \"x\" %> <%FIELD_City%>", {}},
        {"keyword_prefix_rest", "<%ATTACH \"a.txt\" DESCRIPTIONS \"x\" %>", "<%ATTACH \"a.txt\" DESCRIPTIONS \"x\" %>", {}},
        {"no_opening_quote_rest", "<%ATTACH \"a.txt\" DESCRIPTION x\" %>", "<%ATTACH \"a.txt\" DESCRIPTION x\" %>", {}},
        {"no_description_end_quote_rest", "<%ATTACH \"a.txt\" DESCRIPTION \"x %>", "<%ATTACH \"a.txt\" DESCRIPTION \"x %>", {}},
        {"junk_after_description_rest", "<%ATTACH \"a.txt\" DESCRIPTION \"x\" y %> <%FIELD_City%>",
         "<%ATTACH \"a.txt\" DESCRIPTION \"x\" y %> <%FIELD_City%>", {}},
        {"earlier_tags_kept_on_rest", "<%ATTACH \"a.txt\" %><%ATTACH \"a.txt\" X %>", "<%ATTACH \"a.txt\" X %>", {{"", "a.txt"}}},
        {"opening_needs_one_blank", "<%ATTACH\"a.txt\" %><%ATTACH  \"a.txt\" %>", "<%ATTACH\"a.txt\" %><%ATTACH  \"a.txt\" %>", {}},
        {"ends_after_opening", "<%ATTACH \"", "<%ATTACH \"", {}},
        {"ends_after_path", "<%ATTACH \"a.txt\"", "<%ATTACH \"a.txt\"", {}},
    };
    // Neither b.txt nor a.txt with a trailing blank is set below, so the cases naming them meet an
    // absent file. Paths are compared as written, without trimming.
    CMemoryFileSource files;
    files.SetFile("a.txt", "A");
    files.SetFile("prices.txt", "P");
    files.SetFile("sub dir/b c.txt", "B");
    const FieldMap fields = {{"City", "Rome"}};
    for (const AttachCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const ExpandOutcome outcome = ExpandUnformatted(c.templateText, fields, files);
        EXPECT_EQ(outcome.text, c.expected);
        EXPECT_EQ(outcome.attachments, c.attachments);
    }
}

TEST(AttachmentList, AddCutsDescriptionAndClearEmpties)
{
    CAttachmentList list;
    // One character over the limit, the shortest description that gets cut.
    list.Add(std::string(73, 'x'), "p");
    list.Add("short", "q");
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list[0].description, std::string(72, 'x'));
    EXPECT_EQ(list[1].path, "q");
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
}

} // namespace

namespace {

// Like AttachCase, plus the paths a field names that the file source does not have. These are
// reported apart from the attachments and leave no trace in the text.
struct FieldAttachCase {
    const char* rule;
    std::string templateText;
    std::string expected;
    Entries attachments;
    std::vector<std::string> missing;
};

TEST(FieldAttachmentTag, AttachesWhatTheRecordsFieldNames)
{
    // Unlike the quoted form, a FIELD tag with an undefined field or stray words stays as text
    // while the scan goes on, so the later FIELD_Invoice tag still gives inv-ann.pdf. Without an
    // end mark the rest is kept as it is. A missing file does not make the tag stay: it vanishes,
    // and the other files of the same field are attached.
    const FieldAttachCase cases[] = {
        {"one_path", "<%ATTACH FIELD Invoice %>", "", {{"", "inv-ann.pdf"}}, {}},
        {"description", "<%ATTACH FIELD Invoice DESCRIPTION \"Your invoice\" %>", "", {{"Your invoice", "inv-ann.pdf"}}, {}},
        {"several_paths_trimmed", "<%ATTACH FIELD Both description \"D\" %>", "",
         {{"D", "inv-ann.pdf"}, {"D", "cert ann.txt"}}, {}},
        {"quoted_name_with_blank", "<%ATTACH FIELD \"Cert File\" %>", "", {{"", "cert ann.txt"}}, {}},
        {"missing_file_reported_not_attached", "<%ATTACH FIELD Gone %>", "", {{"", "inv-ann.pdf"}}, {"nowhere.pdf"}},
        {"empty_value_attaches_nothing", "<%ATTACH FIELD Empty %>x", "x", {}, {}},
        {"value_not_expanded_or_scanned", "<%ATTACH FIELD Tagged %>", "", {}, {"<%FIELD_Invoice%>"}},
        {"undefined_field_stays_scan_goes_on", "<%ATTACH FIELD Nope %><%FIELD_Invoice%>",
         "<%ATTACH FIELD Nope %>inv-ann.pdf", {}, {}},
        {"junk_stays_scan_goes_on", "<%ATTACH FIELD Invoice TITLE \"x\" %><%FIELD_Invoice%>",
         "<%ATTACH FIELD Invoice TITLE \"x\" %>inv-ann.pdf", {}, {}},
        {"needs_a_blank_after_FIELD", "<%ATTACH FIELDInvoice %>", "<%ATTACH FIELDInvoice %>", {}, {}},
        {"no_end_mark_keeps_the_rest", "<%ATTACH FIELD Invoice <%FIELD_Invoice", "<%ATTACH FIELD Invoice <%FIELD_Invoice",
         {}, {}},
        {"unclosed_description_stays", "<%ATTACH FIELD Invoice DESCRIPTION \"x %>", "<%ATTACH FIELD Invoice DESCRIPTION \"x %>",
         {}, {}},
        {"classic_form_unchanged_beside_it", "<%ATTACH \"inv-ann.pdf\" %><%ATTACH FIELD Invoice %>", "",
         {{"", "inv-ann.pdf"}, {"", "inv-ann.pdf"}}, {}},
    };
    CMemoryFileSource files;
    files.SetFile("inv-ann.pdf", "I");
    files.SetFile("cert ann.txt", "C");
    // A value is a list of paths split at semicolons. Both gives four pieces, two of them blank or
    // empty; after trimming and dropping those, two attachments remain. Tagged holds what looks
    // like a tag, but it is taken as a path and so ends up among the missing.
    const FieldMap fields = {{"Invoice", "inv-ann.pdf"},
                             {"Both", " inv-ann.pdf ;cert ann.txt; ;"},
                             {"Cert File", "cert ann.txt"},
                             {"Gone", "inv-ann.pdf;nowhere.pdf"},
                             {"Empty", ""},
                             {"Tagged", "<%FIELD_Invoice%>"}};
    for (const FieldAttachCase& c : cases) {
        SCOPED_TRACE(c.rule);
        CTemplateExpander expander(files);
        // The template and fields must be set before Expand; text, attachments and missing paths
        // are then read from the same expander.
        expander.SetTemplate(c.templateText, 0, fields);
        expander.Expand();
        EXPECT_EQ(expander.GetResult(), c.expected);
        Entries attached;
        // Turned into pairs so that one comparison covers descriptions, paths, order and
        // duplicates.
        for (const CAttachment& entry : expander.GetAttachments())
            attached.emplace_back(entry.description, entry.path);
        EXPECT_EQ(attached, c.attachments);
        EXPECT_EQ(expander.GetAttachments().GetMissing(), c.missing);
    }
}

TEST(FieldAttachmentTag, EachExpansionStartsWithoutTheLastOnesMissingFiles)
{
    // No file is set, so the path in the field is bound to be missing.
    CMemoryFileSource files;
    FieldMap fields = {{"Invoice", "gone.pdf"}};
    CTemplateExpander expander(files);
    expander.SetTemplate("<%ATTACH FIELD Invoice %>", 0, fields);
    expander.Expand();
    EXPECT_EQ(expander.GetAttachments().GetMissing(), std::vector<std::string>{"gone.pdf"});
    // The change reaches the expander without another SetTemplate, so it works on the caller's
    // map, which must stay alive until the last Expand. With a copy, the second run would report
    // gone.pdf again.
    fields["Invoice"] = "";
    expander.Expand();
    // An empty field names no path, so an entry here could only be left over from the first run.
    EXPECT_TRUE(expander.GetAttachments().GetMissing().empty());
}

} // namespace
