/*
 * Checks that a mail sent as separate pieces (head, body, attachments) puts the same bytes on the
 * wire as the mail joined into one text. Each mail is composed once per route or shared between
 * routes, then sent over a fresh connection and over a kept session. One test compares what a real
 * SMTP server stored, another the data a CScriptedSocket logged, and the last checks the size
 * limit. The sender, clock and time zone are fixed by the fixture, so that differences can only
 * come from the way of sending.
 */
#include "transport/mailcomposer.h"
#include "transport/mailform.h"
#include "transport/posixsocket.h"
#include "transport/sendmail.h"
#include "transport/smtpconnection.h"
#include "transport/smtpdata.h"
#include "transport/smtpsession.h"

#include "fixedzone.h"
#include "networktest.h"
#include "scriptedsocket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace mailtest;
using namespace networktest;
using namespace std::chrono_literals;

namespace {

// Bodies whose edges meet the text around them in the ways that matter for the DATA stream.
struct BodyCase {
    const char* name;
    std::string body;
};

// The body is a piece of its own, so line starts and line ends can fall on a piece edge. A body
// starting with a dot must still be stuffed, ".first line" going out as "..first line", although
// the line break before it lies in the previous piece. A body ending in a bare \r meets whatever
// the next piece begins with.
const BodyCase kBodies[] = {
    {"dot_line_first", ".first line\r\n..two\r\nend\r\n"},
    {"no_final_line_end", "Dear Ann,\r\nno line end"},
    {"ends_in_bare_cr", "Dear Ann,\r\nends in\r"},
    {"ends_in_bare_lf_then_dot", "one\n.\n"},
    {"cr_run_and_crcrlf", "a\r\r\nb\r\r\r\nc\r\n"},
    {"empty", ""},
    {"non_ascii_in_latin1", "Zo\xc3\xa9 \xe2\x82\xac\r\n.\r\n"},
};

// Joins the message data from the socket's log. Data is logged as "buffered " plus the bytes, and
// 9 is the length of that prefix; commands logged as "put" are left out.
std::string Streamed(const CScriptedSocket& socket) {
    std::string data;
    for (const std::string& entry : socket.log)
        if (entry.rfind("buffered ", 0) == 0) data += entry.substr(9);
    return data;
}

class SendPiecesTest : public FixedZoneTest {
protected:
    void SetUp() override {
        // The base class sets the time zone, which the Date line depends on; without this call the
        // override would hide it.
        FixedZoneTest::SetUp();
        config.sender = "sender@example.org";
        config.timeout = 10s;
        // SendMail takes its time from this clock, while the reference mail is given kAugust1997
        // directly. Both must agree or the Date lines would differ.
        config.clock = [] { return kAugust1997; };
    }

    CTempFolder folder;
    CTransportConfig config;
};

}  // namespace

// Against aiosmtpd, in the classic form with and without a part after the body: a mail over a
// fresh connection and one over a kept session arrive with the very bytes of the mail sent the
// way it was before, composed into one text and streamed from it.
TEST_F(SendPiecesTest, PiecesArriveAsTheMailComposedInOneText) {
    CServerProcess server;
    ASSERT_TRUE(server.Start({kPython, kSupport + "/smtp_server.py", folder.Path(), "--lifetime", "60"}));
    config.server = "127.0.0.1:" + std::to_string(server.Port());
    const MailAttachments withPart = {{"Tail", kData + "/att58.bin"}};
    CMailComposer composer;
    CSmtpConnection connection(config.timeout, nullptr);
    // The kept connection carries 14 mails, seven bodies with and without a part, which stays
    // below this number.
    config.mailsPerConnection = 100;
    int mail = 0;
    // The null pointer stands for the round without attachments.
    for (const MailAttachments* attachments : {static_cast<const MailAttachments*>(nullptr), &withPart}) {
        for (const BodyCase& c : kBodies) {
            SCOPED_TRACE(std::string(c.name) + (attachments ? " with a part" : ""));
            const MailAttachments files = attachments ? *attachments : MailAttachments{};
            std::string error;
            {
                // The reference goes first, as one text in a session of its own. The block ends
                // that session before the other two mails are sent.
                CMailComposer whole;
                std::string standardText;
                const ComposedMail text = ComposeInFormat(MailFormat::Classic, whole, standardText, config.sender,
                                                          "ann@example.org", "S", c.body, files, kAugust1997, nullptr);
                CPosixSocket socket(config.timeout, nullptr);
                CSmtpSession session(socket, config.timeout);
                ASSERT_TRUE(session.DeliverMessage(config.server, config.sender, "ann@example.org", text.text, &error,
                                                   text.cleanLines))
                    << error;
            }
            ASSERT_TRUE(SendMail(composer, config, "ann@example.org", "S", c.body, files, nullptr, &error)) << error;
            ASSERT_TRUE(SendMail(composer, connection, config, "ann@example.org", "S", c.body, files, nullptr, &error))
                << error;
            // The server numbers its files in order of arrival, so each round adds three: after
            // the first round mail is 3, and 0001 is the reference, 0002 the fresh connection and
            // 0003 the kept one. Waiting for the last mail's .json comes before reading any of
            // them.
            mail += 3;
            char stem[32];
            std::snprintf(stem, sizeof stem, "mail-%04d", mail);
            ASSERT_TRUE(WaitForFile(folder.File(std::string(stem) + ".json"), 10000));
            std::string names[3];
            for (int i = 0; i < 3; ++i) {
                std::snprintf(stem, sizeof stem, "mail-%04d.eml", mail - 2 + i);
                names[i] = folder.File(stem);
            }
            const std::string reference = ReadWholeFile(names[0]);
            // Three empty results would be equal too, so the reference must have content before
            // the comparison means anything.
            ASSERT_FALSE(reference.empty());
            EXPECT_EQ(ReadWholeFile(names[1]), reference);
            EXPECT_EQ(ReadWholeFile(names[2]), reference);
        }
    }
    connection.Close();
}

