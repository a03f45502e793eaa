/*
 * Drives the command line program as a child process against a loopback SMTP server and checks
 * what its user relies on: exit codes, messages, log lines, record marks and delivered mails. Each
 * test writes m.qlr into the fixture's temporary folder, runs the program on it and compares the
 * results whole or by fragment. SetUp has to come first, because it supplies the folder, the
 * settings and the attachment that the tests build on. In these tests exit code 0 stands for
 * success, 1 for failed mails, 2 for a refused argument and 4 for a problem in a record or
 * address.
 */
#include <chrono>
#include <string>
#include <vector>

#include <unistd.h>

#include "clifixture.h"
#include "clirunner.h"
#include "loopbacksmtp.h"

namespace {

using Behaviour = CLoopbackSmtpServer::Behaviour;

// Keeps empty pieces, so a separator at the end yields one more empty string: "a\n" gives "a" and
// "", and an empty text gives a single "". Lines relies on this to drop what follows the last LF.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

class CliTrustTest : public CliTest {
protected:
    void SetUp() override
    {
        // The base class creates the folder that File() points into, so it must run first; the
        // settings it writes are replaced below.
        CliTest::SetUp();
        WriteFileBytes(File("prices.txt"), std::string(2000, 'p'));
        // Retry Count is the total number of attempts, not the number of extra ones: the run log
        // test sees exactly two for a mail that keeps failing. The short timeout limits how long a
        // hanging connection holds a test up.
        WriteSettings("[Send Options]\nRetry Count=2\nSleep Time=0\nSocket Timeout=1\n");
    }
    std::string Server(const CLoopbackSmtpServer& server) const { return "127.0.0.1:" + std::to_string(server.Port()); }
    CliResult Send(const CLoopbackSmtpServer& server, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"send", File("m.qlr"), "--server", Server(server), "--sender", "me@example.com",
                                         "--on-failure", "continue"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args, Folder());
    }
    // Lines of a text, without the empty one after the last LF.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines = Split(text, '\n');
        if (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }
};

