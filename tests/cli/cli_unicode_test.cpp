/*
 * Follows text in several scripts from an import file through the document, the preview and the
 * sent mail, and back into the saved document. MakeMailing builds the document and attachment and
 * must run before anything else in a test. The standard form is checked by a Python script against
 * the values in kRecipients, on mails stored by a separate server process. The classic form is
 * checked on the raw bytes of a dry run, where characters outside ISO-8859-1 turn into question
 * marks.
 */
#include <string>
#include <vector>

#include "clifixture.h"
#include "clirunner.h"
#include "serverprocess.h"

namespace {

const std::string kSupport = QUILLERY_SUPPORT_DIR;

// Subject and body as a user types them: an en dash and "€" that ISO-8859-1 lacks.
const std::string kSubject = "Offer for <%FIELD_Name%> \u2013 \u00FCn\u00EFc\u00F8d\u00E9";
// No line break follows the ATTACH tag, so once the tag is taken out "Bye" starts the line right
// after "prices inside.", as both tests expect.
const std::string kBody =
    "Dear <%FIELD_Name%> from <%FIELD_City%>,\r\n"
    "\u20AC prices inside.\r\n"
    "<%ATTACH \"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC.txt\" DESCRIPTION \"\u03A4\u03B9\u03BC\u03AD\u03C2 \U0001F600\" %>"
    "Bye\r\n";
// Must equal the name inside the ATTACH tag of kBody: the file is created under this name and
// looked for in the mail.
const std::string kAttachmentName = "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC.txt";
const std::string kSender = "Ada Sender <news@example.org>";

// The expected values for one imported record. The header and envelope forms are kept apart
// because a display name belongs in the To header but not in RCPT TO.
struct Recipient {
    std::string name;
    std::string city;
    std::string to;        // as the parsed To header gives it back
    std::string envelope;  // the RCPT TO address
};

// The order must match the import file, because entry i is compared with record i and with stored
// mail i + 1. The Arabic name is quoted because it holds a comma, which would otherwise separate
// two addresses.
const std::vector<Recipient> kRecipients = {
    {"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1", "\u0391\u03B8\u03AE\u03BD\u03B1",
     "\u0395\u03BB\u03AD\u03BD\u03B7 <greek@example.org>", "greek@example.org"},
    {"\u041F\u0440\u0438\u0432\u0435\u0442", "\u041C\u043E\u0441\u043A\u0432\u0430",
     "\u0418\u0432\u0430\u043D \u041F\u0435\u0442\u0440\u043E\u0432 <cyr@example.org>", "cyr@example.org"},
    {"\u4F60\u597D", "\u5317\u4EAC", "zh@example.org", "zh@example.org"},
    {"\u0645\u0631\u062D\u0628\u0627", "\u0627\u0644\u0642\u0627\u0647\u0631\u0629",
     "\"\u0639\u0631\u0628\u064A, Team\" <ar@example.org>", "ar@example.org"},
    {"Emoji \U0001F600", "\U0001F44D", "emoji@example.org", "emoji@example.org"},
};

class CliUnicodeTest : public CliTest {
protected:
    // The templates in a document, the records imported from a UTF-8 file, the attachment in
    // the folder the runs start in.
    void MakeMailing()
    {
        // The empty record is only a placeholder; after the import the document holds as many
        // records as kRecipients.
        WriteDocument("mailing.qlr", kSubject, kBody, {""}, "(none)", {{"", 1, 0}});
        const CliResult imported = RunCli({"import", Doc(), CliDataFolder() + "/unicode_records.txt"}, Folder());
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        WriteFileBytes(File(kAttachmentName), "\u03A4\u03B9\u03BC\u03AD\u03C2: \u20AC 5\n");
    }
    std::string Doc() const { return File("mailing.qlr"); }

