/*
 * Checks that what the set command stores in a document, such as subject, body, copy lines, reply
 * address and the HTML switch, comes out right in the mails sent from it. The usual path is set,
 * then import for the records, then preview or send, with the results read from the program's
 * output, from the document and from the server's files. Mails that reach the Python server are
 * numbered through the whole test, and CheckMail hands one of them to a checking script.
 * StartServer must come before a run that mails for real, since it also writes the transport with
 * the server's port. The last tests need no server and look at how set treats existing content and
 * bad arguments.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "clifixture.h"
#include "clirunner.h"
#include "document/documentfile.h"
#include "serverprocess.h"

namespace {

const std::string kPython = "/usr/bin/python3";

class CliSetTest : public CliTest {
protected:
    std::string Doc() const { return File("offer.qlr"); }

    // Builds the mailing the way a script would: set, then import.
    void BuildMailing()
    {
        WriteFileBytes(File("body.txt"), "Dear <%FIELD_Name%>,\nhere is your offer.\n");
        // Three header lines name the delimiter, the mail field and the fields, and the records
        // follow. Ann has a Boss and Bob's is empty, so one mailing covers both a filled and an
        // empty Cc line.
        WriteFileBytes(File("people.txt"),
                       "Delimiter:;\r\nEmail:Mail\r\nHeadings:Name;Mail;Boss\r\n"
                       "Ann;ann@example.com;Boss Lee <boss@example.com>\r\n"
                       "Bob;bob@example.com;\r\n");
        // The Cc text holds a field tag and is filled in per record, while the Bcc and Reply-To
        // texts are the same for all of them.
        const CliResult set = RunCli({"set", Doc(), "--subject", "Offer for <%FIELD_Name%>", "--body-file",
                                      File("body.txt"), "--cc", "<%FIELD_Boss%>", "--bcc", "archive@example.com",
                                      "--reply-to", "Desk <desk@example.com>"},
                                     Folder());
        ASSERT_EQ(set.exitCode, 0) << set.err;
        const CliResult import = RunCli({"import", Doc(), File("people.txt")}, Folder());
        ASSERT_EQ(import.exitCode, 0) << import.err;
    }

    // check_mail.py on the Nth received mail (from 1); its exit code.
    int CheckMail(int number, std::vector<std::string> checks)
    {
        // The number is appended to a fixed "mail-000", so this works for mails 1 to 9.
        const std::string stem = File("mail-000" + std::to_string(number));
        std::vector<std::string> argv = {kPython, std::string(QUILLERY_SUPPORT_DIR) + "/check_mail.py", stem + ".eml",
                                         "--envelope", stem + ".json", "--mail-from", "me@example.com"};
        // The caller's checks follow the fixed arguments. The sender expected there has to match
        // the one StartServer writes into the transport.
        argv.insert(argv.end(), checks.begin(), checks.end());
        return RunProcess(argv, 20000);
    }

    // A storing server writing into the test folder, and the transport pointed at it.
    void StartServer()
    {
        std::string error;
        // A failed ASSERT leaves this helper but not the test that called it, so callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE to stop there as well.
        ASSERT_TRUE(m_server.Start({kPython, std::string(QUILLERY_SUPPORT_DIR) + "/smtp_server.py", Folder(),
                                    "--lifetime", "60"},
                                   10000, &error))
            << error;
        WriteTransport("127.0.0.1:" + std::to_string(m_server.Port()), "me@example.com");
    }

    // Kept as a member because the server is started in a helper and has to outlive it, until the
    // test has read its mails.
    CServerProcess m_server;
};

TEST_F(CliSetTest, MailingBuiltWithSetAndImportSendsCcReplyToAndBcc)
{
    BuildMailing();

    const CliResult preview = RunCli({"preview", Doc()}, Folder());
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    // One search string covers several headers, so their order is checked along with their
    // content.
    EXPECT_NE(preview.out.find("Subject: Offer for Ann\r\nTo: ann@example.com\r\nCc: Boss Lee <boss@example.com>\r\n"
                               "Reply-To: Desk <desk@example.com>\r\nX-Mailer: "),
              std::string::npos)
        << preview.out;
    // The body file was written with bare line feeds, and the mail must have CR LF. The empty line
    // before "Dear" marks the end of the headers.
    EXPECT_NE(preview.out.find("\r\n\r\nDear Ann,\r\nhere is your offer.\r\n"), std::string::npos) << preview.out;
    EXPECT_EQ(preview.out.find("Bcc"), std::string::npos);
    // The Bcc address goes to the error output, apart from the mail text, so whoever previews
    // still learns of it while the mail does not show it.
    EXPECT_EQ(preview.err, "Bcc (envelope only): archive@example.com\n");

    ASSERT_NO_FATAL_FAILURE(StartServer());
    // Both mail forms, and one session kept for both mails; the marks left unsaved so each run
    // mails the same records.
    int mail = 0;
    const std::pair<const char*, const char*> runs[] = {{"classic", "1"}, {"standard", "1"}, {"standard", "2"}};
    for (const auto& [form, perConnection] : runs) {
        SCOPED_TRACE(std::string(form) + " per connection " + perConnection);
        const CliResult run =
            RunCli({"send", Doc(), "--mail-format", form, "--per-connection", perConnection, "--no-save"}, Folder());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The counter still has its value from before this run, and a run sends two mails. The
        // three passes therefore wait for mails 2, 4 and 6, the last of each run.
        ASSERT_TRUE(WaitForFile(File("mail-000" + std::to_string(mail + 2) + ".json"), 5000));

        EXPECT_EQ(CheckMail(++mail, {"--header", "Subject=Offer for Ann", "--header", "Cc=Boss Lee <boss@example.com>",
                                     "--header", "Reply-To=Desk <desk@example.com>", "--no-header", "Bcc",
                                     "--body-contains", "Dear Ann,", "--rcpt", "ann@example.com", "--rcpt",
                                     "boss@example.com", "--rcpt", "archive@example.com"}),
                  0);
        // Bob's Boss field is empty: no Cc line, and only Bcc joins him in the envelope.
        EXPECT_EQ(CheckMail(++mail, {"--no-header", "Cc", "--no-header", "Bcc", "--header",
                                     "Reply-To=Desk <desk@example.com>", "--rcpt", "bob@example.com", "--rcpt",
                                     "archive@example.com"}),
                  0);
    }

    // A test mail reaches only the tester: the Reply-To line, but no Cc and no Bcc.
    const CliResult test = RunCli({"send", Doc(), "--test-to", "tester@example.com"}, Folder());
    ASSERT_EQ(test.exitCode, 0) << test.err;
    // The three runs above left six mails, so the test mail is the seventh. Adding a run to the
    // table shifts this number.
    ASSERT_TRUE(WaitForFile(File("mail-0007.json"), 5000));
    EXPECT_EQ(CheckMail(7, {"--no-header", "Cc", "--no-header", "Bcc", "--header", "Reply-To=Desk <desk@example.com>",
                            "--rcpt", "tester@example.com"}),
              0);
}

// Each record's own files travel with its mail; a record whose file is missing is held back by the
// check, and fails with the reason when sent past it: never sent without the file.
TEST_F(CliSetTest, PerRecordAttachmentsArriveAndAMissingOneFailsItsRecord)
{
    WriteFileBytes(File("body.txt"), "Dear <%FIELD_Name%>,\n<%ATTACH FIELD Files DESCRIPTION \"Your papers\" %>");
    WriteFileBytes(File("inv-ann.txt"), "Invoice for Ann\r\n");
    std::string binary;
    // Seven shares no factor with 256, so the first 256 steps produce each byte value once; i =
    // 37, for example, gives 259, which is kept as 3. The attachment thus contains zero bytes, CR,
    // LF and bytes above 127, which an encoding must carry unchanged.
    for (int i = 0; i < 300; ++i)
        binary += static_cast<char>(i * 7);
    WriteFileBytes(File("cert.bin"), binary);
    // ";" separates the paths, so the records use TAB between the fields.
    WriteFileBytes(File("people.txt"),
                   "Delimiter:\t\r\nEmail:Mail\r\nHeadings:Name\tMail\tFiles\r\n"
                   "Ann\tann@example.com\tinv-ann.txt; cert.bin\r\n"
                   "Bob\tbob@example.com\tinv-bob.txt\r\n");
    ASSERT_EQ(RunCli({"set", Doc(), "--subject", "Papers", "--body-file", File("body.txt")}, Folder()).exitCode, 0);
    ASSERT_EQ(RunCli({"import", Doc(), File("people.txt")}, Folder()).exitCode, 0);
    WriteSettings("[Send Options]\nRetry Count=1\nSleep Time=0\n");

    // Records are counted from 1 here, so this is Bob, whose file was not written.
    const CliResult preview = RunCli({"preview", Doc(), "--record", "2"}, Folder());
    EXPECT_EQ(preview.exitCode, 1);
    EXPECT_EQ(preview.err, "Cannot open attachment: inv-bob.txt\n");

    ASSERT_NO_FATAL_FAILURE(StartServer());
    // The check before the run holds Bob's record back.
    const CliResult run = RunCli({"send", Doc(), "--on-failure", "continue"}, Folder());
    // A run that held a record back ends with 4, which sets it apart from the 1 that the forced
    // run below returns for a failed record. Ann's mail goes out all the same.
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("record 2: attachment missing or unreadable: inv-bob.txt\n"), std::string::npos) << run.err;
    ASSERT_TRUE(WaitForFile(File("mail-0001.json"), 5000));
    // Sent past the check, the record fails instead of going out without its file.
    const CliResult forced = RunCli({"send", Doc(), "--on-failure", "continue", "--force"}, Folder());
    EXPECT_EQ(forced.exitCode, 1);
    EXPECT_NE(forced.err.find("Cannot open attachment: inv-bob.txt\n"), std::string::npos) << forced.err;
    // Three parts are the text and two files. Ann's field separates the paths with a semicolon and
    // a blank, and the blank must not become part of the second name.
    EXPECT_EQ(CheckMail(1, {"--parts", "3", "--attachment",
                            "inv-ann.txt=" + File("inv-ann.txt"), "--attachment", "cert.bin=" + File("cert.bin"),
                            "--rcpt", "ann@example.com"}),
              0);
    const std::string received = ReadFileBytes(File("mail-0001.eml"));
    const std::string description = "Content-Description: Your papers\r\n";
    const std::size_t first = received.find(description);
    ASSERT_NE(first, std::string::npos);
    // The second search starts one character after the first hit, so it succeeds only if the
    // description stands on both attachments.
    EXPECT_NE(received.find(description, first + 1), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(File("mail-0002.json")));
    const std::vector<CRecord> records = ReadRecords("offer.qlr");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].sent, 1);
    EXPECT_EQ(records[1].sent, 0);
}

// "Send as HTML too": the standard form carries the Markdown body as HTML, a field value showing
// as text; the classic form says it has no such part and sends the plain mail.
TEST_F(CliSetTest, HtmlPartArrivesInTheStandardFormWithFieldValuesEscaped)
{
    WriteFileBytes(File("body.txt"), "Dear **<%FIELD_Name%>**,\n\n- your offer\n");
    // The name consists of characters that have a meaning in HTML, so a value inserted without
    // escaping would turn into a tag.
    WriteFileBytes(File("people.txt"), "Delimiter:;\r\nEmail:Mail\r\nHeadings:Name;Mail\r\n<b>&;ann@example.com\r\n");
    ASSERT_EQ(RunCli({"set", Doc(), "--subject", "S", "--body-file", File("body.txt"), "--html", "on"}, Folder())
                  .exitCode,
              0);
    ASSERT_EQ(RunCli({"import", Doc(), File("people.txt")}, Folder()).exitCode, 0);
    CDocumentData data;
    ASSERT_TRUE(LoadDocumentFile(Doc(), data));
    EXPECT_TRUE(data.extras.sendHtml);

    ASSERT_NO_FATAL_FAILURE(StartServer());
    const CliResult standard = RunCli({"send", Doc(), "--mail-format", "standard", "--no-save"}, Folder());
    ASSERT_EQ(standard.exitCode, 0) << standard.err;
    ASSERT_TRUE(WaitForFile(File("mail-0001.json"), 5000));
    // The plain part keeps the Markdown signs and the name as typed. In the HTML part the stars
    // become a strong element, and the name inside it is escaped. The Markdown is therefore turned
    // into HTML without the field's own characters being taken as markup.
    EXPECT_EQ(CheckMail(1, {"--body-contains", "Dear **<b>&**,", "--html-contains",
                            "<p>Dear <strong>&lt;b&gt;&amp;</strong>,</p>", "--html-contains",
                            "<li>your offer</li>", "--rcpt", "ann@example.com"}),
              0);

    // The run before used --no-save, so the same record is still active and arrives again as mail
    // 2.
    const CliResult classic = RunCli({"send", Doc(), "--mail-format", "classic", "--no-save"}, Folder());
    ASSERT_EQ(classic.exitCode, 0) << classic.err;
    EXPECT_NE(classic.err.find("applies to the standard mail form only"), std::string::npos) << classic.err;
    ASSERT_TRUE(WaitForFile(File("mail-0002.json"), 5000));
    EXPECT_EQ(ReadFileBytes(File("mail-0002.eml")).find("text/html"), std::string::npos);

    ASSERT_EQ(RunCli({"set", Doc(), "--html", "off"}, Folder()).exitCode, 0);
    // The same object is loaded a second time while it still holds true from the first load, so
    // the load has to set the switch to false.
    ASSERT_TRUE(LoadDocumentFile(Doc(), data));
    EXPECT_FALSE(data.extras.sendHtml);
    // The switch takes on or off, and another word is refused as a usage error.
    EXPECT_EQ(RunCli({"set", Doc(), "--html", "yes"}, Folder()).exitCode, 2);
}

TEST_F(CliSetTest, ClassicFormWarnsAboutANonAsciiCopyLine)
{
    WriteDocument("offer.qlr", "S", "B", {""}, "(none)", {{"ann@example.com", 1, 0}});
    // The literal is split because a hex escape takes in as many hex digits as follow it, and the
    // "c" would be read as one.
    ASSERT_EQ(RunCli({"set", Doc(), "--reply-to", "B\xC3\xA4" "cker <baker@example.com>"}, Folder()).exitCode, 0);
    const CliResult run = RunCli({"send", Doc(), "--sender", "me@example.com", "--dry-run", File("dry"), "--no-save",
                                  "--mail-format", "classic"},
                                 Folder());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The warning has to be the first thing on the error output, ahead of the statuses. Subject
    // and body are plain ASCII, so the reply address alone brings it up, and the run still
    // succeeds.
    EXPECT_EQ(run.err.rfind("Warning: This mailing holds characters outside ASCII.", 0), 0u) << run.err;
}

TEST_F(CliSetTest, SetKeepsTheRecordsAndEmptyTextsLeaveTheClassicBytes)
{
    // The record starts with its sent mark at 1, so a set that rebuilt the records from their text
    // would be noticed below.
    WriteDocument("offer.qlr", "S", "B", {"Name", "Mail"}, "Mail", {{"Ann;ann@example.com", 1, 1}});
    const std::string classic = ReadFileBytes(Doc());
    ASSERT_EQ(RunCli({"set", Doc(), "--cc", "c@example.com", "--reply-to", "r@example.com"}, Folder()).exitCode, 0);
    CDocumentData data;
    ASSERT_TRUE(LoadDocumentFile(Doc(), data));
    EXPECT_EQ(data.extras.cc, "c@example.com");
    EXPECT_EQ(data.extras.replyTo, "r@example.com");
    EXPECT_EQ(data.subject, "S");
    const std::vector<CRecord> records = ReadRecords("offer.qlr");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sent, 1);

    // The equals sign with nothing after it passes an empty value, which clears the text. The
    // document must then match its first bytes exactly, so a cleared text may leave no trace in
    // the file.
    ASSERT_EQ(RunCli({"set", Doc(), "--cc=", "--reply-to="}, Folder()).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(Doc()), classic);
}

TEST_F(CliSetTest, BadInputChangesNothing)
{
    WriteDocument("offer.qlr", "S", "B", {"Name"}, "(none)", {{"x@example.com", 1, 0}});
    const std::string before = ReadFileBytes(Doc());
    struct Case {
        const char* rule;
        std::vector<std::string> args;
        const char* errorPart;
    };
    // The first case also passes a valid new subject. Since the document must stay as it was, set
    // may not save the subject before it finds that the body file cannot be read.
    const Case kCases[] = {
        {"missing_body_file", {"set", Doc(), "--subject", "New", "--body-file", File("none.txt")}, "none.txt"},
        {"unknown_option", {"set", Doc(), "--to", "x"}, "unknown option '--to'"},
        {"no_document", {"set"}, "missing arguments"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rule);
        const CliResult result = RunCli(c.args, Folder());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.errorPart), std::string::npos) << result.err;
        EXPECT_EQ(ReadFileBytes(Doc()), before);
    }
    EXPECT_FALSE(std::filesystem::exists(File("new.qlr")));
}

}  // namespace
