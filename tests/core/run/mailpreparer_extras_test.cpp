#include "run/mailpreparer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MailPreparerExtras, HeaderTemplatesExpandPerRecordLikeTheSubject) {
    CMailPreparer preparer("Hi <%FIELD_Name%>", "Body", "Mail", ";", {"Name", "Mail", "Boss", "Vip"}, 72);
    preparer.SetHeaderTemplates(" <%FIELD_Boss%> \r\n", "<%IF Vip = \"yes\" TEXT \"vip@example.com\" %>",
                                "Desk <desk-<%FIELD_Name%>@example.com>");
    struct Case {
        const char* record;
        const char* cc;
        const char* bcc;
        const char* replyTo;
    };
    const Case kCases[] = {
        {"ann;ann@x;boss@x;yes", "boss@x", "vip@example.com", "Desk <desk-ann@example.com>"},
        {"bob;bob@x;;no", "", "", "Desk <desk-bob@example.com>"},
    };
    PreparedMail mail;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.record);
        preparer.Prepare(c.record, mail);
        EXPECT_EQ(mail.extras.cc, c.cc);
        EXPECT_EQ(mail.extras.bcc, c.bcc);
        EXPECT_EQ(mail.extras.replyTo, c.replyTo);
    }
    EXPECT_EQ(mail.subject, "Hi bob");
    EXPECT_EQ(mail.address, "bob@x");
}

TEST(MailPreparerExtras, OutsideFieldModeTheTemplatesAreUsedAsWritten) {
    CMailPreparer preparer("S <%FIELD_Name%>", "Body", "(none)", ";", {}, 72);
    preparer.SetHeaderTemplates("<%FIELD_Name%>", "b@x", "");
    PreparedMail mail;
    preparer.Prepare("ann@x", mail);
    EXPECT_EQ(mail.extras.cc, "<%FIELD_Name%>");
    EXPECT_EQ(mail.extras.bcc, "b@x");
    EXPECT_EQ(mail.extras.replyTo, "");
}

TEST(MailPreparerExtras, WithoutTemplatesEveryMailHasNone) {
    CMailPreparer preparer("S", "Body", "Mail", ";", {"Mail"}, 72);
    PreparedMail mail;
    mail.extras.cc = "left from an earlier mail";
    preparer.Prepare("ann@x", mail);
    EXPECT_TRUE(mail.extras.IsEmpty());

    preparer.SetHeaderTemplates("c@x", "", "");
    preparer.Prepare("ann@x", mail);
    EXPECT_EQ(mail.extras.cc, "c@x");
    preparer.SetHeaderTemplates("", "", "");
    preparer.Prepare("ann@x", mail);
    EXPECT_TRUE(mail.extras.IsEmpty());
}

}  // namespace