// The two numbers of a record are its active and sent marks. Old is inactive, so its malformed
// address goes unreported, yet it still takes number 3 and Cid is record 4. Bob is marked sent but
// still active, so he counts: six active records, of which Ann and Bob are ready.
TEST_F(CliTrustTest, CheckReportsEveryKindOfProblemWithItsRecord)
{
    // One record per problem; the field "Tag" carries each record's own broken piece of text.
    WriteDocument("m.qlr", "<%FIELD_Subject%>", "Dear <%FIELD_Name%>,<%FIELD_Tag%>\r\n", {"Name", "Mail", "Subject", "Tag"},
                  "Mail",
                  {{"Ann;ann@example.com;Hello;", 1, 0},
                   {"Bob;bob@example.com;Hello;", 1, 1},
                   {"Old;old.example.com;Hello;", 0, 0},
                   {"Cid;cid@example.com;;", 1, 0},
                   {"Dan;dan.example.com;Hello;", 1, 0},
                   {"Eve;;Hello;", 1, 0},
                   {"Fay;ANN@example.com;Hello;", 1, 0}});
    const CliResult clean = RunCli({"check", File("m.qlr")}, Folder());
    EXPECT_EQ(clean.exitCode, 4);
    EXPECT_EQ(clean.out,
              "record 4: empty subject\n"
              "record 5: malformed address (no \"@\"): \"dan.example.com\"\n"
              "record 6: no address\n"
              "record 7: same address as record 1: ANN@example.com\n"
              "6 active records checked: 2 ready, 4 with problems.\n");

    // The tags left in the body. Field values are not scanned, so the broken tags come from
    // the body template itself here, one record each.
    const std::string body = "<%FIELD_Nmae%> <%ATTACH \"" + File("inv-<%FIELD_Name%>.pdf") + "\" %> <%Field_Name%> <%FILE " +
                             File("gone.txt") + " %> <%ATTACH \"" + File("missing.pdf") + "\" %> <%ATTACH \"" +
                             File("prices.txt") + "\" %>";
    WriteDocument("m.qlr", "Hi", body, {"Name", "Mail"}, "Mail", {{"Ann;ann@example.com", 1, 0}});
    // prices.txt alone has 2000 bytes, so the limit of 1000 is exceeded whatever the headers add.
    const CliResult tags = RunCli({"check", File("m.qlr"), "--max-size", "1000"}, Folder());
    EXPECT_EQ(tags.exitCode, 4);
    const std::vector<std::string> lines = Lines(tags.out);
    // Six problems of one record plus the summary make seven lines. The problems come in the order
    // of their tags in the body, with the size last. The assertion ends the test before a shorter
    // vector is indexed.
    ASSERT_EQ(lines.size(), 7u) << tags.out;
    EXPECT_EQ(lines[0], "record 1: unknown field \"Nmae\" in the body");
    EXPECT_EQ(lines[1], "record 1: field tag in an ATTACH path (paths are not expanded) in the body: " +
                            File("inv-<%FIELD_Name%>.pdf"));
    // Tags are case-sensitive: "Field_Name" is malformed even though a field Name exists, while
    // "FIELD_Nmae" is well formed and merely unknown.
    EXPECT_EQ(lines[2], "record 1: malformed tag in the body: <%Field_Name%>");
    EXPECT_EQ(lines[3], "record 1: file missing or unreadable in the body: " + File("gone.txt"));
    EXPECT_EQ(lines[4], "record 1: attachment missing or unreadable in the body: " + File("missing.pdf"));
    // rfind with position 0 can match only at the start, which makes this a prefix test. The byte
    // count between the two checked fragments is left open.
    EXPECT_EQ(lines[5].rfind("record 1: the mail has ", 0), 0u) << lines[5];
    EXPECT_NE(lines[5].find(" bytes, more than the server's limit of 1000"), std::string::npos);
    EXPECT_EQ(lines[6], "1 active records checked: 0 ready, 1 with problems.");

    WriteDocument("m.qlr", "Hi", "Dear <%FIELD_Name%>", {"Name", "Mail"}, "Mail", {{"Ann;ann@example.com", 1, 0}});
    const CliResult ready = RunCli({"check", File("m.qlr")}, Folder());
    EXPECT_EQ(ready.exitCode, 0);
    EXPECT_EQ(ready.out, "1 active records checked: 1 ready, 0 with problems.\n");
}

