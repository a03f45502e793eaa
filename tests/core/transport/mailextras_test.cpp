#include "transport/addresslist.h"
#include "transport/composemessage.h"
#include "transport/mailcomposer.h"
#include "transport/mailextras.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr std::time_t kWhen = 870782589;

struct ListCase {
    const char* rule;
    const char* list;
    std::vector<std::string> addresses;
};

const ListCase kLists[] = {
    {"empty", "", {}},
    {"blanks_only", "  \t ", {}},
    {"one_bare", "ann@example.com", {"ann@example.com"}},
    {"comma_and_semicolon", "a@x, b@y;c@z", {"a@x", "b@y", "c@z"}},
    {"blank_separated_bare", "a@x b@y", {"a@x", "b@y"}},
    {"display_name", "Ann Lee <ann@example.com>", {"ann@example.com"}},
    {"comma_inside_quotes", "\"Doe, Bob\" <bob@example.com>, c@z", {"bob@example.com", "c@z"}},
    {"empty_entries_skipped", ",, a@x ,;", {"a@x"}},
    {"unclosed_bracket_runs_to_the_end", "Ann <ann@example.com", {"ann@example.com"}},
    {"blanks_inside_brackets", "< a@x >", {"a@x"}},
};

TEST(ListAddresses, Table) {
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(ListAddresses(c.list), c.addresses);
    }
}

TEST(EnvelopeRecipients, AddsCcAndBccOnceAfterTheRecipients) {
    MailExtras extras;
    extras.cc = "Boss <boss@example.com>, ANN@example.com";
    extras.bcc = "archive@example.com; boss@example.com";
    extras.replyTo = "reply@example.com";  // never a recipient
    EXPECT_EQ(EnvelopeRecipients("ann@example.com", &extras), "ann@example.com boss@example.com archive@example.com");
}

TEST(EnvelopeRecipients, WithoutExtrasOrRecipientsTheListStaysAsItWas) {
    MailExtras extras;
    extras.bcc = "archive@example.com";
    EXPECT_EQ(EnvelopeRecipients("", &extras), "");
    EXPECT_EQ(EnvelopeRecipients("a@x,b@y", nullptr), "a@x,b@y");
    const MailExtras none;
    EXPECT_EQ(EnvelopeRecipients("a@x,b@y", &none), "a@x,b@y");
}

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
    EXPECT_EQ(Compose(&none), plain);

    MailExtras all;
    all.cc = "Boss <boss@example.com>";
    all.bcc = "hidden@example.com";
    all.replyTo = "desk@example.com";
    EXPECT_EQ(Compose(&all), WithAfterTo(plain, "Cc: Boss <boss@example.com>\r\nReply-To: desk@example.com\r\n"));

    MailExtras bccOnly;
    bccOnly.bcc = "hidden@example.com";
    EXPECT_EQ(Compose(&bccOnly), plain);

    MailExtras replyOnly;
    replyOnly.replyTo = "desk@example.com";
    EXPECT_EQ(Compose(&replyOnly), WithAfterTo(plain, "Reply-To: desk@example.com\r\n"));
}

TEST(ComposeWithExtras, LineBreaksInAValueCannotAddAHeader) {
    MailExtras extras;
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
    EXPECT_EQ(composer.Compose("me@example.org", "ann@example.org", "S", "Body\r\n", attachments, kWhen, nullptr),
              Compose(nullptr, attachments));
}

}  // namespace
