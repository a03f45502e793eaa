#include "transport/smtpsession.h"

#include "scriptedsocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;
constexpr std::chrono::milliseconds kTimeout{1000};
const std::string kMail = "Subject: x\r\n\r\nbody\r\n";

// The log without the pieces of the data stream, which have tests of their own.
Log Commands(const CScriptedSocket& socket) {
    Log commands;
    for (const std::string& entry : socket.log)
        if (entry.rfind("buffered ", 0) != 0) commands.push_back(entry);
    return commands;
}

}  // namespace

// Two mails over one session: EHLO (so the server can announce its extensions), RSET between
// the mails, QUIT once at the end.
TEST(SmtpReuse, TwoMailsOverOneSessionWithRsetBetween) {
    CScriptedSocket socket("220 hi\r\n250 hi\r\n250 ok\r\n250 ok\r\n354 go\r\n250 one\r\n"
                           "250 reset\r\n250 ok\r\n250 ok\r\n354 go\r\n250 two\r\n");
    CSmtpSession session(socket, kTimeout);
    std::string error;
    ASSERT_TRUE(session.Open("mail.example.org", &error)) << error;
    ASSERT_TRUE(session.Transact("me@example.org", "ann@example.org", kMail, &error)) << error;
    EXPECT_TRUE(session.IsOpen());
    ASSERT_TRUE(session.Reset(&error)) << error;
    ASSERT_TRUE(session.Transact("me@example.org", "bob@example.org", kMail, &error)) << error;
    session.Quit();
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(Commands(socket),
              (Log{"connect mail.example.org smtp", "put EHLO client.example.org\r\n", "put MAIL From:<me@example.org>\r\n",
                   "put RCPT To: <ann@example.org>\r\n", "put DATA\r\n", "flush", "put RSET\r\n",
                   "put MAIL From:<me@example.org>\r\n", "put RCPT To: <bob@example.org>\r\n", "put DATA\r\n", "flush",
                   "put QUIT\r\n", "close"}));
}

// RFC 5321 4.1.4: a server that refuses EHLO with a 5xx still gets the mail through HELO; any
// other refusal ends the opening.
TEST(SmtpReuse, OpeningFallsBackToHeloOnlyAfterA5xx) {
    {
        CScriptedSocket socket("220 hi\r\n502 what\r\n250 hello\r\n");
        CSmtpSession session(socket, kTimeout);
        std::string error;
        ASSERT_TRUE(session.Open("mail.example.org", &error)) << error;
        EXPECT_EQ(Commands(socket), (Log{"connect mail.example.org smtp", "put EHLO client.example.org\r\n",
                                         "put HELO client.example.org\r\n"}));
    }
    {
        CScriptedSocket socket("220 hi\r\n421 busy\r\n");
        CSmtpSession session(socket, kTimeout);
        std::string error;
        EXPECT_FALSE(session.Open("mail.example.org", &error));
        EXPECT_EQ(error, "EHLO failed: the server answered 421, expected 250: \"421 busy\"");
        EXPECT_FALSE(session.IsOpen());
        EXPECT_EQ(socket.log.back(), "close");
    }
}

// A failed transaction or RSET closes the session, so the next mail cannot land in a dialogue
// left in an unknown state; the refusing code stays readable.
TEST(SmtpReuse, FailureClosesTheSession) {
    CScriptedSocket socket("220 hi\r\n250 hi\r\n250 ok\r\n550 no such user\r\n");
    CSmtpSession session(socket, kTimeout);
    std::string error;
    ASSERT_TRUE(session.Open("mail.example.org", &error)) << error;
    EXPECT_FALSE(session.Transact("me@example.org", "ann@example.org", kMail, &error));
    EXPECT_EQ(session.LastReplyCode(), 550);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(socket.log.back(), "close");
    EXPECT_FALSE(session.Reset(&error));

    CScriptedSocket dropped("220 hi\r\n250 hi\r\n421 closing\r\n");
    CSmtpSession second(dropped, kTimeout);
    ASSERT_TRUE(second.Open("mail.example.org", &error)) << error;
    EXPECT_FALSE(second.Reset(&error));
    EXPECT_EQ(error, "RSET failed: the server answered 421, expected 250: \"421 closing\"");
    EXPECT_FALSE(second.IsOpen());
}

