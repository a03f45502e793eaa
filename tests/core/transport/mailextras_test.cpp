/*
 * Checks what the optional MailExtras add to a mail and to its envelope. AddExtraRecipients puts
 * Cc and Bcc addresses behind the recipients, while the composed text shows Cc and Reply-To lines
 * and keeps Bcc out. The classic form is compared with the same mail composed without extras, with
 * the expected lines inserted after To. The standard form is searched for its headers and, when
 * there is an HTML body, for the order of its parts.
 */
#include "transport/extrarecipients.h"
#include "transport/composemessage.h"
#include "transport/mailcomposer.h"
#include "transport/mailextras.h"
#include "transport/standardcomposer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr std::time_t kWhen = 870782589;

struct EnvelopeCase {
    const char* rule;
    std::string envelope;  // as BuildEnvelope gives it
    // The tables fill this in the order cc, bcc, replyTo, htmlBody.
    MailExtras extras;
    std::string expected;
};

TEST(AddExtraRecipients, AddsCcAndBccAddressesOnceAfterTheRecipients) {
    const EnvelopeCase kCases[] = {
        {"display_names_and_duplicates", "ann@example.com",
         {"Boss <boss@example.com>, ANN@example.com", "archive@example.com boss@example.com", "reply@example.com", ""},
         "ann@example.com boss@example.com archive@example.com"},
        {"quoted_name_with_comma", "a@x", {"\"Doe, Bob\" <bob@example.com>", "", "", ""}, "a@x bob@example.com"},
        {"reply_to_is_never_a_recipient", "a@x", {"", "", "r@x", ""}, "a@x"},
        {"no_recipients_no_copies", "", {"c@x", "b@x", "", ""}, ""},
        {"blank_lists", "a@x", {"  ", " , ", "", ""}, "a@x"},
    };
    for (const EnvelopeCase& c : kCases) {
        SCOPED_TRACE(c.rule);
        std::string envelope = c.envelope;
        std::string error;
        EXPECT_TRUE(AddExtraRecipients(envelope, &c.extras, &error)) << error;
        EXPECT_EQ(envelope, c.expected);
    }
    std::string envelope = "a@x";
    // A null pointer means no extras and leaves the envelope as it is.
    EXPECT_TRUE(AddExtraRecipients(envelope, nullptr));
    EXPECT_EQ(envelope, "a@x");
}

TEST(AddExtraRecipients, RefusesAnAddressThatWouldChangeTheCommand) {
    MailExtras extras;
    std::string envelope = "a@x";
    std::string error;
    // The tab would end the address within the command and turn the rest into a parameter. The
    // message has to name the address so the user can find it.
    extras.bcc = "Spy <spy@example.com\tNOTIFY=NEVER>";
    EXPECT_FALSE(AddExtraRecipients(envelope, &extras, &error));
    EXPECT_NE(error.find("spy@example.com"), std::string::npos) << error;
}

// Passing null gives the plain mail that the other results are measured against.
std::string Compose(const MailExtras* extras, const MailAttachments& attachments = {}) {
    return ComposeMessage("me@example.org", "ann@example.org", "S", "Body\r\n", attachments, kWhen, nullptr, extras);
}

// The plain mail with `lines` inserted after its To line.
std::string WithAfterTo(const std::string& plain, const std::string& lines) {
    const std::string to = "To: ann@example.org\r\n";
    std::string mail = plain;
    const std::size_t at = mail.find(to);
    EXPECT_NE(at, std::string::npos);
    return mail.insert(at + to.size(), lines);
}

TEST(ComposeWithExtras, CcAndReplyToFollowTheToLineAndBccNeverAppears) {
    const std::string plain = Compose(nullptr);
    const MailExtras none;
    // An object with empty fields must act just like a null pointer.
    EXPECT_EQ(Compose(&none), plain);

    MailExtras all;
    all.cc = "Boss <boss@example.com>";
    all.bcc = "hidden@example.com";
    all.replyTo = "desk@example.com";
    EXPECT_EQ(Compose(&all), WithAfterTo(plain, "Cc: Boss <boss@example.com>\r\nReply-To: desk@example.com\r\n"));

    MailExtras bccOnly;
    bccOnly.bcc = "hidden@example.com";
    // Bcc leaves no trace in the text, not even an empty line; it works through the envelope
    // alone.
    EXPECT_EQ(Compose(&bccOnly), plain);

    MailExtras replyOnly;
    replyOnly.replyTo = "desk@example.com";
    EXPECT_EQ(Compose(&replyOnly), WithAfterTo(plain, "Reply-To: desk@example.com\r\n"));
}

TEST(ComposeWithExtras, LineBreaksInAValueCannotAddAHeader) {
    MailExtras extras;
    // CR and LF each turn into a blank, hence the two blanks in the expected line.
    extras.cc = "a@x\r\nBcc: spy@example.com";
    EXPECT_EQ(Compose(&extras), WithAfterTo(Compose(nullptr), "Cc: a@x  Bcc: spy@example.com\r\n"));
}

