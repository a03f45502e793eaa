/*
 * Compares the text ComposeMessage builds for a mail with golden files and literal strings, byte
 * for byte. The fixture pins the zone to +0200 and hands over a fixed moment, so the Date line
 * comes out the same on any machine. Its host collects the notices about skipped attachments,
 * which the tests check beside the mail. Other tests feed line breaks into header values, attach
 * things that are no regular files, and run one CMailComposer over several mails to compare each
 * with a fresh composition. AttachmentBaseName is checked alone, as it needs neither zone nor
 * host.
 */
#include "transport/composemessage.h"
#include "transport/mailcomposer.h"
#include "transport/transporthost.h"

#include "serverprocess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Names a folder without a slash at its end; each use appends "/" and a file name.
const std::string kData = QUILLERY_TRANSPORT_DATA;
constexpr std::time_t kAugust1997 = 870782589;  // Tue 05 Aug 1997 14:03:09 in a zone of +0200

// Keeps the notices in the order they arrive, so a test can compare both their text and their
// sequence.
class CRecordingHost final : public CTransportHost {
public:
    void ShowTransportNotice(const std::string& text) override { notices.push_back(text); }
    std::vector<std::string> notices;
};

class ComposeMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // POSIX zone strings count westward, so -2 means two hours east of UTC: 12:03:09 UTC reads
        // as 14:03:09 +0200. With no summer-time rule in the string, the offset is the same all
        // year.
        setenv("TZ", "XXX-2", 1);
        // The C library may go on using the zone it read earlier until tzset() runs.
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    std::string Compose(const std::string& subject, const std::string& recipients, const std::string& body,
                        const MailAttachments& attachments = {}) {
        return ComposeMessage("sender@example.org", recipients, subject, body, attachments, kAugust1997, &host);
    }

    // GoogleTest builds a new fixture for each test, so the list starts empty; several Compose
    // calls within one test add to the same list.
    CRecordingHost host;
};

}  // namespace

