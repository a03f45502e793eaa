/*
 * Runs the mailing check on small record lists and compares its findings, mostly as formatted text
 * and in order. The fixture creates real files in a temporary folder and fills `input` with a
 * template that gives no finding; tests then alter the part they are about before they call the
 * check. A record is written as text, active flag and sent flag, and findings number records from
 * 1.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "check/preflight.h"
#include "template/diskfilesource.h"

namespace {

class PreflightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quillery-check-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        Write("insert.txt", "inserted text");
        // The size matters: the test of the server limit sets the limit to exactly these 3000
        // bytes.
        Write("prices.txt", std::string(3000, 'p'));
        // A path that exists but is no file, for the attachment test.
        std::filesystem::create_directory(Path("folder"));
        input.subject = "Offer for <%FIELD_Name%>";
        input.body = "Dear <%FIELD_Name%>,\r\n<%FILE " + Path("insert.txt") + " %>\r\n<%ATTACH \"" + Path("prices.txt") +
                     "\" DESCRIPTION \"Prices\" %>Bye\r\n";
        input.emailField = "Mail";
        input.separator = ";";
        input.fieldNames = {"Name", "Mail"};
        input.sender = "me@example.com";
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    // The findings of a one-record mailing, as "problem:text" lines.
    std::vector<std::string> Findings(const std::vector<CRecord>& records)
    {
        // Uses `input` as it stands at the call, so a test has to make its changes first.
        const MailingCheckResult result = CheckMailing(records, input);
        std::vector<std::string> lines;
        for (const CheckFinding& finding : result.findings)
            lines.push_back(FormatFinding(finding));
        return lines;
    }

    // googletest builds a new fixture object for each test, so changes made here do not reach the
    // next one.
    MailingCheckInput input;

private:
    std::string m_folder;
};

using Lines = std::vector<std::string>;

TEST_F(PreflightTest, CleanMailingHasNoFindingAndSkipsInactiveAndEmptyRecords)
{
    // The second record is inactive and the third has no text, so neither is counted and the bad
    // address goes unreported. Bob is already marked as sent but still active, and is checked: two
    // of four remain.
    const MailingCheckResult result =
        CheckMailing({{"Ann;ann@example.com", 1, 0}, {"Bad;not an address", 0, 0}, {"", 1, 0}, {"Bob;bob@example.com", 1, 1}},
                     input);
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(result.findings.empty()) << FormatFinding(result.findings.front());
    EXPECT_EQ(result.checkedCount, 2u);
    EXPECT_EQ(result.ReadyCount(), 2u);
}

TEST_F(PreflightTest, UnknownFieldsInSubjectAndBody)
{
    input.subject = "Hi <%FIELD_Nmae%>";
    input.body = "Dear <%FIELD_Name %>";  // a blank belongs to the name
    // The subject's findings come before those of the body, and the quotes make the trailing blank
    // in the second name visible.
    EXPECT_EQ(Findings({{"Ann;ann@example.com", 1, 0}}),
              (Lines{"record 1: unknown field \"Nmae\" in the subject", "record 1: unknown field \"Name \" in the body"}));
}

TEST_F(PreflightTest, MalformedTags)
{
    struct Case {
        const char* name;
        const char* body;
        const char* finding;
    };
    // Keywords are case-sensitive: Field_ is reported as a malformed tag, not as an unknown field.
    // In the last case Name is a known field, so the finding is about WORD, which leaves the tag
    // unexpanded.
    const Case cases[] = {
        {"field_without_end", "Dear <%FIELD_Name", "record 1: malformed tag in the body: <%FIELD_Name"},
        {"misspelt_keyword", "Dear <%Field_Name%>!", "record 1: malformed tag in the body: <%Field_Name%>"},
        {"conditional_unknown_field", "<%IF Age > \"3\" TEXT \"old\" %>",
         "record 1: unknown field \"Age\" in a conditional tag in the body: <%IF Age > \"3\" TEXT \"old\" %>"},
        {"conditional_bad_kind", "<%IF Name = \"Ann\" WORD \"x\" %>",
         "record 1: conditional tag left unexpanded (its FIELD or FILE argument?) in the body: <%IF Name = \"Ann\" WORD \"x\" %>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input.body = c.body;
        // The body is replaced as a whole, so the fixture's own tags play no part and exactly one
        // finding is expected.
        EXPECT_EQ(Findings({{"Ann;ann@example.com", 1, 0}}), Lines{c.finding});
    }
}

TEST_F(PreflightTest, FieldTagInsideAttachPathIsNamedAsSuch)
{
    input.body = "See <%ATTACH \"" + Path("invoice-<%FIELD_Name%>.pdf") + "\" %> attached";
    // The path is reported with its tag unexpanded, and no second finding says that such a file is
    // missing.
    EXPECT_EQ(Findings({{"Ann;ann@example.com", 1, 0}}),
              Lines{"record 1: field tag in an ATTACH path (paths are not expanded) in the body: " + Path("invoice-<%FIELD_Name%>.pdf")});
}

TEST_F(PreflightTest, MissingOrUnreadableFiles)
{
    input.body = "<%FILE " + Path("gone.txt") + " %>\r\n<%ATTACH \"" + Path("missing.pdf") + "\" %>\r\n<%ATTACH \"" +
                 Path("folder") + "\" %>";
    // The wording depends on the tag, "file" for FILE and "attachment" for ATTACH, and the
    // findings keep the order of the body. The folder exists, yet counts as unreadable.
    EXPECT_EQ(Findings({{"Ann;ann@example.com", 1, 0}}),
              (Lines{"record 1: file missing or unreadable in the body: " + Path("gone.txt"),
                     "record 1: attachment missing or unreadable in the body: " + Path("missing.pdf"),
                     "record 1: attachment missing or unreadable in the body: " + Path("folder")}));
}

TEST_F(PreflightTest, AttachTagBrokenByLineFormattingIsStillRecognised)
{
    // Too wide for the whole tag, wide enough for the rest after ATTACH: the blank after ATTACH
    // becomes a line break.
    input.charsPerLine = static_cast<int>(Path("missing.pdf").size()) + 5;
    // The whole tag is 14 characters longer than the path, but the part from its first quote only
    // 5 longer, which is exactly the line width.
    input.body = "<%ATTACH \"" + Path("missing.pdf") + "\" %>";
    EXPECT_EQ(Findings({{"Ann;ann@example.com", 1, 0}}),
              Lines{"record 1: attachment missing or unreadable in the body: " + Path("missing.pdf")});
}

TEST_F(PreflightTest, TagCutByTheLineWidthIsNamedAsWritten)
{
    // No blank to wrap at: the formatter would cut the line between "<%" and the rest.
    input.charsPerLine = 72;
    // The 70 letters and the two opening characters of the tag fill the 72 columns, so a cut there
    // would fall just before FIELD.
    input.body = std::string(70, 'x') + "<%FIELD_Nope%>";
    EXPECT_EQ(Findings({{"Ann;ann@example.com", 1, 0}}), Lines{"record 1: unknown field \"Nope\" in the body"});
}

// The disk, with every question about a file counted.
class CCountingDisk : public CDiskFileSource {
public:
    bool CanOpen(const std::string& path) override
    {
        // Counts first and then asks the real disk, so the check gets true answers. The key is the
        // path as it was asked for.
        ++questions[path];
        return CDiskFileSource::CanOpen(path);
    }
    std::map<std::string, int> questions;
};

TEST_F(PreflightTest, EachFileIsAskedAboutOncePerCheck)
{
    CCountingDisk disk;
    // The input holds just a pointer, so the disk must live as long as checks use this input.
    input.files = &disk;
    // Added to the fixture's body, so every mail has two attachments: prices.txt, which exists,
    // and this one.
    input.body += "<%ATTACH \"" + Path("missing.pdf") + "\" %>";
    std::vector<CRecord> records;
    for (int i = 0; i < 50; ++i)
        records.push_back({"P" + std::to_string(i) + ";p" + std::to_string(i) + "@example.com", 1, 0});
    const MailingCheckResult result = CheckMailing(records, input);
    // Must stop the test on failure, since the next line reads element 49.
    ASSERT_EQ(result.findings.size(), 50u);
    EXPECT_EQ(FormatFinding(result.findings[49]), "record 50: attachment missing or unreadable in the body: " + Path("missing.pdf"));
    // Fifty mails with two attachments would make 100 questions if answers were not kept within a
    // check. insert.txt is absent because a FILE tag does not go through CanOpen. The comparison
    // has to come before the second check, which asks again and raises the counts.
    EXPECT_EQ(disk.questions, (std::map<std::string, int>{{Path("missing.pdf"), 1}, {Path("prices.txt"), 1}}));
    // A new check asks again: the file may have come meanwhile.
    Write("missing.pdf", "%PDF-1.4");
    EXPECT_TRUE(CheckMailing(records, input).findings.empty());
}

TEST_F(PreflightTest, AddressProblemsAndDuplicates)
{
    const MailingCheckResult result = CheckMailing({{"Ann;ann@example.com", 1, 0},
                                                    {"Nobody;", 1, 0},
                                                    {"Typo;ann.example.com", 1, 0},
                                                    {"Ann again;ANN@Example.com", 1, 0},
                                                    {"Named;Ann Smith <zed@example.com>", 1, 0},
                                                    {"Old;zed@example.com", 0, 0}},
                                                   input);
    std::vector<std::string> lines;
    for (const CheckFinding& finding : result.findings)
        lines.push_back(FormatFinding(finding));
    // Upper and lower case make no difference to the duplicate test, and the later record gets the
    // finding, not the first. An address with a display name is accepted. The last record repeats
    // that address but is inactive, so it is not reported.
    EXPECT_EQ(lines, (Lines{"record 2: no address", "record 3: malformed address (no \"@\"): \"ann.example.com\"",
                            "record 4: same address as record 1: ANN@Example.com"}));
    ASSERT_EQ(result.findings.size(), 3u);
    EXPECT_EQ(result.findings[0].problem, CheckProblem::EmptyAddress);
    EXPECT_EQ(result.findings[1].problem, CheckProblem::MalformedAddress);
    EXPECT_EQ(result.findings[2].problem, CheckProblem::DuplicateAddress);
    // Six records less the inactive one are checked; the three with findings are not ready, which
    // leaves records 1 and 5.
    EXPECT_EQ(result.checkedCount, 5u);
    EXPECT_EQ(result.ReadyCount(), 2u);
}

TEST_F(PreflightTest, EmptySubjectAfterExpansion)
{
    // The trailing blank makes the second record's subject a single space instead of nothing, so
    // this shows that a subject of blanks counts as empty.
    input.subject = "<%FIELD_Name%> ";
    EXPECT_EQ(Findings({{"Ann;ann@example.com", 1, 0}, {";bob@example.com", 1, 0}}), Lines{"record 2: empty subject"});
}

TEST_F(PreflightTest, TooLargeOnlyWhenTheServerSizeIsKnown)
{
    // The fixture sets no limit, so the size is not judged here.
    EXPECT_TRUE(Findings({{"Ann;ann@example.com", 1, 0}}).empty());
    input.maxMailSize = 100000;
    EXPECT_TRUE(Findings({{"Ann;ann@example.com", 1, 0}}).empty());
    // Base64 turns 3 bytes into 4, so the attachment takes at least 4000 characters in the mail
    // and passes the limit.
    input.maxMailSize = 3000;  // the attachment alone is 3000 bytes before base64
    const MailingCheckResult result = CheckMailing({{"Ann;ann@example.com", 1, 0}}, input);
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_EQ(result.findings[0].problem, CheckProblem::TooLarge);
    EXPECT_NE(result.findings[0].text.find("more than the server's limit of 3000"), std::string::npos);
}

TEST_F(PreflightTest, WithoutFieldModeTheLiteralSubjectTagIsFound)
{
    // Without an e-mail field the record's whole text is the address. The fixture's subject still
    // holds its Name tag, and the body is replaced so that it adds no findings of its own.
    input.emailField = "(none)";
    input.fieldNames = {};
    input.body = "Hello";
    EXPECT_EQ(Findings({{"ann@example.com", 1, 0}}),
              Lines{"record 1: field \"Name\" left as a tag in the subject (fields are filled in only with an e-mail "
                    "field, a separator and field names)"});
}

TEST_F(PreflightTest, MailContentCheckIgnoresTheAddress)
{
    PreparedMail mail;
    mail.address = "";
    mail.subject = "";
    mail.body = "<%FIELD_X%>";
    // The index counts from 0, so 4 is reported as record 5. The empty address gives no finding
    // here, although CheckMailing reports one for such a record.
    const std::vector<CheckFinding> findings = CheckMailContent(mail, 4, input);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(FormatFinding(findings[0]), "record 5: empty subject");
    EXPECT_EQ(FormatFinding(findings[1]), "record 5: unknown field \"X\" in the body");
}

}  // namespace

// A body read in place (bodyTemplate) is checked as one copied into the input, and takes the
// place of `body` when both are set.
TEST_F(PreflightTest, BodyReadInPlaceIsCheckedAsACopiedOne)
{
    const std::string body = "<%FILE " + Path("gone.txt") + " %> for <%FIELD_Nmae%>";
    const std::vector<CRecord> records = {{"Ann;ann@example.com", 1, 0}};
    input.body = body;
    const Lines copied = Findings(records);
    // Makes sure there is something to compare: two empty lists would also be equal below.
    ASSERT_EQ(copied.size(), 2u);
    // This body alone would give no findings, so equal results can come only from the template.
    // The input points at the local string, which must outlive the checks.
    input.body = "Hello";
    input.bodyTemplate = &body;
    EXPECT_EQ(Findings(records), copied);
    const MailingCheckResult result = CheckMailing(records, input);
    // The same records, input and result go in together. at(0) throws and so fails the test if no
    // record was held back.
    EXPECT_EQ(CollectHeldBack(records, input, result).at(0).address, "ann@example.com");
}