TEST_F(CliTrustTest, SendHoldsBackRecordsWithProblemsUnlessForced)
{
    // The second record's subject comes out empty.
    WriteDocument("m.qlr", "<%FIELD_Name%>", "Dear <%FIELD_Name%>", {"Name", "Mail"}, "Mail",
                  {{"Ann;ann@example.com", 1, 0}, {";bob@example.com", 1, 0}, {"Cid;cid@example.com", 1, 0}});
    CLoopbackSmtpServer server({});
    const CliResult run = Send(server);
    // A record held back is enough for exit code 4, although no delivery failed.
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_EQ(server.Delivered(), (std::vector<std::string>{"ann@example.com", "cid@example.com"}));
    EXPECT_EQ(run.err.rfind("record 2: empty subject\n"
                            "1 records with problems are not sent (--force sends them anyway).\n",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("Summary: 2 sent, 0 failed, 1 skipped, 0 left\n"
                           "  skipped: record 2 (bob@example.com): empty subject\n"),
              std::string::npos)
        << run.err;
    const std::vector<CRecord> records = ReadRecords("m.qlr");
    ASSERT_EQ(records.size(), 3u);
    // Being skipped changes neither mark, so the record is still open for the forced run below.
    EXPECT_EQ(records[1].active, 1);
    EXPECT_EQ(records[1].sent, 0);

    const CliResult forced = Send(server, {"--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // Both runs share one server, so its list grows: ann, cid, then bob. If the forced run had
    // sent every record again, cid would come last.
    EXPECT_EQ(server.Delivered().back(), "bob@example.com");
    EXPECT_NE(forced.err.find("Sending 1 records with problems anyway (--force).\n"), std::string::npos);
}

TEST_F(CliTrustTest, RunLogHasALinePerRecordAndFailuresAreToldApart)
{
    // With one empty field name and "(none)" as the address field, the whole record text serves as
    // the address.
    WriteDocument("m.qlr", "S", "B", {""}, "(none)",
                  {{"a@example.com", 1, 0}, {"b@example.com", 1, 0}, {"c@example.com", 1, 0}, {"d@example.com", 1, 0}});
    // Delivered; refused for good (one attempt); timed out twice; refused for now twice.
    CLoopbackSmtpServer server({Behaviour::Accept, Behaviour::RefuseRecipient, Behaviour::Hang, Behaviour::Hang,
                                Behaviour::DeferRecipient, Behaviour::DeferRecipient});
    // A relative name in the settings is relative to the document's folder, not the current one.
    WriteSettings("[Send Options]\nRetry Count=2\nSleep Time=0\nSocket Timeout=1\n[Log File]\nFile Name=run.log\n");
    WriteFileBytes(File("run.log"), "earlier line\n");
    // Send() starts in the document's folder, where both readings of the relative log name would
    // give the same file. Starting in "/" tells them apart.
    const CliResult run = RunCli({"send", File("m.qlr"), "--server", Server(server), "--sender", "me@example.com",
                                  "--on-failure", "continue"},
                                 "/");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Each connection uses up one behaviour, so their list has to follow the records and their
    // retries in order: 1 + 1 + 2 + 2 = 6.
    EXPECT_EQ(server.Connections(), 6);

    const std::vector<std::string> lines = Lines(ReadFileBytes(File("run.log")));
    // The log is appended to: the earlier line survives and four records add one line each.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "earlier line");
    struct Expected {
        const char* number;
        const char* address;
        const char* outcome;
        const char* attempts;
        const char* reply;
    };
    // A 550 refusal is not retried, while a timeout and a 451 refusal use up both attempts. The
    // last column holds the server's reply code or the error text.
    const Expected expected[] = {
        {"1", "a@example.com", "sent", "1", "250"},
        {"2", "b@example.com", "failed", "1", "RCPT failed: the server answered 550, expected 250: \"550 no such user\""},
        {"3", "c@example.com", "failed", "2", "HELO failed: connection timed out"},
        {"4", "d@example.com", "failed", "2", "RCPT failed: the server answered 451, expected 250: \"451 try again later\""},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The index i + 1 steps over the earlier line. The tabs separate time, number, address,
        // outcome, attempts and reply.
        const std::vector<std::string> fields = Split(lines[i + 1], '\t');
        ASSERT_EQ(fields.size(), 6u) << lines[i + 1];
        // The time differs from run to run, so only its length of 25 characters is compared.
        EXPECT_EQ(fields[0].size(), std::string("2026-12-24 18:30:00 +0000").size()) << fields[0];
        EXPECT_EQ(fields[1], expected[i].number);
        EXPECT_EQ(fields[2], expected[i].address);
        EXPECT_EQ(fields[3], expected[i].outcome);
        EXPECT_EQ(fields[4], expected[i].attempts);
        EXPECT_EQ(fields[5], expected[i].reply);
    }
    EXPECT_NE(run.err.find("Summary: 1 sent, 3 failed, 0 skipped, 0 left\n"
                           "  failed: record 2 (b@example.com): RCPT failed: the server answered 550, expected 250: \"550 no such user\"\n"),
              std::string::npos)
        << run.err;

    // --log names another file (as the shell sees it); held-back records are logged as skipped.
    WriteDocument("m.qlr", "S", "B", {""}, "(none)", {{"e@example.com", 1, 0}, {"not-an-address", 1, 0}});
    // The six listed behaviours are used up by now, and the server accepts this further
    // connection.
    const CliResult second = RunCli({"send", File("m.qlr"), "--server", Server(server), "--sender", "me@example.com",
                                     "--log", "other.log"},
                                    Folder());
    EXPECT_EQ(second.exitCode, 4) << second.err;
    const std::vector<std::string> other = Lines(ReadFileBytes(File("other.log")));
    ASSERT_EQ(other.size(), 2u);
    // The fragments begin at the first tab, which leaves the time out of the comparison.
    EXPECT_NE(other[0].find("\t1\te@example.com\tsent\t1\t250"), std::string::npos) << other[0];
    // A held-back record shows 0 attempts, with the problem in place of a reply.
    EXPECT_NE(other[1].find("\t2\tnot-an-address\tskipped\t0\tmalformed address (no \"@\"): \"not-an-address\""),
              std::string::npos)
        << other[1];
    // Still five lines: the log given by the option replaces the one from the settings instead of
    // adding to it.
    EXPECT_EQ(Lines(ReadFileBytes(File("run.log"))).size(), 5u);
}

TEST_F(CliTrustTest, TestSendLeavesEveryMarkAndFileUnchanged)
{
    // Ann is inactive, so a test mail without --record is built from record 2, the first active
    // one. --record can still choose record 1.
    WriteDocument("m.qlr", "Hi <%FIELD_Name%>", "Dear <%FIELD_Name%>", {"Name", "Mail"}, "Mail",
                  {{"Ann;ann@example.com", 0, 1}, {"Bob;bob@example.com", 1, 0}, {"Cid;cid@example.com", 1, 0}});
    const std::string before = ReadFileBytes(File("m.qlr"));
    CLoopbackSmtpServer server({});
    const CliResult first = Send(server, {"--test-to", "me@example.com"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "Test mail of record 2 to me@example.com sent.\n");
    const CliResult chosen = Send(server, {"--test-to", "Me <me@example.com>", "--record", "1", "--dry-run", File("dry")});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
    EXPECT_NE(ReadFileBytes(File("dry/00001.eml")).find("Subject: Hi Ann\r\n"), std::string::npos);
    // The dry run wrote its mail to a folder, so the server knows only the first test mail.
    EXPECT_EQ(server.Delivered(), std::vector<std::string>{"me@example.com"});

    // The message names record 2 because its text would fill the mail, but the problem lies in the
    // test address.
    const CliResult bad = Send(server, {"--test-to", "me.example.com"});
    EXPECT_EQ(bad.exitCode, 4);
    EXPECT_EQ(bad.err, "record 2: test address: malformed address (no \"@\"): \"me.example.com\"\n"
                       "The test mail was not sent (use --force to send it anyway).\n");
    // The document has three records, so 9 is refused as an argument (2) and not reported as a
    // record problem (4).
    const CliResult outOfRange = Send(server, {"--test-to", "me@example.com", "--record", "9"});
    EXPECT_EQ(outOfRange.exitCode, 2);

    EXPECT_EQ(ReadFileBytes(File("m.qlr")), before);
    // access() returns 0 for an existing file, so these two checks prove that neither a marks file
    // nor a log was created.
    EXPECT_NE(access(File("m.qlr.marks").c_str(), F_OK), 0);
    EXPECT_NE(access(File("Quillery.log").c_str(), F_OK), 0);
    // Four runs but one connection: the dry run, the malformed address and the bad record number
    // end without reaching the server.
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(CliTrustTest, PaceOptionsWaitBetweenMailsAndRefuseBadValues)
{
    WriteDocument("m.qlr", "S", "B", {""}, "(none)", {{"a@example.com", 1, 0}, {"b@example.com", 1, 0}});
    CLoopbackSmtpServer server({});
    EXPECT_EQ(Send(server, {"--pause", "-1"}).exitCode, 2);
    EXPECT_EQ(Send(server, {"--per-hour", "x"}).exitCode, 2);
    // Bad values are refused before the server is contacted, so both records are still unsent for
    // the timed run.
    EXPECT_EQ(server.Connections(), 0);
    const auto start = std::chrono::steady_clock::now();
    const CliResult run = Send(server, {"--pause", "400", "--per-hour", "0"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Two mails have one gap between them, hence a single pause of 400 ms. Only the lower bound is
    // checked, since starting the process and the SMTP dialogue add time of their own.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(server.Delivered().size(), 2u);
}

}  // namespace