TEST(ComposeWithExtras, MultipartMailGetsTheSameLines) {
    const MailAttachments attachments = {{"Data", std::string(QUILLERY_TRANSPORT_DATA) + "/binary1000.bin"}};
    MailExtras extras;
    extras.cc = "c@x";
    EXPECT_EQ(Compose(&extras, attachments), WithAfterTo(Compose(nullptr, attachments), "Cc: c@x\r\n"));

    // The composer's own buffers serve the next mail without carrying the lines over.
    CMailComposer composer;
    (void)composer.Compose("me@example.org", "ann@example.org", "S", "Body\r\n", attachments, kWhen, nullptr, &extras);
    // No extras are passed this time, so a Cc line left in the composer's buffers would make the
    // texts differ.
    EXPECT_EQ(composer.Compose("me@example.org", "ann@example.org", "S", "Body\r\n", attachments, kWhen, nullptr),
              Compose(nullptr, attachments));
}

TEST(StandardFormWithExtras, CcAndReplyToAreAddressHeadersAndBccNeverAppears) {
    MailExtras extras;
    // The literal is split because "c" is a hex digit: written in one piece, the escape would run
    // on as \xa4c.
    extras.cc = "B\xc3\xa4" "cker <baker@example.com>, copy@example.com";
    extras.bcc = "hidden@example.com";
    extras.replyTo = "Desk <desk@example.com>";
    const std::string mail =
        ComposeStandardMessage("me@example.org", "ann@example.org", "S", "Body\r\n", {}, kWhen, nullptr, false, &extras);
    // Keeps the last header's CRLF, which the searches below need to match a line up to its end.
    const std::string head = mail.substr(0, mail.find("\r\n\r\n") + 2);
    // The name holds a letter outside ASCII, so it goes out as an encoded word, while the address
    // behind it stays readable.
    EXPECT_NE(head.find("\r\nCc: =?UTF-8?"), std::string::npos) << head;
    EXPECT_NE(head.find("<baker@example.com>, copy@example.com\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nReply-To: Desk <desk@example.com>\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("hidden"), std::string::npos) << head;
    EXPECT_EQ(head.find("Bcc"), std::string::npos) << head;

    const std::string plain =
        ComposeStandardMessage("me@example.org", "ann@example.org", "S", "Body\r\n", {}, kWhen, nullptr);
    EXPECT_EQ(plain.find("\r\nCc:"), std::string::npos);
    EXPECT_EQ(plain.find("\r\nReply-To:"), std::string::npos);
}

TEST(StandardFormWithExtras, HtmlPartMakesTheBodyMultipartAlternative) {
    MailExtras extras;
    // Ends in a bare LF on purpose; the mail must carry it as CRLF.
    extras.htmlBody = "<p>Dear <strong>Ann</strong></p>\n";
    const std::string mail =
        ComposeStandardMessage("me@example.org", "ann@example.org", "S", "Dear Ann\r\n", {}, kWhen, nullptr, false, &extras);
    const std::size_t alternative = mail.find("Content-Type: multipart/alternative;");
    const std::size_t plain = mail.find("Content-Type: text/plain; charset=us-ascii");
    const std::size_t html = mail.find("Content-Type: text/html; charset=us-ascii");
    // A failed search returns the largest position there is, which could pass the order checks
    // below, so each find is confirmed first.
    ASSERT_NE(alternative, std::string::npos) << mail;
    ASSERT_NE(plain, std::string::npos) << mail;
    ASSERT_NE(html, std::string::npos) << mail;
    EXPECT_LT(alternative, plain);
    EXPECT_LT(plain, html);  // the preferred part last
    EXPECT_NE(mail.find("<p>Dear <strong>Ann</strong></p>\r\n"), std::string::npos) << mail;

    const MailAttachments attachments = {{"Data", std::string(QUILLERY_TRANSPORT_DATA) + "/binary1000.bin"}};
    const std::string mixed = ComposeStandardMessage("me@example.org", "ann@example.org", "S", "Dear Ann\r\n",
                                                     attachments, kWhen, nullptr, false, &extras);
    // With attachments the parts nest: multipart/mixed outside, the two versions of the body
    // inside it, and the base64 files after them.
    const std::size_t mixedAt = mixed.find("Content-Type: multipart/mixed;");
    ASSERT_NE(mixedAt, std::string::npos) << mixed;
    EXPECT_LT(mixedAt, mixed.find("Content-Type: multipart/alternative"));
    EXPECT_LT(mixed.find("Content-Type: text/html"), mixed.find("Content-Transfer-Encoding: base64"));

    // The classic form has no such part: its bytes stay those of the plain mail.
    EXPECT_EQ(Compose(&extras), Compose(nullptr));
}

}  // namespace