TEST_F(ComposeMessageTest, PlainMailMatchesGolden) {
    // The body mixes CRLF, a bare LF and a line that starts with a dot, so the golden file fixes
    // how each of them leaves the composer.
    const std::string mail =
        Compose("Price list", "a@example.org, b@example.org", "Dear Ann,\r\nhere it is.\r\n.hidden line\nwrapped\r\n");
    EXPECT_EQ(mail, ReadWholeFile(kData + "/plain.eml"));
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(ComposeMessageTest, MultipartMatchesGoldenAndSkipsMissingFile) {
    const std::string missing = kData + "/no-such-file.txt";
    const MailAttachments attachments = {{"Prices", kData + "/att57.bin"},
                                         {"Gone", missing},
                                         {"Tail", kData + "/att58.bin"},
                                         {"Nothing", kData + "/empty.bin"}};
    const std::string mail = Compose("Files", "ann@example.org", "See the files.\r\n", attachments);
    EXPECT_EQ(mail, ReadWholeFile(kData + "/multipart.eml"));
    // Exactly one notice: the empty file is no reason for one, unlike the file that is not there.
    EXPECT_EQ(host.notices, std::vector<std::string>{"Cannot open: " + missing + "\nFile will be skipped!"});
}

// An empty subject drops the whole line instead of leaving "Subject: " with no value. The text
// also ends right after "Hi", as no line break is added to the body.
TEST_F(ComposeMessageTest, EmptySubjectLeavesTheLineOut) {
    EXPECT_EQ(Compose("", "ann@example.org", "Hi"),
              "Date: Tue, 05 Aug 1997 14:03:09 +0200\r\n"
              "From: sender@example.org\r\n"
              "Sender: sender@example.org\r\n"
              "To: ann@example.org\r\n"
              "X-Mailer: <Quillery, version 1.0>\r\n"
              "\r\n"
              "Hi");
}

// A list that is not empty makes the mail multipart, even if no file could be read. The closing
// delimiter then follows the body directly: two dashes, the boundary, two dashes.
TEST_F(ComposeMessageTest, EverySkippedAttachmentStillGivesMultipart) {
    const std::string mail = Compose("S", "ann@example.org", "Body", {{"Gone", "/no/such/file"}});
    const std::string tail = "Content-Transfer-Encoding: 7bit\r\n\r\nBody\r\n------=_NextPart_000_01BC4F39.FACCFEC0--";
    // Without this check a shorter mail would make the unsigned subtraction below wrap round and
    // substr throw.
    ASSERT_GE(mail.size(), tail.size());
    EXPECT_EQ(mail.substr(mail.size() - tail.size()), tail);
    EXPECT_EQ(host.notices.size(), 1u);
}

// Each CR and each LF becomes one blank, so CRLF leaves two blanks before "Bcc:" while the lone LF
// between the recipients leaves one.
TEST_F(ComposeMessageTest, LineBreaksInHeaderValuesCannotAddHeaders) {
    const std::string mail = ComposeMessage("me@example.org\r\nBcc: spy@example.org", "a@example.org\nb@example.org",
                                            "Hello\r\nBcc: spy@example.org", "Body", {}, kAugust1997, &host);
    // Adding 2 keeps the CRLF that ends the last header line and leaves out the blank line.
    const std::string header = mail.substr(0, mail.find("\r\n\r\n") + 2);
    EXPECT_EQ(header,
              "Date: Tue, 05 Aug 1997 14:03:09 +0200\r\n"
              "From: me@example.org  Bcc: spy@example.org\r\n"
              "Sender: me@example.org  Bcc: spy@example.org\r\n"
              "Subject: Hello  Bcc: spy@example.org\r\n"
              "To: a@example.org b@example.org\r\n"
              "X-Mailer: <Quillery, version 1.0>\r\n");
}

TEST_F(ComposeMessageTest, LineBreaksInPartHeaderValuesCannotAddHeaders) {
    CTempFolder folder;
    const std::string path = folder.File("a\nb.txt");
    // The file must really exist, as a skipped attachment would have no part headers to look at.
    ASSERT_TRUE(WriteWholeFile(path, "x"));
    const std::string mail = Compose("S", "ann@example.org", "Body", {{"Desc\r\nBcc: spy@example.org", path}});
    EXPECT_NE(mail.find("Content-Description: Desc  Bcc: spy@example.org\r\n"), std::string::npos);
    EXPECT_NE(mail.find("filename=\"a b.txt\"\r\n"), std::string::npos);
    // A break before "Bcc:" ends in LF whether it is CRLF or LF alone, so this one search covers
    // both.
    EXPECT_EQ(mail.find("\nBcc:"), std::string::npos);
}

TEST_F(ComposeMessageTest, NonRegularFilesAreSkippedWithoutBlocking) {
    CTempFolder folder;
    const std::string fifo = folder.File("pipe");
    // Nobody writes to this pipe, so an ordinary blocking open for reading would wait for ever and
    // hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string mail = Compose("S", "ann@example.org", "Body", {{"Pipe", fifo}, {"Folder", folder.Path()}});
    EXPECT_EQ(mail.find("application/octet-stream"), std::string::npos);
    EXPECT_EQ(host.notices, (std::vector<std::string>{"Cannot open: " + fifo + "\nFile will be skipped!",
                                                      "Cannot open: " + folder.Path() + "\nFile will be skipped!"}));
}

TEST_F(ComposeMessageTest, NullHostSkipsSilently) {
    const std::string mail =
        ComposeMessage("s@example.org", "a@example.org", "S", "B", {{"Gone", "/no/such/file"}}, kAugust1997, nullptr);
    EXPECT_EQ(mail.find("application/octet-stream"), std::string::npos);
}

// A composer keeps its buffers from one mail to the next: a smaller file after a larger one, a
// missing file after a present one, and a mail without attachments after both must come out
// exactly as a fresh composition would.
TEST_F(ComposeMessageTest, ReusedComposerGivesTheSameMailsAsFreshOnes) {
    const std::string big = kData + "/binary1000.bin";
    const std::string small = kData + "/att58.bin";
    // The order matters: each mail follows one whose parts were more, fewer or larger, so
    // leftovers in the buffers would show up.
    const std::vector<MailAttachments> mails = {
        {{"Big", big}, {"Small", small}}, {{"Small", small}}, {{"Gone", "/no/such/file"}}, {}, {{"Big", big}}};
    CMailComposer composer;
    for (const MailAttachments& attachments : mails) {
        // front() may not be called on an empty list, and the fourth mail has no attachments.
        SCOPED_TRACE(attachments.empty() ? "none" : attachments.front().first);
        const std::string& reused =
            composer.Compose("sender@example.org", "ann@example.org", "S", "Body\r\n", attachments, kAugust1997, &host);
        EXPECT_EQ(reused, Compose("S", "ann@example.org", "Body\r\n", attachments));
    }
}

TEST(AttachmentBaseName, AfterLastSeparatorElseFirstColon) {
    struct Case {
        const char* path;
        const char* name;
    };
    // Both kinds of slash count as separators, and the last one wins whatever colons come before
    // it. Only without a slash does the first colon cut: "a:b:c.txt" gives "b:c.txt". A path that
    // ends in a separator gives an empty name.
    const Case cases[] = {
        {"c:\\docs\\price.txt", "price.txt"}, {"c:price.txt", "price.txt"},   {"price.txt", "price.txt"},
        {"/home/ann/price.txt", "price.txt"}, {"a:b:c.txt", "b:c.txt"},       {"c:\\a/b\\c.txt", "c.txt"},
        {"folder/", ""},                      {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AttachmentBaseName(c.path), c.name);
    }
}