// RFC 2920: with PIPELINING announced, MAIL, every RCPT and DATA leave in one write; without
// it each waits for the reply before.
TEST(SmtpReuse, PipeliningOnlyWhereAnnounced) {
    struct Case {
        const char* name;
        const char* ehlo;
        Log envelope;
    };
    const Case cases[] = {
        {"announced", "250-hi\r\n250-SIZE 1000\r\n250 PIPELINING\r\n",
         {"put MAIL From:<me@example.org>\r\nRCPT To: <ann@example.org>\r\nRCPT To: <bob@example.org>\r\nDATA\r\n"}},
        {"not_announced", "250-hi\r\n250 SIZE 1000\r\n",
         {"put MAIL From:<me@example.org>\r\n", "put RCPT To: <ann@example.org>\r\n",
          "put RCPT To: <bob@example.org>\r\n", "put DATA\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedSocket socket(std::string("220 hi\r\n") + c.ehlo + "250 ok\r\n250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n");
        CSmtpSession session(socket, kTimeout);
        std::size_t loggedAtCall = 0;
        session.SetBeforeData([&] {
            loggedAtCall = socket.log.size();
            return true;
        });
        std::string error;
        ASSERT_TRUE(session.Open("mail.example.org", &error)) << error;
        ASSERT_TRUE(session.Transact("me@example.org", "ann@example.org bob@example.org", kMail, &error)) << error;
        Log expected{"connect mail.example.org smtp", "put EHLO client.example.org\r\n"};
        expected.insert(expected.end(), c.envelope.begin(), c.envelope.end());
        expected.push_back("flush");
        EXPECT_EQ(Commands(socket), expected);
        // The hook runs before the write that holds DATA.
        ASSERT_LT(loggedAtCall, socket.log.size());
        EXPECT_EQ(socket.log[loggedAtCall], c.envelope.back());
    }
}

// A refused recipient in a pipelined group fails the mail as it would one command at a time:
// the refusal is the error and its code, no data goes out, the session ends.
TEST(SmtpReuse, PipelinedRefusalsFailTheMail) {
    struct Case {
        const char* name;
        const char* replies;
        const char* error;
        int code;
    };
    const Case cases[] = {
        {"refused_sender", "550 sender refused\r\n554 no valid recipients\r\n",
         "MAIL failed: the server answered 550, expected 250: \"550 sender refused\"", 550},
        {"second_recipient_refused", "250 ok\r\n250 ok\r\n451 try later\r\n354 go\r\n",
         "RCPT failed: the server answered 451, expected 250: \"451 try later\"", 451},
        {"data_refused", "250 ok\r\n250 ok\r\n250 ok\r\n554 no\r\n",
         "DATA failed: the server answered 554, expected 354: \"554 no\"", 554},
        {"dropped", "250 ok\r\n", "RCPT failed: connection closed by the server", 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedSocket socket(std::string("220 hi\r\n250-hi\r\n250 PIPELINING\r\n") + c.replies);
        CSmtpSession session(socket, kTimeout);
        std::string error;
        ASSERT_TRUE(session.Open("mail.example.org", &error)) << error;
        EXPECT_FALSE(session.Transact("me@example.org", "ann@example.org bob@example.org", kMail, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(session.LastReplyCode(), c.code);
        EXPECT_FALSE(session.IsOpen());
        EXPECT_EQ(Commands(socket).size(), 5u);  // connect, EHLO, the group, QUIT, close
        EXPECT_EQ(socket.log.back(), "close");
    }
}

// A mail over its own connection keeps the lockstep dialogue even where PIPELINING is announced.
TEST(SmtpReuse, DeliverNeverPipelines) {
    CScriptedSocket socket("220 hi\r\n250-hi\r\n250 PIPELINING\r\n250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n");
    CSmtpSession session(socket, kTimeout);
    CSmtpAccount account;
    account.security = SmtpSecurity::Tls;  // the extended opening, with EHLO, and no login
    session.SetAccount(account);
    std::string error;
    ASSERT_TRUE(session.Deliver("mail.example.org", "me@example.org", "bob@example.org", kMail, &error)) << error;
    EXPECT_EQ(Commands(socket),
              (Log{"connect mail.example.org smtp", "starttls mail.example.org", "put EHLO client.example.org\r\n",
                   "put MAIL From:<me@example.org>\r\n", "put RCPT To: <bob@example.org>\r\n", "put DATA\r\n",
                   "flush", "put QUIT\r\n", "close"}));
}
