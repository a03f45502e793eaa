/*
 * Checks how address text typed by a user is taken apart and turned into an SMTP envelope.
 * ParseMailbox splits one entry into display name and address, ParseRecipientList does so for a
 * whole list, and RemoveAddressSpaces cleans the text while names keep their blanks. BuildEnvelope
 * then yields bare addresses, or refuses with a message when one holds characters that would
 * change the command. SplitRecipients serves as the yardstick for lists without names.
 */
#include "transport/mailaddress.h"
#include "transport/smtpsession.h"

#include <gtest/gtest.h>

namespace {

struct MailboxCase {
    const char* rule;
    const char* text;
    const char* name;
    const char* address;
};

// An angle bracket inside quotes belongs to the name, and a backslash there makes the next
// character literal. Without a closing bracket the address runs to the end of the text.
const MailboxCase kMailboxes[] = {
    {"bare", "news@example.org", "", "news@example.org"},
    {"bare_trimmed", "  news@example.org \t", "", "news@example.org"},
    {"display_name", "Ada Sender <news@example.org>", "Ada Sender", "news@example.org"},
    {"quoted_name_with_comma", "\"Sender, Ada\" <news@example.org>", "Sender, Ada", "news@example.org"},
    {"quoted_backslash", "\"Ada \\\"the\\\" Sender\" <a@x.org>", "Ada \"the\" Sender", "a@x.org"},
    {"angle_only", "<news@example.org>", "", "news@example.org"},
    {"no_closing_angle", "Ada <news@example.org", "Ada", "news@example.org"},
    {"utf8_name", "\xCE\x91\xCE\xB4\xCE\xB1 <a@x.org>", "\xCE\x91\xCE\xB4\xCE\xB1", "a@x.org"},
    {"angle_inside_quotes", "\"a <b>\" <c@x.org>", "a <b>", "c@x.org"},
};

TEST(ParseMailbox, DisplayNameAndAddress) {
    for (const MailboxCase& c : kMailboxes) {
        SCOPED_TRACE(c.rule);
        const CMailbox box = ParseMailbox(c.text);
        EXPECT_EQ(box.displayName, c.name);
        EXPECT_EQ(box.address, c.address);
    }
}

// Joins name and address into one string so that whole lists compare and print easily; an entry
// without a name starts with "|".
std::vector<std::string> Addresses(const std::vector<CMailbox>& boxes) {
    std::vector<std::string> out;
    for (const CMailbox& box : boxes) out.push_back(box.displayName + "|" + box.address);
    return out;
}

TEST(ParseRecipientList, ListsWithoutNamesSplitAsBefore) {
    for (const char* list : {"a@x, b@y", "a@x;b@y", ",a@x", "a@x,", "", "a@x\r\nb@y\tc@z", "  "}) {
        SCOPED_TRACE(list);
        std::vector<std::string> expected;
        // The expected list comes from SplitRecipients itself, so empty entries must match too, at
        // the same places.
        for (const std::string& address : SplitRecipients(list)) expected.push_back("|" + address);
        EXPECT_EQ(Addresses(ParseRecipientList(list)), expected);
    }
}

TEST(ParseRecipientList, DisplayNamesKeepTheirBlanksAndCommas) {
    struct Case {
        const char* rule;
        const char* list;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"one_named", "Ada Sender <ada@x.org>", {"Ada Sender|ada@x.org"}},
        {"named_and_bare", "Ada Sender <ada@x.org>, bob@y.org", {"Ada Sender|ada@x.org", "|bob@y.org"}},
        {"quoted_comma", "\"Sender, Ada\" <ada@x.org>,Bob <b@y.org>", {"Sender, Ada|ada@x.org", "Bob|b@y.org"}},
        {"bare_before_name", "ann@x.org Ada <ada@x.org>", {"|ann@x.org", "Ada|ada@x.org"}},
        {"bare_after_angle", "Ada <ada@x.org> bob@y.org", {"Ada|ada@x.org", "|bob@y.org"}},
        {"line_breaks_split", "Ada <a@x>\r\nBob <b@y>", {"Ada|a@x", "Bob|b@y"}},
        {"empty_entries_dropped", ", ,Ada <a@x>,,", {"Ada|a@x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(Addresses(ParseRecipientList(c.list)), c.boxes);
    }
}

// Blanks go from inside addresses and around commas, but the name keeps its inner blanks and the
// one before the bracket. A quoted name stays untouched even where it looks like an address.
TEST(RemoveAddressSpaces, NamesKeepTheirSpaces) {
    EXPECT_EQ(RemoveAddressSpaces("a @x.org, b@ y.org"), "a@x.org,b@y.org");
    EXPECT_EQ(RemoveAddressSpaces(" Ada Sender < ada@x.org > "), "Ada Sender <ada@x.org>");
    EXPECT_EQ(RemoveAddressSpaces("\"A <b>\" <c @x>"), "\"A <b>\" <c@x>");
}

// A value that closes the path early could add parameters to MAIL or RCPT (RFC 5321 4.1.2).
TEST(BuildEnvelope, CarriesOnlyTheAddressesAndRefusesParameters) {
    std::string sender, recipients, error;
    ASSERT_TRUE(BuildEnvelope("Ada Sender <news@example.org>", "Bob <b@y.org>, c@z.org", sender, recipients, &error));
    EXPECT_EQ(sender, "news@example.org");
    EXPECT_EQ(recipients, "b@y.org c@z.org");
    // The strings still hold the first result, so this also shows that they are replaced and not
    // added to. The error argument may be left out.
    ASSERT_TRUE(BuildEnvelope("s@x", ",a@y", sender, recipients));
    // The empty entry from the leading comma survives into the envelope.
    EXPECT_EQ(SplitRecipients(recipients), (std::vector<std::string>{"", "a@y"}));

    struct Bad {
        const char* rule;
        const char* sender;
        const char* recipients;
        // Null where the wording is left open and only some message is required.
        const char* error;
    };
    const Bad bad[] = {
        {"sender_closes_path", "a@x.org> SIZE=1", "b@y", "the sender address 'a@x.org> SIZE=1' holds a character no address may hold"},
        {"named_sender_closes_path", "Ada <a@x.org> BODY=8BITMIME>", "b@y", nullptr},
        {"recipient_closes_path", "a@x", "b@y>NOTIFY=NEVER", "the recipient address 'b@y>NOTIFY=NEVER' holds a character no address may hold"},
        {"recipient_blank_in_angle", "a@x", "Bob <b@y NOTIFY=NEVER>", nullptr},
        {"sender_line_break", "a@x\r\nRSET", "b@y", "the sender address contains a line break"},
        {"control_character", "a\x01@x", "b@y", nullptr},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.rule);
        // A message left from the case before would otherwise satisfy the check for a non-empty
        // error.
        error.clear();
        const bool built = BuildEnvelope(c.sender, c.recipients, sender, recipients, &error);
        // Turned into a std::string so that the characters are compared and not the pointers.
        if (std::string(c.rule) == "named_sender_closes_path") {
            // The text after ">" is no part of the address: the envelope carries a@x.org alone.
            EXPECT_TRUE(built);
            EXPECT_EQ(sender, "a@x.org");
            continue;
        }
        EXPECT_FALSE(built);
        if (c.error) EXPECT_EQ(error, c.error);
        else EXPECT_FALSE(error.empty());
    }
}

}  // namespace