// On a scripted server the bytes of the data are compared whole: the classic form's pieces and
// the standard form's one text, over a fresh connection and pipelined on a kept session, give
// what ToSmtpData makes of the mail in one text.
TEST_F(SendPiecesTest, DataOfEachFormAndPathIsThatOfTheWholeMail) {
    const MailAttachments withPart = {{"Tail", kData + "/att58.bin"}};
    for (const MailFormat format : {MailFormat::Classic, MailFormat::Standard}) {
        for (const BodyCase& c : kBodies) {
            SCOPED_TRACE(std::string(c.name) + (format == MailFormat::Standard ? " standard" : " classic"));
            CMailComposer composer;
            std::string standardText;
            const ComposedPieces mail = ComposeInFormatPieces(format, composer, standardText, config.sender,
                                                              "ann@example.org", "S", c.body, withPart, kAugust1997,
                                                              nullptr);
            std::string whole;
            for (const std::string_view piece : mail.pieces)
                whole += piece;
            // The expected bytes come from joining the pieces first and converting them as one
            // text, so an edge handled wrongly in the stream shows up as a difference.
            const std::string expected = ToSmtpData(whole);
            std::string error;

            CScriptedSocket fresh("220 hi\r\n250 hi\r\n250 ok\r\n250 ok\r\n354 go on\r\n250 queued\r\n");
            CSmtpSession freshSession(fresh, 1000ms);
            ASSERT_TRUE(freshSession.DeliverMessage("mail.example.org", config.sender, "ann@example.org", mail.pieces,
                                                    &error, mail.cleanLines))
                << error;
            EXPECT_EQ(Streamed(fresh), expected);

            // The seven lines are six replies, since "250-hi" continues into "250 PIPELINING".
            // Open uses up the greeting and that two-line reply; Transact gets the four that
            // remain, for sender, recipient, DATA and the end of the data.
            CScriptedSocket kept("220 hi\r\n250-hi\r\n250 PIPELINING\r\n250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n");
            CSmtpSession keptSession(kept, 1000ms);
            ASSERT_TRUE(keptSession.Open("mail.example.org", &error)) << error;
            ASSERT_TRUE(keptSession.Transact(config.sender, "ann@example.org", mail.pieces, &error, mail.cleanLines))
                << error;
            EXPECT_TRUE(keptSession.IsOpen());
            EXPECT_EQ(Streamed(kept), expected);
        }
    }
}

// The size offered against the server's SIZE is that of the whole mail, not of one piece.
TEST_F(SendPiecesTest, SizeLimitCountsEveryPiece) {
    const std::string_view pieces[] = {"H: v\r\n\r\n", std::string_view("0123456789"), "\r\ntail"};
    // The pieces have 8, 10 and 6 bytes, 24 in all. A limit of 24 must let the mail through and 23
    // must refuse it, though every single piece would fit under either.
    const std::size_t total = pieces[0].size() + pieces[1].size() + pieces[2].size();
    for (const std::size_t limit : {total, total - 1}) {
        SCOPED_TRACE(limit);
        CScriptedSocket socket("220 hi\r\n250-hi\r\n250 SIZE " + std::to_string(limit) +
                               "\r\n250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n");
        CSmtpSession session(socket, 1000ms);
        std::string error;
        ASSERT_TRUE(session.Open("mail.example.org", &error)) << error;
        EXPECT_EQ(session.Transact(config.sender, "ann@example.org", std::span<const std::string_view>(pieces), &error),
                  limit == total)
            << error;
    }
}
