/*
 * Composes mails with ComposeStandardMessage and hands them to a Python script, which parses them
 * and compares the result with expectations given as options, so an independent reader judges the
 * composer. The fixture keeps the mail and its attachments in a temporary folder and records the
 * notices shown to the host. A fixed time is passed in, which makes the Date header predictable,
 * while boundary and Message-Id differ from mail to mail. The tests without the fixture cover the
 * content type and charset found from bytes, and the choice between the classic and the standard
 * form.
 */
#include "transport/standardcomposer.h"
#include "transport/mailform.h"
#include "transport/mailcomposer.h"
#include "transport/transporthost.h"

#include "fixedzone.h"
#include "networktest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace mailtest;
using namespace networktest;

namespace {

// Greek, Cyrillic, Chinese, Arabic and emoji, as typed by users.
const std::string kGreek = "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1";
const std::string kCyrillic = "\u041F\u0440\u0438\u0432\u0435\u0442";
const std::string kChinese = "\u4F60\u597D";
const std::string kArabic = "\u0645\u0631\u062D\u0628\u0627";
const std::string kEmoji = "\U0001F600\U0001F44D";
const std::string kScripts = kGreek + " " + kCyrillic + " " + kChinese + " " + kArabic + " " + kEmoji;

class StandardComposerTest : public FixedZoneTest {
protected:
    // Runs check_standard_mail.py over the mail with the given expectations.
    int Check(const std::string& mail, std::vector<std::string> arguments) {
        // Calls in one test share this path, so each mail replaces the one before it.
        const std::string path = folder.File("mail.eml");
        EXPECT_TRUE(WriteWholeFile(path, mail));
        // Interpreter, script and mail path go in front, so callers pass nothing but the script's
        // options.
        arguments.insert(arguments.begin(), {kPython, kSupport + "/check_standard_mail.py", path});
        return RunProcess(arguments);
    }
    // Returns the first line of the first header with this name, or "" if there is none. The
    // search starts with a line break, so a header on the mail's very first line is not found, and
    // a folded value is cut at its first line end.
    std::string Header(const std::string& mail, const std::string& name) {
        const std::size_t at = mail.find("\r\n" + name + ": ");
        if (at == std::string::npos) return "";
        // The 4 covers the line break before the name and the ": " after it: for "Content-Type",
        // 12 characters long, the value starts at + 16.
        const std::size_t start = at + name.size() + 4;
        return mail.substr(start, mail.find("\r\n", start) - start);
    }

