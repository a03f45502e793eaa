/*
 * Checks that CheckMailing looks at attachments named by a record's own field and at the copy
 * addresses, using files held in memory. Input gives both tests the same mailing, which the first
 * extends with Cc, Bcc and Reply-To. CollectHeldBack then takes the same records, input and result
 * to say why a record is not sent.
 */
#include "check/preflight.h"

#include <gtest/gtest.h>

#include "template/memoryfilesource.h"

namespace {

MailingCheckInput Input(CMemoryFileSource& files)
{
    MailingCheckInput input;
    input.subject = "Offer";
    input.body = "Hi <%FIELD_Name%><%ATTACH FIELD Files %>";
    input.emailField = "Mail";
    input.separator = "\t";
    input.fieldNames = {"Name", "Mail", "Files", "Boss"};
    // Only the address is stored, so `files` has to outlive the returned input.
    input.files = &files;
    return input;
}

TEST(PreflightExtras, MissingPerRecordFilesAndBadCopyAddressesAreFindings)
{
    CMemoryFileSource files;
    files.SetFile("ann.pdf", "A");
    MailingCheckInput input = Input(files);
    input.cc = "<%FIELD_Boss%>";
    input.bcc = "archive@example.com";
    input.replyTo = "Desk <desk@example.com>";
    // Cid's empty Files column is no missing file, so his only finding is the Cc address taken
    // from his Boss column.
    const std::vector<CRecord> records = {
        {"Ann\tann@example.com\tann.pdf\tboss@example.com", 1, 0},
        {"Bob\tbob@example.com\tbob.pdf; ann.pdf\tboss@example.com", 1, 0},  // the same boss is no duplicate
        {"Cid\tcid@example.com\t\tnobody", 1, 0},
    };
    const MailingCheckResult result = CheckMailing(records, input);
    ASSERT_EQ(result.findings.size(), 2u);
    EXPECT_EQ(result.findings[0].recordIndex, 1u);
    EXPECT_EQ(result.findings[0].problem, CheckProblem::MissingFile);
    EXPECT_EQ(result.findings[0].text, "attachment missing or unreadable: bob.pdf");
    EXPECT_EQ(result.findings[1].recordIndex, 2u);
    EXPECT_EQ(result.findings[1].problem, CheckProblem::MalformedAddress);
    EXPECT_EQ(result.findings[1].text, "Cc: malformed address (no \"@\"): \"nobody\"");
    EXPECT_EQ(result.ReadyCount(), 1u);

    const auto held = CollectHeldBack(records, input, result);
    ASSERT_EQ(held.size(), 2u);
    // Bob is looked up by his recordIndex, 1, although his finding comes first in the list.
    EXPECT_EQ(held.at(1).reason, "attachment missing or unreadable: bob.pdf");
}

TEST(PreflightExtras, WithoutCopiesNothingChanges)
{
    CMemoryFileSource files;
    files.SetFile("ann.pdf", "A");
    const MailingCheckInput input = Input(files);
    // The Boss column holds "x", which is no address, but nothing refers to that field here, so it
    // must not be reported.
    const MailingCheckResult result = CheckMailing({{"Ann\tann@example.com\tann.pdf\tx", 1, 0}}, input);
    EXPECT_TRUE(result.findings.empty());
}

}  // namespace
