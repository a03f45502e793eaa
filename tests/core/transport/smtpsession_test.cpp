/*
 * Checks the basic SMTP dialogue of CSmtpSession, which opens with HELO when no account is set,
 * against scripted server replies. The tests follow a delivery from the connect through the
 * envelope and the data to QUIT, and make single steps fail to see how the session ends. Others
 * cover the parts beneath: parsing reply codes, splitting the recipient list and streaming the
 * mail. Most verdicts come from the socket's log, whose exact order is part of what is tested.
 */
#include "transport/smtpsession.h"
#include "transport/smtpdata.h"

#include "scriptedsocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;
constexpr std::chrono::milliseconds kTimeout{1000};
// Includes the closing dot line, because Deliver takes data that is ready for the wire;
// DeliverMessage takes the mail before that transform.
const std::string kData = "Subject: x\r\n\r\nbody\r\n.\r\n";

// No account is set on the session, so the scripts need a reply to HELO and none for TLS or a
// login.
bool Deliver(CScriptedSocket& socket, const std::string& recipients, std::string* error = nullptr,
             const std::string& server = "mail.example.org") {
    CSmtpSession session(socket, kTimeout);
    return session.Deliver(server, "me@example.org", recipients, kData, error);
}

// Reads a single reply without connecting first, so the script is the reply itself. The end status
// is what the socket reports once the script runs out.
std::optional<int> ReadOne(const std::string& replies, SocketStatus end = SocketStatus::Closed) {
    CScriptedSocket socket(replies);
    socket.endOfReplies = end;
    CSmtpSession session(socket, kTimeout);
    return session.ReadReply();
}

}  // namespace

TEST(SmtpSession, FullDialogueWithContinuationGreeting) {
    // The first two lines form one reply, as the hyphen after the code announces another line.
    // Taking them as two replies would shift every later answer by one step.
    CScriptedSocket socket("220-mail.example.org hello\r\n220 ready\r\n250 hi\r\n250 ok\r\n250 ok\r\n250 ok\r\n"
                           "354 go on\r\n250 queued\r\n");
    std::string error;
    EXPECT_TRUE(Deliver(socket, "ann@example.org, bob@example.org", &error)) << error;
    // Without a port in the setting the service name "smtp" is used. Each recipient gets its own
    // RCPT, and each waits for its own reply.
    EXPECT_EQ(socket.log, (Log{"connect mail.example.org smtp", "put HELO client.example.org\r\n",
                               "put MAIL From:<me@example.org>\r\n", "put RCPT To: <ann@example.org>\r\n",
                               "put RCPT To: <bob@example.org>\r\n", "put DATA\r\n", "buffered " + kData, "flush",
                               "put QUIT\r\n", "close"}));
}

TEST(SmtpSession, RefusedRecipientEndsWithQuitAndNoData) {
    CScriptedSocket socket("220 ready\r\n250 hi\r\n250 ok\r\n550 no such user\r\n");
    std::string error;
    // The refusal of ann ends the whole mail, so bob is never named to the server, even though he
    // might have been accepted.
    EXPECT_FALSE(Deliver(socket, "ann@example.org bob@example.org", &error));
    EXPECT_EQ(error, "RCPT failed: the server answered 550, expected 250: \"550 no such user\"");
    EXPECT_EQ(socket.log, (Log{"connect mail.example.org smtp", "put HELO client.example.org\r\n",
                               "put MAIL From:<me@example.org>\r\n", "put RCPT To: <ann@example.org>\r\n",
                               "put QUIT\r\n", "close"}));
}