    CTempFolder folder;
    CRecordingHost host;
};

TEST_F(StandardComposerTest, EveryScriptReadsBackFromThePythonParser) {
    const std::string sender = "Ada " + kGreek + " <news@example.org>";
    // The comma inside the quoted name must not split the list: three recipients are expected
    // below, not four.
    const std::string recipients = "\"" + kArabic + ", Team\" <team@example.org>, " + kChinese + " <zh@example.org>, plain@example.org";
    const std::string subject = "Offer: " + kScripts + " and some words so that the subject needs folding";
    // The body is expected back exactly as passed, so a composer that doubled the leading dot
    // would fail here.
    const std::string body = "Dear " + kCyrillic + ",\r\n" + kScripts + "\r\n.dot line\r\n";
    const std::string mail = ComposeStandardMessage(sender, recipients, subject, body, {}, kAugust1997, &host);
    EXPECT_EQ(Check(mail, {"--subject", subject, "--from", sender, "--to", "\"" + kArabic + ", Team\" <team@example.org>",
                           "--to", kChinese + " <zh@example.org>", "--to", "plain@example.org", "--body", body,
                           "--charset", "utf-8", "--encoding", "quoted-printable", "--message-id-domain", "example.org"}),
              0);
    // rfind with position 0 matches at the start alone, so Date has to be the first header.
    EXPECT_EQ(mail.rfind("Date: Tue, 05 Aug 1997 14:03:09 +0200\r\n", 0), 0u);
    // Everything non-ASCII is encoded: the mail is 7-bit clean.
    EXPECT_TRUE(std::all_of(mail.begin(), mail.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

// 8bit needs all three: text beyond ASCII, the server's 8BITMIME announcement and no line past 998
// bytes. ASCII text stays 7bit whatever was announced, and one overlong line turns either charset
// to quoted-printable.
TEST_F(StandardComposerTest, TransferEncodingFollowsTheTextAndThe8BitMimeAnnouncement) {
    struct Case {
        const char* rule;
        std::string body;
        bool eightBitMime;
        const char* charset;
        const char* encoding;
    };
    // In the last case the line has fewer than 998 characters, but each Greek word takes 16 bytes
    // for its 8 letters, which brings the line past 998 bytes. It shows that the limit counts
    // bytes.
    const Case cases[] = {
        {"ascii_7bit", "Hello\r\n", false, "us-ascii", "7bit"},
        {"ascii_7bit_even_with_8bitmime", "Hello\r\n", true, "us-ascii", "7bit"},
        {"utf8_quoted_printable", "Gr\u00FC\u00DFe \u20AC\r\n", false, "utf-8", "quoted-printable"},
        {"utf8_8bit_when_announced", "Gr\u00FC\u00DFe \u20AC\r\n", true, "utf-8", "8bit"},
        {"ascii_line_past_998", std::string(1200, 'x') + "\r\n", true, "us-ascii", "quoted-printable"},
        {"utf8_line_past_998_with_8bitmime", std::string(600, 'x') + kGreek + kGreek + kGreek + kGreek + kGreek +
                                                 kGreek + kGreek + kGreek + kGreek + kGreek + kGreek + kGreek + kGreek +
                                                 kGreek + kGreek + kGreek + kGreek + kGreek + kGreek + kGreek + kGreek +
                                                 kGreek + kGreek + kGreek + kGreek + kGreek + kGreek + kGreek + "\r\n",
         true, "utf-8", "quoted-printable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string mail =
            ComposeStandardMessage("s@example.org", "r@example.org", "S", c.body, {}, kAugust1997, &host, c.eightBitMime);
        EXPECT_EQ(Header(mail, "Content-Type"), std::string("text/plain; charset=") + c.charset);
        EXPECT_EQ(Header(mail, "Content-Transfer-Encoding"), c.encoding);
        EXPECT_EQ(Check(mail, {"--body", c.body, "--charset", c.charset, "--encoding", c.encoding}), 0);
    }
}

TEST_F(StandardComposerTest, AttachmentsKeepTheirNamesTypesAndBytes) {
    const std::string png = folder.File("chart.png");
    ASSERT_TRUE(WriteWholeFile(png, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 33)));
    const std::string text = folder.File(kGreek + " " + kChinese + " price list with a long name.txt");
    ASSERT_TRUE(WriteWholeFile(text, "Price " + kArabic + "\n"));
    // The first string of each pair is a label and does not reach the mail as a file name: the
    // script expects "chart.png", not "Chart" with its emoji. The second entry names a file that
    // was never written.
    const MailAttachments attachments = {{"Chart " + kEmoji, png},
                                         {"Gone", folder.File("missing.pdf")},
                                         {kCyrillic, text},
                                         {"Random bytes", kData + "/binary1000.bin"},
                                         {"Nothing", kData + "/empty.bin"}};
    // The line "--" looks like the start of a multipart delimiter and has to survive as plain
    // text.
    const std::string body = "See the files.\r\n--\r\n";
    const std::string mail = ComposeStandardMessage("Ada <news@example.org>", "r@example.org", kScripts, body,
                                                    attachments, kAugust1997, &host);
    // Comparing the whole list also proves that the four readable files, the empty one included,
    // cause no notice.
    EXPECT_EQ(host.notices, std::vector<std::string>{"Cannot open: " + folder.File("missing.pdf") + "\nFile will be skipped!"});
    EXPECT_EQ(Check(mail, {"--subject", kScripts, "--body", body, "--charset", "us-ascii", "--attachment",
                           "chart.png=image/png=" + png, "--attachment",
                           kGreek + " " + kChinese + " price list with a long name.txt=text/plain=" + text,
                           "--attachment", "binary1000.bin=application/octet-stream=" + kData + "/binary1000.bin",
                           "--attachment", "empty.bin=application/octet-stream=" + kData + "/empty.bin"}),
              0);
    // The body is plain ASCII, so this charset can come only from the text attachment with its
    // Arabic word.
    EXPECT_NE(mail.find("Content-Type: text/plain; charset=utf-8;"), std::string::npos);
    const std::string type = Header(mail, "Content-Type");
    ASSERT_EQ(type.rfind("multipart/mixed; boundary=\"", 0), 0u);
    // The prefix checked above is 27 characters long; 28 also takes off the closing quote at the
    // end of the value.
    const std::string boundary = type.substr(27, type.size() - 28);
    EXPECT_EQ(body.find(boundary), std::string::npos);
    // A boundary per mail.
    const std::string again = ComposeStandardMessage("Ada <news@example.org>", "r@example.org", "S", body,
                                                     attachments, kAugust1997, &host);
    // Sender, recipient, time and files are the same as before, so neither value may be derived
    // from these alone.
    EXPECT_NE(Header(again, "Content-Type"), type);
    EXPECT_NE(Header(again, "Message-Id"), Header(mail, "Message-Id"));
}

TEST_F(StandardComposerTest, LineBreaksInHeaderValuesBecomeBlanks) {
    // Sender and subject each try to start a header line of their own through an embedded line
    // break.
    const std::string mail = ComposeStandardMessage("Ada\r\nBcc: spy@example.org <news@example.org>", "r@example.org",
                                                    "Hi\r\nBcc: spy@example.org", "Body\n", {}, kAugust1997, &host);
    EXPECT_EQ(mail.find("\r\nBcc:"), std::string::npos);
    // CR and LF each become one blank, hence the two blanks after "Hi".
    EXPECT_EQ(Check(mail, {"--subject", "Hi  Bcc: spy@example.org", "--body", "Body\n"}), 0);
}

TEST(ContentTypeOf, FromTheContents) {
    // The length is given because the bytes hold NULs, at which a plain C string would end.
    EXPECT_EQ(ContentTypeOf(std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)), "image/png");
    // The high bytes in the second line must not matter once the PDF signature is there.
    EXPECT_EQ(ContentTypeOf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"), "application/pdf");
    EXPECT_EQ(ContentTypeOf("plain words\n"), "text/plain");
    // Empty contents are not taken for text, which is also why empty.bin is expected as
    // application/octet-stream above.
    EXPECT_EQ(ContentTypeOf(""), "application/octet-stream");
    EXPECT_EQ(TextCharsetOf("plain words\n"), "us-ascii");
    EXPECT_EQ(TextCharsetOf("Gr\u00FC\u00DFe \u4F60\n"), "utf-8");
    // FC and DF do not form valid UTF-8, so Latin-1 is what remains. The literal is split because
    // the "e" would otherwise be read as another hex digit of \xDF.
    EXPECT_EQ(TextCharsetOf("Gr\xFC\xDF" "e, lots of plain text around it\n"), "iso-8859-1");
}

// The classic form declares ISO-8859-1, so what it cannot hold is written as "?".
TEST(ComposeInFormat, ClassicConvertsToLatin1AndStandardKeepsUtf8) {
    CMailComposer classic;
    std::string standard;
    // The result's text is a reference, as the address check further down shows, so it stays
    // usable after the temporary result is gone.
    const std::string& latin = ComposeInFormat(MailFormat::Classic, classic, standard, "Zo\u00E9 <z@x.org>", "r@x",
                                               "Gr\u00FC\u00DFe \u20AC", "Caf\u00E9 \u4F60\r\n", {}, kAugust1997, nullptr)
                                   .text;
    EXPECT_NE(latin.find("From: Zo\xE9 <z@x.org>\r\nSender: Zo\xE9 <z@x.org>\r\nSubject: Gr\xFC\xDF" "e ?\r\n"),
              std::string::npos);
    // Twelve bytes: the blank line with the line end before it (4), "Caf", E9, a blank and "?"
    // (6), and the final line end (2).
    EXPECT_EQ(latin.substr(latin.size() - 12), "\r\n\r\nCaf\xE9 ?\r\n");
    const ComposedMail utf8 = ComposeInFormat(MailFormat::Standard, classic, standard, "z@x.org", "r@x", "S",
                                              "\u4F60\r\n", {}, kAugust1997, nullptr);
    // The standard form writes into the caller's string and refers to it, so that string must
    // outlive the result.
    EXPECT_EQ(&utf8.text, &standard);
    EXPECT_TRUE(utf8.cleanLines.empty());
    EXPECT_NE(standard.find("charset=utf-8"), std::string::npos);
}

TEST(MailFormat, SettingAndNames) {
    EXPECT_EQ(MailFormatFromSetting(0), MailFormat::Classic);
    EXPECT_EQ(MailFormatFromSetting(1), MailFormat::Standard);
    // A value that stands for no format falls back to Classic.
    EXPECT_EQ(MailFormatFromSetting(7), MailFormat::Classic);
    MailFormat format = MailFormat::Classic;
    EXPECT_TRUE(ParseMailFormatName("standard", format));
    EXPECT_EQ(format, MailFormat::Standard);
    EXPECT_TRUE(ParseMailFormatName("classic", format));
    EXPECT_EQ(format, MailFormat::Classic);
    // Names are matched with their case.
    EXPECT_FALSE(ParseMailFormatName("Standard", format));
    EXPECT_FALSE(ClassicFormAltersText("plain ASCII\r\n"));
    // Latin-1 can hold this letter, yet it counts as altered, since its two UTF-8 bytes become
    // one.
    EXPECT_TRUE(ClassicFormAltersText("Zo\u00E9"));
}

}  // namespace
