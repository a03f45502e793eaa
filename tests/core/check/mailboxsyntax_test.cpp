/*
 * Runs ParseRecipient over a table of accepted and refused recipients and checks
 * IsMailboxSyntaxValid at its length limits. For an accepted row the bare mailbox must come back,
 * without display name or angle brackets; for a refused row some explanation must be given,
 * whatever its wording. Adding a row to the table is enough to cover another form.
 */
#include <gtest/gtest.h>

#include "check/mailboxsyntax.h"

namespace {

struct Case {
    const char* name;
    const char* recipient;
    bool valid;
    // Left empty in the refused rows, where it is not compared.
    const char* mailbox;  // what ParseRecipient gives when valid
};

const Case kRecipients[] = {
    {"plain", "ann@example.com", true, "ann@example.com"},
    {"single_label_domain", "postmaster@localhost", true, "postmaster@localhost"},
    {"atext_specials", "a.b+c_d!#$%&'*/=?^`{|}~-@x.org", true, "a.b+c_d!#$%&'*/=?^`{|}~-@x.org"},
    {"quoted_local_part", "\"a@b\\\"c\"@x.org", true, "\"a@b\\\"c\"@x.org"},
    {"ipv4_literal", "root@[127.0.0.1]", true, "root@[127.0.0.1]"},
    {"ipv6_literal", "root@[IPv6:::1]", true, "root@[IPv6:::1]"},
    {"angle_brackets", "<ann@example.com>", true, "ann@example.com"},
    {"display_name", "AnnSmith<ann@example.com>", true, "ann@example.com"},
    {"quoted_display_name", "\"Smith,Ann\"<ann@example.com>", true, "ann@example.com"},
    {"empty", "", false, ""},
    {"no_at", "ann.example.com", false, ""},
    {"empty_local_part", "@example.com", false, ""},
    {"empty_domain", "ann@", false, ""},
    {"leading_dot", ".ann@example.com", false, ""},
    {"double_dot", "a..b@example.com", false, ""},
    {"trailing_dot_domain", "ann@example.com.", false, ""},
    {"hyphen_label_edge", "ann@-example.com", false, ""},
    {"underscore_domain", "ann@ex_ample.com", false, ""},
    {"two_at", "a@b@example.com", false, ""},
    {"bad_ipv4_literal", "root@[300.0.0.1]", false, ""},
    {"bad_ipv6_literal", "root@[IPv6:zz::1]", false, ""},
    {"unclosed_angle", "Ann<ann@example.com", false, ""},
    {"stray_angle", "ann@example.com>", false, ""},
    {"eight_bit", "j\xc3\xbcrgen@example.com", false, ""},
    {"local_part_of_65", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa@x.org", false, ""},
};

TEST(MailboxSyntax, Rfc5321Recipients)
{
    for (const Case& c : kRecipients) {
        // Names the row in a failure message; since the checks are EXPECTs, the rows after a
        // failing one still run.
        SCOPED_TRACE(c.name);
        std::string mailbox;
        std::string problem;
        EXPECT_EQ(ParseRecipient(c.recipient, &mailbox, &problem), c.valid);
        if (c.valid)
            EXPECT_EQ(mailbox, c.mailbox);
        else
            EXPECT_FALSE(problem.empty());
    }
}

TEST(MailboxSyntax, LocalPartOf64IsTheLimit)
{
    EXPECT_TRUE(IsMailboxSyntaxValid(std::string(64, 'a') + "@x.org"));
    // The domain has 252 + 4 = 256 characters, over the DNS limit of 255, and its first label is
    // far over 63. The local part just past its own limit is the last row of the table.
    EXPECT_FALSE(IsMailboxSyntaxValid("a@" + std::string(252, 'b') + ".org"));
}

}  // namespace