TEST(SmtpSession, EachStepChecksItsCode) {
    struct Case {
        const char* name;
        std::string replies;
        std::string lastCommand;  // the command before the failure exit's QUIT
    };
    // A code must match as a number: "2200 ready" gives 2200, not 220 with something after it, and
    // a greeting without digits gives 0. Once the data is out, the last entry before QUIT is
    // "flush", not DATA. A "250" without a line end is no reply, so HELO fails there.
    const Case cases[] = {
        {"greeting_554", "554 go away\r\n", "connect mail.example.org smtp"},
        {"greeting_garbage", "hello there\r\n", "connect mail.example.org smtp"},
        {"greeting_2200", "2200 ready\r\n", "connect mail.example.org smtp"},
        {"helo_refused", "220 a\r\n501 bad\r\n", "put HELO client.example.org\r\n"},
        {"mail_refused", "220 a\r\n250 b\r\n553 no\r\n", "put MAIL From:<me@example.org>\r\n"},
        {"data_refused", "220 a\r\n250 b\r\n250 c\r\n250 d\r\n554 no\r\n", "put DATA\r\n"},
        {"data_not_accepted", "220 a\r\n250 b\r\n250 c\r\n250 d\r\n354 e\r\n552 too big\r\n", "flush"},
        {"dropped_before_data_reply", "220 a\r\n250 b\r\n250 c\r\n250 d\r\n354 e\r\n", "flush"},
        {"reply_without_lf", "220 a\r\n250", "put HELO client.example.org\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedSocket socket(c.replies);
        std::string error;
        EXPECT_FALSE(Deliver(socket, "ann@example.org", &error));
        EXPECT_FALSE(error.empty());
        // The shortest log is that of a refused greeting: connect, QUIT and close. The check keeps
        // the index three from the end within the log.
        ASSERT_GE(socket.log.size(), 3u);
        EXPECT_EQ(socket.log[socket.log.size() - 3], c.lastCommand);
        EXPECT_EQ(socket.log[socket.log.size() - 2], "put QUIT\r\n");
        EXPECT_EQ(socket.log.back(), "close");
    }
}

TEST(SmtpSession, EmptyRecipientListSendsNoRcpt) {
    // The 503 answers DATA. The session does not reject an empty list itself but goes on without
    // RCPT and leaves the refusal to the server.
    CScriptedSocket socket("220 a\r\n250 b\r\n250 c\r\n503 need RCPT\r\n");
    EXPECT_FALSE(Deliver(socket, ""));
    EXPECT_EQ(socket.log, (Log{"connect mail.example.org smtp", "put HELO client.example.org\r\n",
                               "put MAIL From:<me@example.org>\r\n", "put DATA\r\n", "put QUIT\r\n", "close"}));
}

TEST(SmtpSession, FailedDataWriteSkipsFlushAndLetsTheReplyDecide) {
    CScriptedSocket socket("220 a\r\n250 b\r\n250 c\r\n250 d\r\n354 e\r\n451 broken\r\n");
    // Makes the write of the mail fail after the 354. The 451 is left in the script for the
    // session to read as the server's verdict.
    socket.failBuffered = true;
    EXPECT_FALSE(Deliver(socket, "ann@example.org"));
    EXPECT_EQ(std::count(socket.log.begin(), socket.log.end(), "flush"), 0);
    EXPECT_EQ(socket.log.back(), "close");
}

TEST(SmtpSession, AcceptedMailCountsEvenWhenQuitCannotBeWritten) {
    CScriptedSocket socket("220 a\r\n250 b\r\n250 c\r\n250 d\r\n354 e\r\n250 queued\r\n");
    socket.failPutFrom = 4;  // HELO, MAIL, RCPT, DATA succeed; QUIT fails
    // The 250 after the data settles the result. Reporting a failure because of QUIT would invite
    // a second sending of a mail the server already has.
    EXPECT_TRUE(Deliver(socket, "ann@example.org"));
    EXPECT_EQ(socket.log.back(), "close");
}

TEST(SmtpSession, FailedCommandWriteIsJudgedByTheReply) {
    CScriptedSocket socket("220 a\r\n");
    // The very first write, HELO, fails. The expected error speaks of the closed connection, which
    // is what reading the reply finds, and not of the write.
    socket.failPutFrom = 0;
    std::string error;
    EXPECT_FALSE(Deliver(socket, "ann@example.org", &error));
    EXPECT_EQ(error, "HELO failed: connection closed by the server");
    EXPECT_EQ(socket.log.back(), "close");
}

TEST(SmtpSession, ConnectRules) {
    struct Case {
        const char* name;
        std::string server;
        // Results for successive connects, used from the front; once they are used up a connect
        // succeeds.
        std::vector<SocketStatus> results;
        Log connects;
        bool connected;
    };
    // Port 25 is tried only when the name "smtp" is unknown and the setting gave no port; an
    // explicit port is never replaced. Brackets keep the colons of "::1" apart from the one before
    // the port and are removed for the connect. 99999 is above the highest port, 65535, so no
    // connect is tried.
    const Case cases[] = {
        {"unknown_service_falls_back_to_25", "mail.example.org", {SocketStatus::ServiceNotFound},
         {"connect mail.example.org smtp", "connect mail.example.org 25"}, true},
        {"second_failure_ends", "mail.example.org", {SocketStatus::ServiceNotFound, SocketStatus::ConnectFailed},
         {"connect mail.example.org smtp", "connect mail.example.org 25"}, false},
        {"other_failure_no_retry", "mail.example.org", {SocketStatus::HostNotFound},
         {"connect mail.example.org smtp"}, false},
        {"explicit_port", "mail.example.org:2525", {}, {"connect mail.example.org 2525"}, true},
        {"explicit_port_no_fallback", "mail.example.org:2525", {SocketStatus::ServiceNotFound},
         {"connect mail.example.org 2525"}, false},
        {"bracketed_ipv6", "[::1]:2525", {}, {"connect ::1 2525"}, true},
        {"bad_setting_no_connect", "mail.example.org:99999", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refuses every session at the greeting, so Deliver returns false even where the connect
        // worked, and the log alone tells the cases apart.
        CScriptedSocket socket("554 stop here\r\n");
        socket.connectResults.assign(c.results.begin(), c.results.end());
        std::string error;
        EXPECT_FALSE(Deliver(socket, "ann@example.org", &error, c.server));
        Log connects;
        for (const std::string& entry : socket.log)
            if (entry.rfind("connect ", 0) == 0) connects.push_back(entry);
        EXPECT_EQ(connects, c.connects);
        // Only a made connection is quit and closed.
        EXPECT_EQ(!socket.log.empty() && socket.log.back() == "close", c.connected) << error;
    }
}

TEST(SmtpSession, SenderWithLineBreakIsRefusedBeforeConnecting) {
    CScriptedSocket socket("220 a\r\n");
    CSmtpSession session(socket, kTimeout);
    std::string error;
    // The line break would end the MAIL command early and turn the rest into a command of its own,
    // here a recipient the caller never listed.
    EXPECT_FALSE(session.Deliver("mail.example.org", "me@example.org\r\nRCPT To:<x@y>", "a@b", kData, &error));
    EXPECT_TRUE(socket.log.empty());
    EXPECT_FALSE(error.empty());
}

TEST(SmtpSession, ReplyCodes) {
    struct Case {
        const char* name;
        std::string replies;
        // An empty value means that no complete reply arrived, whereas 0 is a complete reply whose
        // line has no number.
        std::optional<int> code;
    };
    const std::string longLine = "250" + std::string(100000, 'x') + "\r\n";
    std::string manyLines;
    // Together with a last line this gives 1000 lines, the longest reply still accepted. One more
    // continuation makes 1001 and the read gives up, so a server cannot hold the session with an
    // endless reply.
    for (int i = 0; i < 999; ++i) manyLines += "250-line\r\n";
    // Only the first four bytes of a line are read as the number: "2500 ok" gives 2500, and "
    // 250" is cut to "  25" and gives 25. The hyphen counts only in the fourth place, so "2500-x"
    // ends the reply. In a reply of several lines the code of the last one is taken, as with 220
    // followed by 554.
    const Case cases[] = {
        {"simple", "250 ok\r\n", 250},
        {"four_digits_are_not_250", "2500 ok\r\n", 2500},
        {"continuation_takes_last_line", "250-a\r\n250-b\r\n250 c\r\n", 250},
        {"last_line_code_counts", "220-a\r\n554 no\r\n", 554},
        {"code_alone", "354\r\n", 354},
        {"bare_lf_line_end", "250 ok\n", 250},
        {"leading_blank", " 250\r\n", 250},
        {"only_four_bytes_kept", "  250\r\n", 25},
        {"plus_sign", "+250\r\n", 250},
        {"minus_sign", "-25 \r\n", -25},
        {"no_digits", "abc\r\n", 0},
        {"empty_line", "\r\n", 0},
        {"overlong_line", longLine, 250},
        {"hyphen_in_fifth_place_ends", "2500-x\r\n", 2500},
        {"many_continuations_within_bound", manyLines + "250 last\r\n", 250},
        {"too_many_continuations", manyLines + "250-one more\r\n250 last\r\n", std::nullopt},
        {"no_lf_before_end", "250 ok", std::nullopt},
        {"nothing", "", std::nullopt},
        {"continuation_then_end", "250-a\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadOne(c.replies), c.code);
    }
}

TEST(SmtpSession, ReadFailureIsRemembered) {
    // Holds the start of a reply without its line end, so the timeout strikes in the middle of a
    // line. The status must survive the failed read, because the empty result does not say why.
    CScriptedSocket socket("250");
    socket.endOfReplies = SocketStatus::TimedOut;
    CSmtpSession session(socket, kTimeout);
    EXPECT_EQ(session.ReadReply(), std::nullopt);
    EXPECT_EQ(session.LastSocketStatus(), SocketStatus::TimedOut);
}

TEST(SplitRecipients, Separators) {
    struct Case {
        const char* list;
        std::vector<std::string> addresses;
    };
    // A run of commas, blanks, tabs and line breaks counts as one separator, and a semicolon is
    // none. A separator at the end adds nothing, but one at the start leaves an empty address
    // before it. So " " gives one empty address, while an empty list gives none.
    const Case cases[] = {
        {"", {}},
        {"a@x", {"a@x"}},
        {"a@x, b@y", {"a@x", "b@y"}},
        {"a@x;b@y", {"a@x;b@y"}},
        {"a@x,", {"a@x"}},
        {"a@x ,\t\r\n b@y", {"a@x", "b@y"}},
        {",a@x", {"", "a@x"}},
        {" ", {""}},
        {"a\nb\rc\td e,f", {"a", "b", "c", "d", "e", "f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(SplitRecipients(c.list), c.addresses);
    }
}

// The composed mail streamed piece by piece reaches the socket as the same bytes as ToSmtpData.
TEST(SmtpSession, DeliverMessageStreamsTheDataTransform) {
    // Brings together what the transform has to handle: a very long line, a line that starts with
    // a dot and a line end without CR.
    const std::string mail = "Subject: x\r\n\r\n" + std::string(70000, 'a') + "\r\n.dot\nbare\r\n";
    CScriptedSocket socket("220 hi\r\n250 hi\r\n250 ok\r\n250 ok\r\n354 go on\r\n250 queued\r\n");
    CSmtpSession session(socket, kTimeout);
    std::string error;
    ASSERT_TRUE(session.DeliverMessage("mail.example.org", "me@example.org", "ann@example.org", mail, &error)) << error;
    std::string streamed;
    for (const std::string& entry : socket.log)
        if (entry.rfind("buffered ", 0) == 0) streamed += entry.substr(9);
    // Compares the joined pieces, so the size of a single write may change without breaking the
    // test. The 9 cut from each entry is the length of "buffered ".
    EXPECT_EQ(streamed, ToSmtpData(mail));
    EXPECT_EQ(socket.log.back(), "close");
}

// The hook before DATA runs once the recipients are taken and can end the attempt before any
// byte of the mail goes out.
TEST(SmtpSession, BeforeDataRunsAfterTheRecipientsAndCanEndTheAttempt) {
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        CScriptedSocket socket("220 ready\r\n250 hi\r\n250 ok\r\n250 ok\r\n354 go on\r\n250 queued\r\n");
        CSmtpSession session(socket, kTimeout);
        std::size_t loggedAtCall = 0;
        // Notes the length of the log at the moment of the call, which places the hook within the
        // dialogue. It starts at 0, so a hook that never ran would fail the check for 4.
        session.SetBeforeData([&] {
            loggedAtCall = socket.log.size();
            return allow;
        });
        std::string error;
        EXPECT_EQ(session.Deliver("mail.example.org", "me@example.org", "ann@example.org", kData, &error), allow);
        EXPECT_EQ(loggedAtCall, 4u);  // connect, HELO, MAIL, RCPT
        if (allow) {
            // Entry 4 is the first one written after the hook returned.
            EXPECT_EQ(socket.log[4], "put DATA\r\n");
        } else {
            // When the hook says no, the server has refused nothing, so the error is a text of the
            // session's own. The open transaction is dropped with QUIT before DATA is sent.
            EXPECT_EQ(error, "the attempt could not be recorded");
            EXPECT_EQ(socket.log, (Log{"connect mail.example.org smtp", "put HELO client.example.org\r\n",
                                       "put MAIL From:<me@example.org>\r\n", "put RCPT To: <ann@example.org>\r\n",
                                       "put QUIT\r\n", "close"}));
        }
    }
}