    // Returns the script's exit code, 0 when the mail matches. The expected body uses plain LF and
    // has nothing where the ATTACH tag stood, since the attachment is checked by its own argument.
    int CheckMail(const std::string& path, const Recipient& r)
    {
        return RunProcess({"/usr/bin/python3", kSupport + "/check_standard_mail.py", path, "--subject",
                           "Offer for " + r.name + " \u2013 \u00FCn\u00EFc\u00F8d\u00E9", "--from", kSender, "--to", r.to,
                           "--body", "Dear " + r.name + " from " + r.city + ",\n\u20AC prices inside.\nBye\n",
                           "--charset", "utf-8", "--message-id-domain", "example.org", "--attachment",
                           kAttachmentName + "=text/plain=" + File(kAttachmentName)});
    }
};

TEST_F(CliUnicodeTest, StandardFormCarriesEveryScriptFromFileToRecipient)
{
    MakeMailing();
    const std::vector<CRecord> imported = ReadRecords("mailing.qlr");
    ASSERT_EQ(imported.size(), kRecipients.size());
    // The record text keeps the column order name, address, city.
    EXPECT_EQ(imported[0].text, kRecipients[0].name + ";\u0395\u03BB\u03AD\u03BD\u03B7 <greek@example.org>;" +
                                    kRecipients[0].city);

    CServerProcess server;
    std::string error;
    // The server stores its mails in the test's folder, and Port() is used only after a successful
    // start.
    ASSERT_TRUE(server.Start({"/usr/bin/python3", kSupport + "/smtp_server.py", Folder(), "--lifetime", "60"}, 10000,
                             &error))
        << error;
    // Gives the runs below their server and sender, as neither is on their command lines.
    WriteTransport("127.0.0.1:" + std::to_string(server.Port()), kSender);

    const CliResult preview = RunCli({"preview", Doc(), "--mail-format", "standard"}, Folder());
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    WriteFileBytes(File("preview.eml"), preview.out);
    EXPECT_EQ(CheckMail(File("preview.eml"), kRecipients[0]), 0);

    const CliResult run = RunCli({"send", Doc(), "--mail-format", "standard"}, Folder());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("Warning"), std::string::npos);
    for (std::size_t i = 0; i < kRecipients.size(); ++i) {
        SCOPED_TRACE(kRecipients[i].envelope);
        // The fixed "000" fits mail numbers up to 9, enough for the five recipients.
        const std::string stem = File("mail-000" + std::to_string(i + 1));
        // The server is a process of its own, so its files are waited for and not assumed to exist
        // once the send returns.
        ASSERT_TRUE(WaitForFile(stem + ".json", 5000));
        EXPECT_EQ(CheckMail(stem + ".eml", kRecipients[i]), 0);
        EXPECT_EQ(ReadFileBytes(stem + ".json"), "{\"mail_from\": \"news@example.org\", \"rcpt_tos\": [\"" +
                                                     kRecipients[i].envelope + "\"]}");
    }

    // Saved with its marks and opened again, the document holds the same text.
    const std::vector<CRecord> saved = ReadRecords("mailing.qlr");
    ASSERT_EQ(saved.size(), imported.size());
    // The comparison with the records read before sending shows that saving the marks left the
    // text intact.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].text, imported[i].text);
        EXPECT_EQ(saved[i].sent, 1);
    }
}

TEST_F(CliUnicodeTest, ClassicFormWarnsOnceAndWritesQuestionMarks)
{
    MakeMailing();
    const CliResult run =
        RunCli({"send", Doc(), "--sender", kSender, "--dry-run", File("dry"), "--no-save", "--mail-format", "classic"},
               Folder());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string warning = "Warning: This mailing holds characters outside ASCII.";
    ASSERT_EQ(run.err.rfind(warning, 0), 0u) << run.err;
    // The search starts at 1, past the warning already found at 0, so any hit would be a second
    // one.
    EXPECT_EQ(run.err.find(warning, 1), std::string::npos);
    const std::string mail = ReadFileBytes(File("dry/00001.eml"));
    // One question mark stands for one character, not one UTF-8 byte: the Greek name has 8 letters
    // and gives 8 marks. The accented letters exist in ISO-8859-1 and become single bytes. The
    // literal is split after \xEF and \xF8 because the following c and d would be read as further
    // hex digits.
    EXPECT_NE(mail.find("\r\nSubject: Offer for ???????? ? \xFCn\xEF" "c\xF8" "d\xE9\r\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("\r\nTo: ????? <greek@example.org>\r\n"), std::string::npos);
    EXPECT_NE(mail.find("\r\n\r\nDear ???????? from ?????,\r\n? prices inside.\r\nBye\r\n"), std::string::npos);

    const CliResult bad = RunCli({"send", Doc(), "--mail-format", "fancy"}, Folder());
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("'--mail-format' takes 'classic' or 'standard'"), std::string::npos);
}

}  // namespace
