/*
 * Checks the parts of a prepared mail beyond subject and plain body: Cc, Bcc, Reply-To, the HTML
 * part and the list of missing attachments. One preparer takes its templates first, then Prepare
 * fills a PreparedMail for each record. The tests pass the same PreparedMail again and again, so
 * they also show that values from the previous record do not carry over.
 */
#include "run/mailpreparer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MailPreparerExtras, HeaderTemplatesExpandPerRecordLikeTheSubject) {
    CMailPreparer preparer("Hi <%FIELD_Name%>", "Body", "Mail", ";", {"Name", "Mail", "Boss", "Vip"}, 72);
    // The blanks and line break around the Cc template are there to be trimmed: ann's record gives
    // exactly "boss@x".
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

// With "(none)" as the e-mail field the record is not split into fields, so the tag in the Cc
// template stays as literal text.
TEST(MailPreparerExtras, OutsideFieldModeTheTemplatesAreUsedAsWritten) {
    CMailPreparer preparer("S <%FIELD_Name%>", "Body", "(none)", ";", {}, 72);
    preparer.SetHeaderTemplates("<%FIELD_Name%>", "b@x", "");
    PreparedMail mail;
    preparer.Prepare("ann@x", mail);
    EXPECT_EQ(mail.extras.cc, "<%FIELD_Name%>");
    EXPECT_EQ(mail.extras.bcc, "b@x");
    EXPECT_EQ(mail.extras.replyTo, "");
}

// Prepare clears extras it has no template for, and setting three empty templates later switches
// them off again.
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

TEST(MailPreparerExtras, HtmlPartRendersTheBodyWithFieldValuesAsText) {
    CMailPreparer preparer("S", "Dear **<%FIELD_Name%>**,\r\n\r\n- one\r\n- two\r\n", "Mail", ";", {"Name", "Mail"}, 10);
    PreparedMail mail;
    // The Name value contains markup characters. In the HTML part they must appear as entities,
    // while the asterisks of the template itself still become a strong element.
    preparer.Prepare("<b>&;a@x", mail);
    EXPECT_TRUE(mail.extras.htmlBody.empty());
    const std::string plain = mail.body;

    preparer.SetHtmlPart(true);
    preparer.Prepare("<b>&;a@x", mail);
    EXPECT_EQ(mail.body, plain);  // the plain part is formatted and unescaped as before
    EXPECT_EQ(mail.extras.htmlBody, "<p>Dear <strong>&lt;b&gt;&amp;</strong>,</p>\n<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n");
    preparer.Prepare("Ann;b@x", mail);
    EXPECT_EQ(mail.extras.htmlBody, "<p>Dear <strong>Ann</strong>,</p>\n<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n");

    // A large body given by reference is what the HTML part renders too.
    const std::string other = "# <%FIELD_Name%>";
    // The string is a named local because the preparer refers to it, so it has to outlive the
    // Prepare call below.
    preparer.UseBodyTemplate(other);
    preparer.Prepare("Ann;b@x", mail);
    EXPECT_EQ(mail.extras.htmlBody, "<h1>Ann</h1>\n");
}

TEST(MissingAttachmentError, JoinsThePathsAndIsEmptyWithoutAny) {
    PreparedMail mail;
    EXPECT_EQ(MissingAttachmentError(mail), "");
    mail.missingAttachments = {"a.pdf", "b c.pdf"};
    EXPECT_EQ(MissingAttachmentError(mail), "Cannot open attachment: a.pdf; b c.pdf");
}

TEST(MailPreparerExtras, MissingPerRecordFilesComeWithThePreparedMail) {
    // The field separator is a tab because the Files value uses ";" between its paths; the blank
    // after it is not part of the second path.
    CMailPreparer preparer("S", "<%ATTACH FIELD Files %>", "Mail", "\t", {"Mail", "Files"}, 72);
    PreparedMail mail;
    preparer.Prepare("a@x\t/no/such/dir/a.pdf; /no/such/dir/b.pdf", mail);
    EXPECT_EQ(mail.missingAttachments, (std::vector<std::string>{"/no/such/dir/a.pdf", "/no/such/dir/b.pdf"}));
    EXPECT_TRUE(mail.attachments.empty());
    // An empty Files value names no file, and the two paths of the previous record must be gone.
    preparer.Prepare("b@x\t", mail);
    EXPECT_TRUE(mail.missingAttachments.empty());
}

}  // namespace
