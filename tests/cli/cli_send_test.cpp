/*
 * Runs the program's send command from start to end and checks its exit code, its status lines,
 * the mails that come out and the marks saved in the document. A test writes a document and
 * perhaps settings into the fixture folder, calls RunCli, then reads the records back with
 * ReadRecords. Mails go to a Python server process, to a CLoopbackSmtpServer that answers by a
 * list of behaviours, or into a dry-run folder. A server has to be up before the run, because its
 * port goes into the transport file or the --server option. Successful sends change the document,
 * so tests that need active records again write it anew or pass --no-save.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "clifixture.h"
#include "clirunner.h"
#include "loopbacksmtp.h"
#include "serverprocess.h"

namespace {

using Behaviour = CLoopbackSmtpServer::Behaviour;

const char kSubject[] = "Offer for <%FIELD_Name%>";
// No line break stands between the ATTACH tag and ".Regards". If the tag leaves no text behind,
// the dot begins a line, which is the case where SMTP has to double it on the wire and undo that
// on arrival.
const char kBody[] =
    "Dear <%FIELD_Name%>,\r\n"
    "<%IF City = \"Rome\" TEXT \"Ciao from Rome!\" %>\r\n"
    "<%FILE insert.txt %>\r\n"
    "<%ATTACH \"prices.txt\" DESCRIPTION \"Price list\" %>"
    ".Regards\r\n";

class CliSendTest : public CliTest {
protected:
    // The two numbers after a record's text are its active and sent marks. Zed starts inactive and
    // must get no mail. Bob lives in Oslo, so the IF tag meets both outcomes among the mails sent.
    // Cid's address has blanks around it, which must be gone from the status lines and the
    // envelope.
    void WriteMailing()
    {
        // cwd of the runs is the fixture folder, so the tags' relative paths find its files.
        WriteDocument("mailing.qlr", kSubject, kBody, {"Name", "Mail", "City"}, "Mail",
                      {{"Ann;ann@example.com;Rome", 1, 0},
                       {"Zed;zed@example.com;Rome", 0, 0},
                       {"Bob;bob@example.com;Oslo", 1, 0},
                       {"Cid; cid@example.com ;Rome", 1, 0}});
    }
    std::string Doc() const { return File("mailing.qlr"); }

    // The document has one unnamed field and "(none)" as its mail field, so the whole text of a
    // record serves as the address. All five records start active and unsent.
    void WriteFiveRecords()
    {
        std::vector<CRecord> records;
        for (const char* name : {"a", "b", "c", "d", "e"})
            records.push_back(CRecord{std::string(name) + "@example.com", 1, 0});
        WriteDocument("five.qlr", "S", "B", {""}, "(none)", records);
    }
};

TEST_F(CliSendTest, ThreeRecordMailingArrivesAsComposedAndMarksAreSaved)
{
    WriteMailing();
    CServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start({"/usr/bin/python3", std::string(QUILLERY_SUPPORT_DIR) + "/smtp_server.py", Folder(),
                              "--lifetime", "60"},
                             10000, &error))
        << error;
    WriteTransport("127.0.0.1:" + std::to_string(server.Port()), "me@example.com");

    const CliResult preview = RunCli({"preview", Doc()}, CliDataFolder());
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    // Without --no-save this dry run would mark the records as sent, and the real run below would
    // find nobody to mail.
    const CliResult dryRun = RunCli({"send", Doc(), "--dry-run", File("dry"), "--no-save"}, CliDataFolder());
    ASSERT_EQ(dryRun.exitCode, 0) << dryRun.err;

    const CliResult run = RunCli({"send", Doc()}, CliDataFolder());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A record gives two statuses: one before its mail with the counts so far, and one after it
    // with the count raised. Zed appears nowhere, and inactive records do not count as skipped.
    EXPECT_EQ(run.err,
              "Sending to ann@example.com   0 msg. sent    0 msg. failed \n"
              "Sending to ann@example.com   1 msg. sent    0 msg. failed \n"
              "Sending to bob@example.com   1 msg. sent    0 msg. failed \n"
              "Sending to bob@example.com   2 msg. sent    0 msg. failed \n"
              "Sending to cid@example.com   2 msg. sent    0 msg. failed \n"
              "Sending to cid@example.com   3 msg. sent    0 msg. failed \n"
              "Message Sent!\n"
              "Summary: 3 sent, 0 failed, 0 skipped, 0 left\n");
    // A dry run writes its statuses in batches, but the same lines in the same order.
    EXPECT_EQ(dryRun.err, run.err);

    const char* names[] = {"ann", "bob", "cid"};
    // The numbers in the file names count mails, not records. For i = 1 the files are mail-0002
    // and dry/00002.eml, both Bob's, although he is the third record.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const std::string stem = File("mail-000" + std::to_string(i + 1));
        // The .eml file is read without a wait of its own, so this relies on the server having it
        // complete by the time the .json file appears.
        ASSERT_TRUE(WaitForFile(stem + ".json", 5000));
        const std::string received = ReadFileBytes(stem + ".eml");
        const std::string golden = ReadFileBytes(CliDataFolder() + "/" + names[i] + ".eml");
        ASSERT_FALSE(golden.empty());
        // Searching backwards from position 0 can match at the very start alone, so this tests for
        // a prefix. The date differs from run to run, which is why it is checked here and cut out
        // before the comparison with the golden file.
        EXPECT_EQ(received.rfind("Date: ", 0), 0u);
        // The server keeps the CR LF that ends the data before the end-of-data mark.
        EXPECT_EQ(WithoutDateLine(received), golden + "\r\n");
        const std::string dry = ReadFileBytes(File("dry/0000" + std::to_string(i + 1) + ".eml"));
        EXPECT_EQ(WithoutDateLine(dry), golden);
        EXPECT_EQ(ReadFileBytes(stem + ".json"),
                  "{\"mail_from\": \"me@example.com\", \"rcpt_tos\": [\"" + std::string(names[i]) + "@example.com\"]}");
        // Without a record number, preview shows the first record, so its output is compared with
        // Ann's golden file.
        if (i == 0) {
            EXPECT_EQ(WithoutDateLine(preview.out), golden);
        }
    }

    const std::vector<CRecord> records = ReadRecords("mailing.qlr");
    ASSERT_EQ(records.size(), 4u);
    // Zed keeps 0 because no mail went to him. His active mark was 0 from the start, while the
    // other three lose theirs by being sent.
    const int expectedSent[] = {1, 0, 1, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].sent, expectedSent[i]) << i;
        EXPECT_EQ(records[i].active, 0) << i;
    }
    EXPECT_EQ(ReadFileBytes(Doc() + ".marks"), "");

    // Nothing is left to send; a second run mails nobody.
    const CliResult again = RunCli({"send", Doc()}, CliDataFolder());
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.err, "Message Sent!\nSummary: 0 sent, 0 failed, 0 skipped, 0 left\n");
}

// A dry run keeps no journal entry per mail: its marks reach the document when it ends, and a
// failure's reason still comes between the statuses around it.
TEST_F(CliSendTest, DryRunSavesItsMarksAndKeepsTheOrderOfItsLines)
{
    WriteFiveRecords();
    WriteSettings("[Send Options]\nRetry Count=1\nSleep Time=0\n");
    const CliResult run = RunCli({"send", File("five.qlr"), "--sender", "me@x", "--dry-run", File("dry")}, Folder());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Two statuses per record, "Message Sent!" and the summary.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 5 * 2 + 2) << run.err;
    for (const CRecord& record : ReadRecords("five.qlr")) {
        EXPECT_EQ(record.active, 0);
        EXPECT_EQ(record.sent, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(File("five.qlr.marks")));

    // The run above cleared the active marks, so the document is written again to give the failing
    // run something to send.
    WriteFiveRecords();
    std::filesystem::remove_all(File("dry"));
    // A folder under the name of the first mail's file makes opening that file for writing fail,
    // whatever rights the user has.
    std::filesystem::create_directories(File("dry/00001.eml"));
    const CliResult failing = RunCli({"send", File("five.qlr"), "--sender", "me@x", "--dry-run", File("dry"),
                                      "--on-failure", "stop"},
                                     Folder());
    EXPECT_EQ(failing.exitCode, 1);
    // With Retry Count=1 the reason appears once, so there was a single attempt, and the "1st
    // retry" status follows it. The summary accounts for all five records: one failed and four
    // left untouched by the stop.
    EXPECT_EQ(failing.err, "Sending to a@example.com   0 msg. sent    0 msg. failed \n" + File("dry/00001.eml") +
                               ": Is a directory\n"
                               "Sending to a@example.com   0 msg. sent    0 msg. failed  1st retry\n"
                               "Sending to a@example.com   0 msg. sent    1 msg. failed  1st retry\n"
                               "Error while sending to 'a@example.com'. Stopping.\n"
                               "Error while sending the message..\n"
                               "Summary: 0 sent, 1 failed, 0 skipped, 4 left\n"
                               "  failed: record 1 (a@example.com): " + File("dry/00001.eml") + ": Is a directory\n");
}

TEST_F(CliSendTest, ZeroRetriesMakesNoAttempt)
{
    WriteFiveRecords();
    WriteSettings("[Send Options]\nRetry Count=0\nSleep Time=0\n");
    CLoopbackSmtpServer server({});
    const CliResult run = RunCli({"send", File("five.qlr"), "--server", "127.0.0.1:" + std::to_string(server.Port()),
                                  "--sender", "me@x", "--on-failure", "continue"},
                                 Folder());
    EXPECT_EQ(run.exitCode, 1);
    // No connection at all shows that the failures come from the retry count and not from the
    // server.
    EXPECT_EQ(server.Connections(), 0);
    // Three lines per record, the final message, the summary and its five failed records.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 5 * 3 + 1 + 1 + 5) << run.err;
    EXPECT_NE(run.err.find("Summary: 0 sent, 5 failed, 0 skipped, 0 left\n"
                           "  failed: record 1 (a@example.com): no attempt (Retry Count is 0)\n"),
              std::string::npos);
    EXPECT_NE(run.err.find("Error while sending to 'a@example.com'."), std::string::npos);
    // Under "continue" a failed record loses its active mark although its sent mark stays 0. That
    // is why the summary reports 0 left, and another run would pass these records over.
    for (const CRecord& record : ReadRecords("five.qlr")) {
        EXPECT_EQ(record.active, 0);
        EXPECT_EQ(record.sent, 0);
    }
}

TEST_F(CliSendTest, FailTwiceThenDeliver)
{
    WriteFiveRecords();
    // The list is used up one connection at a time, and connections after its end are accepted.
    // Both failures therefore fall on the first record.
    CLoopbackSmtpServer server({Behaviour::DeferRecipient, Behaviour::Drop});
    const CliResult run = RunCli({"send", File("five.qlr"), "--server", "127.0.0.1:" + std::to_string(server.Port()),
                                  "--sender", "me@x"},
                                 Folder());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Two failed attempts and five deliveries make seven, so every attempt and every mail opens a
    // connection of its own. No settings are written here, so the default retry count must allow
    // at least three attempts.
    EXPECT_EQ(server.Connections(), 7);
    EXPECT_EQ(server.Delivered(), (std::vector<std::string>{"a@example.com", "b@example.com", "c@example.com",
                                                            "d@example.com", "e@example.com"}));
    EXPECT_NE(run.err.find("Sending to a@example.com   0 msg. sent    0 msg. failed  2nd retry\n"
                           "Sending to a@example.com   1 msg. sent    0 msg. failed  2nd retry\n"),
              std::string::npos)
        << run.err;
    for (const CRecord& record : ReadRecords("five.qlr"))
        EXPECT_EQ(record.sent, 1);
}

TEST_F(CliSendTest, StopAtTheSecondOfFive)
{
    WriteFiveRecords();
    WriteSettings("[Send Options]\nRetry Count=2\nSleep Time=0\nException Dialog Default=1\n");
    // The first connection is accepted and the ones after it get the second argument's behaviour,
    // so record a is delivered and b is deferred each time.
    CLoopbackSmtpServer server({Behaviour::Accept}, Behaviour::DeferRecipient);
    const CliResult run = RunCli({"send", File("five.qlr"), "--server", "127.0.0.1:" + std::to_string(server.Port()),
                                  "--sender", "me@x"},
                                 Folder());
    EXPECT_EQ(run.exitCode, 1);
    // One connection delivers a, and Retry Count=2 gives b two attempts, which makes three. The
    // records c to e are not tried.
    EXPECT_EQ(server.Connections(), 3);
    EXPECT_NE(run.err.find("Error while sending to 'b@example.com'."), std::string::npos);
    const std::string ending = "Error while sending the message..\n"
                               "Summary: 1 sent, 1 failed, 0 skipped, 3 left\n"
                               "  failed: record 2 (b@example.com): RCPT failed: the server answered 451, expected 250: \"451 try again later\"\n";
    // Were the output shorter than the expected ending, the subtraction below would wrap around
    // and substr would throw instead of reporting a failed check.
    ASSERT_GE(run.err.size(), ending.size());
    EXPECT_EQ(run.err.substr(run.err.size() - ending.size()), ending);
    EXPECT_EQ(run.err.find("Send aborted"), std::string::npos);
    const std::vector<CRecord> records = ReadRecords("five.qlr");
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].sent, 1);
    EXPECT_EQ(records[0].active, 0);
    // After a stop the failed record b stays active along with the untried c to e, so a later run
    // can take them up. This differs from "continue", which clears the mark of a failed record.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(records[i].active, 1) << i;
}

TEST_F(CliSendTest, ServerThatNeverAnswersFailsWithinTheSocketTimeout)
{
    WriteFiveRecords();
    WriteSettings("[Send Options]\nRetry Count=1\nSleep Time=0\nSocket Timeout=1\n");
    CServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start({"/usr/bin/python3", std::string(QUILLERY_SUPPORT_DIR) + "/scripted_smtp_server.py",
                              File("transcript"), "--lifetime", "20", "hang"},
                             10000, &error))
        << error;
    const auto start = std::chrono::steady_clock::now();
    const CliResult run = RunCli({"send", File("five.qlr"), "--server", "127.0.0.1:" + std::to_string(server.Port()),
                                  "--sender", "me@x", "--on-failure", "stop"},
                                 Folder(), 30000);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The bound is well above the one-second socket timeout, yet below the server's lifetime of 20
    // and the run's limit of 30000. A run that ended through either of those would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_NE(run.err.find("Error while sending the message..\n"), std::string::npos);
    EXPECT_EQ(ReadRecords("five.qlr")[0].active, 1);
}

TEST_F(CliSendTest, NoSaveLeavesTheDocumentAlone)
{
    WriteFiveRecords();
    const std::string before = ReadFileBytes(File("five.qlr"));
    CLoopbackSmtpServer server({});
    const CliResult run = RunCli({"send", File("five.qlr"), "--server", "127.0.0.1:" + std::to_string(server.Port()),
                                  "--sender", "me@x", "--no-save"},
                                 Folder());
    EXPECT_EQ(run.exitCode, 0);
    // Five deliveries show that there were marks to save, which gives the unchanged bytes below
    // their meaning.
    EXPECT_EQ(server.Delivered().size(), 5u);
    EXPECT_EQ(ReadFileBytes(File("five.qlr")), before);
}

}  // namespace
