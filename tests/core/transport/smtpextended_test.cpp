/*
 * Plays scripted server replies to CSmtpSession and compares what the session wrote with the
 * dialogue expected of it, for accounts with TLS, a login or EHLO extensions. Each script lists
 * the replies in the order the session reads them, so a step added to the dialogue needs its reply
 * at the matching place. The socket's log records connects, TLS starts, writes and the close in
 * one sequence, which lets a test check order as well as content. Failure tests also compare the
 * whole error text, and those with a password at stake search the log for it.
 */
#include "transport/base64.h"
#include "transport/smtpsession.h"

#include "scriptedsocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;
constexpr std::chrono::milliseconds kTimeout{1000};
// Already in wire form, with the closing dot line, because Deliver is expected to write it
// unchanged. It is 23 bytes long: 12 for the header line, 2 for the blank line, 6 for the body and
// 3 for the dot line. The SIZE tests depend on that length.
const std::string kData = "Subject: x\r\n\r\nbody\r\n.\r\n";
// The two-byte UTF-8 character and the space make the login tests cover more than ASCII letters.
// The escape \xAB ends only because the next letter is no hex digit; a letter from a to f there
// would be read as part of it.
const std::string kSecret = "s3cr\xC3\xABt pass";

// An empty user stands for an account without login, so the password is emptied with it and the
// dialogue is expected to go from EHLO straight to MAIL.
CSmtpAccount Account(SmtpSecurity security, const std::string& user = "ann",
                     SmtpAuthMechanism mechanism = SmtpAuthMechanism::Automatic) {
    CSmtpAccount account;
    account.security = security;
    account.user = user;
    account.password = user.empty() ? "" : kSecret;
    account.mechanism = mechanism;
    return account;
}

// The session ends with this call while the socket belongs to the caller, so the log can still be
// read afterwards.
bool Deliver(CScriptedSocket& socket, const CSmtpAccount& account, std::string* error = nullptr) {
    CSmtpSession session(socket, kTimeout);
    session.SetAccount(account);
    return session.Deliver("mail.example.org:587", "me@example.org", "bob@example.org", kData, error);
}

// True when any logged write holds the secret, as it is or in base64 (alone or in PLAIN form).
bool SecretWasSent(const Log& log) {
    // PLAIN needs a form of its own because base64 works on groups of three bytes. The NUL, "ann"
    // and the second NUL put five bytes before the password, so it starts in the middle of a group
    // and its encoding differs from that of the password alone. The first NUL is built with
    // std::string(1, '\0') because a literal converted to a string would end at it.
    const std::string forms[] = {kSecret, EncodeBase64(kSecret), EncodeBase64(std::string(1, '\0') + "ann" + '\0' + kSecret)};
    for (const std::string& entry : log) {
        for (const std::string& form : forms) {
            // Searches inside the entry, since a logged write also carries the "put " prefix, the
            // command word and the line end.
            if (entry.find(form) != std::string::npos) return true;
        }
    }
    return false;
}

// Offers STARTTLS but no AUTH, while the reply for use after TLS offers AUTH but no STARTTLS. A
// session that kept the first list after encryption would therefore find no login to use.
const std::string kEhloBefore = "250-mail.example.org\r\n250-PIPELINING\r\n250-STARTTLS\r\n250 8BITMIME\r\n";
const std::string kEhloAfter = "250-mail.example.org\r\n250-SIZE 1000\r\n250-AUTH PLAIN LOGIN\r\n250 SMTPUTF8\r\n";
// Answers MAIL, one RCPT, DATA and the end of the data. QUIT gets no reply, so a successful
// delivery must not depend on one.
const std::string kTail = "250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n";

}  // namespace

TEST(SmtpExtended, ParseEhloReplyReadsTheExtensions) {
    // The first line is the greeting. The rest mix cases and both spellings of AUTH, with a space
    // and with an equals sign.
    const CSmtpExtensions parsed = ParseEhloReply({"250-mail.example.org greets you", "250-starttls",
                                                   "250-SIZE 35882577", "250-AUTH=LOGIN", "250-AUTH login PLAIN XOAUTH2",
                                                   "250-8BITMIME", "250-SMTPUTF8", "250 PIPELINING"});
    EXPECT_TRUE(parsed.startTls);
    EXPECT_TRUE(parsed.eightBitMime);
    EXPECT_TRUE(parsed.smtpUtf8);
    EXPECT_TRUE(parsed.pipelining);
    EXPECT_EQ(parsed.sizeLimit, 35882577u);
    // Both AUTH lines feed one list in upper case and in order of first appearance: LOGIN comes
    // from the first line, the "login" of the second adds nothing, then PLAIN and XOAUTH2 follow.
    EXPECT_EQ(parsed.authMechanisms, (std::vector<std::string>{"LOGIN", "PLAIN", "XOAUTH2"}));

    // The greeting line is no extension, and a SIZE without a number sets no limit.
    const CSmtpExtensions bare = ParseEhloReply({"250 STARTTLS"});
    // STARTTLS stands on the first line here, the place of the greeting, so it must not count as
    // an offer.
    EXPECT_FALSE(bare.startTls);
    EXPECT_EQ(ParseEhloReply({"250-x", "250 SIZE"}).sizeLimit, 0u);
    // The number is too large for 64 bits. It has to give 0, which means no limit, and not a
    // wrapped value that could refuse mails at random.
    EXPECT_EQ(ParseEhloReply({"250-x", "250 SIZE 99999999999999999999999"}).sizeLimit, 0u);
}

TEST(SmtpExtended, StartTlsDialogueWithEachMechanism) {
    struct Case {
        const char* name;
        SmtpAuthMechanism mechanism;
        std::string authReplies;
        Log authCommands;
    };
    // LOGIN takes three replies: a 334 after the command, a 334 after the user and the 235 after
    // the password. PLAIN sends everything in one line and needs only the 235. Automatic must
    // choose PLAIN although LOGIN is offered too.
    const Case cases[] = {
        {"automatic_takes_plain", SmtpAuthMechanism::Automatic, "235 ok\r\n",
         {"put AUTH PLAIN " + EncodeBase64(std::string(1, '\0') + "ann" + '\0' + kSecret) + "\r\n"}},
        {"login", SmtpAuthMechanism::Login, "334 VXNlcm5hbWU6\r\n334 UGFzc3dvcmQ6\r\n235 ok\r\n",
         {"put AUTH LOGIN\r\n", "put " + EncodeBase64("ann") + "\r\n", "put " + EncodeBase64(kSecret) + "\r\n"}},
        {"named_plain", SmtpAuthMechanism::Plain, "235 ok\r\n",
         {"put AUTH PLAIN " + EncodeBase64(std::string(1, '\0') + "ann" + '\0' + kSecret) + "\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedSocket socket("220 hi\r\n" + kEhloBefore + "220 go ahead\r\n" + kEhloAfter + c.authReplies + kTail);
        std::string error;
        EXPECT_TRUE(Deliver(socket, Account(SmtpSecurity::StartTls, "ann", c.mechanism), &error)) << error;
        // EHLO appears twice because the extensions have to be asked for again once the stream is
        // encrypted. The port from "mail.example.org:587" goes to the connect only; the TLS start
        // gets the bare host name.
        Log expected = {"connect mail.example.org 587", "put EHLO client.example.org\r\n", "put STARTTLS\r\n",
                        "starttls mail.example.org", "put EHLO client.example.org\r\n"};
        expected.insert(expected.end(), c.authCommands.begin(), c.authCommands.end());
        const Log rest = {"put MAIL From:<me@example.org>\r\n", "put RCPT To: <bob@example.org>\r\n", "put DATA\r\n",
                          "buffered " + kData, "flush", "put QUIT\r\n", "close"};
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(socket.log, expected);
    }
}

TEST(SmtpExtended, XOAuth2SendsTheBearerTokenAndReadsARefusal) {
    // The literal is split after \x01 because a hex escape takes every hex digit that follows:
    // "\x01auth" would begin with the single byte 0x1A and lose the a.
    const std::string token = EncodeBase64("user=ann\x01" "auth=Bearer " + kSecret + "\x01\x01");
    // The 334 is not yet the refusal. The session has to answer it with an empty line, and only
    // then does the server send the 535 that the error must quote.
    CScriptedSocket socket("220 hi\r\n" + kEhloBefore + "220 go\r\n250-x\r\n250 AUTH XOAUTH2\r\n"
                           "334 eyJzdGF0dXMiOiI0MDEifQ==\r\n535 5.7.8 token expired\r\n");
    std::string error;
    EXPECT_FALSE(Deliver(socket, Account(SmtpSecurity::StartTls, "ann", SmtpAuthMechanism::XOAuth2), &error));
    EXPECT_EQ(error, "AUTH failed: the server answered 535, expected 235: \"535 5.7.8 token expired\"");
    // Taking the last four entries shows that after the refusal only QUIT and the close follow,
    // with no MAIL.
    const Log tail(socket.log.end() - 4, socket.log.end());
    EXPECT_EQ(tail, (Log{"put AUTH XOAUTH2 " + token + "\r\n", "put \r\n", "put QUIT\r\n", "close"}));
}

TEST(SmtpExtended, ImplicitTlsStartsBeforeTheGreeting) {
    // With TLS from the start the script holds one EHLO reply and no answer to a STARTTLS command.
    CScriptedSocket socket("220 hi\r\n" + kEhloAfter + "235 ok\r\n" + kTail);
    std::string error;
    CSmtpAccount account = Account(SmtpSecurity::Tls);
    // The fingerprint shows in the log as the suffix " pin" of the TLS entry, which is absent in
    // the tests that set none.
    account.fingerprint = std::string(64, 'a');
    EXPECT_TRUE(Deliver(socket, account, &error)) << error;
    ASSERT_GE(socket.log.size(), 3u);
    // Entry 0 is the connect, so TLS directly follows it and no command was written in the clear.
    EXPECT_EQ(socket.log[1], "starttls mail.example.org pin");
    EXPECT_EQ(socket.log[2], "put EHLO client.example.org\r\n");
}

TEST(SmtpExtended, ThePasswordNeverLeavesWithoutTls) {
    struct Case {
        const char* name;
        CSmtpAccount account;
        std::string replies;
        std::string error;
    };
    // Offers a login without STARTTLS. A session that simply took what is offered would send the
    // password in the clear here.
    const std::string clearAuth = "250-mail.example.org\r\n250 AUTH PLAIN LOGIN\r\n";
    // An account with a user but SmtpSecurity::None must be held to STARTTLS as well, hence the
    // same error as in the first case. The "250 x" of no_auth_after_tls is a greeting line alone
    // and so announces nothing. In the last case the error lists the mechanisms offered, so the
    // user can see why none fits.
    const Case cases[] = {
        {"starttls_missing", Account(SmtpSecurity::StartTls), "220 hi\r\n" + clearAuth,
         "STARTTLS failed: the server does not offer STARTTLS, and the password is never sent unencrypted"},
        {"user_without_security", Account(SmtpSecurity::None), "220 hi\r\n" + clearAuth,
         "STARTTLS failed: the server does not offer STARTTLS, and the password is never sent unencrypted"},
        {"starttls_refused", Account(SmtpSecurity::StartTls), "220 hi\r\n" + kEhloBefore + "454 TLS not available\r\n",
         "STARTTLS failed: the server answered 454, expected 220: \"454 TLS not available\""},
        {"no_auth_after_tls", Account(SmtpSecurity::StartTls), "220 hi\r\n" + kEhloBefore + "220 go\r\n250 x\r\n",
         "AUTH failed: the server offers no login"},
        {"mechanism_not_offered", Account(SmtpSecurity::StartTls, "ann", SmtpAuthMechanism::XOAuth2),
         "220 hi\r\n" + kEhloBefore + "220 go\r\n" + kEhloAfter, "AUTH failed: the server does not offer XOAUTH2"},
        {"only_unknown_mechanisms", Account(SmtpSecurity::StartTls),
         "220 hi\r\n" + kEhloBefore + "220 go\r\n250-x\r\n250 AUTH CRAM-MD5 GSSAPI\r\n",
         "AUTH failed: the server offers neither PLAIN nor LOGIN, only CRAM-MD5 GSSAPI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedSocket socket(c.replies);
        std::string error;
        EXPECT_FALSE(Deliver(socket, c.account, &error));
        EXPECT_EQ(error, c.error);
        // The error alone would not show a leak, since a login could be sent first and fail
        // afterwards.
        EXPECT_FALSE(SecretWasSent(socket.log));
        EXPECT_EQ(socket.log.back(), "close");
    }
}

TEST(SmtpExtended, FailedTlsClosesWithoutAnotherWord) {
    CScriptedSocket socket("220 hi\r\n" + kEhloBefore + "220 go ahead\r\n");
    socket.tlsResult = SocketStatus::TlsFailed;
    socket.tlsReason = "the server's certificate has expired";
    std::string error;
    EXPECT_FALSE(Deliver(socket, Account(SmtpSecurity::StartTls), &error));
    EXPECT_EQ(error, "STARTTLS failed: the server's certificate has expired");
    EXPECT_EQ(socket.log.back(), "close");
    // The TLS start comes directly before the close, so no QUIT was written. After a refused
    // command the session does say QUIT, but here the stream is in no state to carry one.
    EXPECT_EQ(socket.log[socket.log.size() - 2], "starttls mail.example.org");
    EXPECT_FALSE(SecretWasSent(socket.log));
}

TEST(SmtpExtended, BrokenTlsMidDialogueNamesItsReason) {
    // The replies run out after EHLO with a TLS failure, as when the encrypted stream breaks.
    CScriptedSocket socket("220 hi\r\n250-x\r\n250 AUTH PLAIN\r\n");
    // Takes effect only when the script is used up. The greeting and the EHLO reply are read
    // normally, and the reply to AUTH is the first one missing, so the error names AUTH.
    socket.endOfReplies = SocketStatus::TlsFailed;
    socket.tlsReason = "reading over TLS failed: decryption failed or bad record mac";
    std::string error;
    EXPECT_FALSE(Deliver(socket, Account(SmtpSecurity::Tls), &error));
    EXPECT_EQ(error, "AUTH failed: reading over TLS failed: decryption failed or bad record mac");
}

TEST(SmtpExtended, MailLargerThanSizeIsRefusedBeforeMail) {
    CScriptedSocket socket("220 hi\r\n250-x\r\n250 SIZE 10\r\n");
    std::string error;
    // Without a user no AUTH comes between EHLO and the size check, and SmtpSecurity::Tls still
    // gives the opening with EHLO that makes SIZE known.
    EXPECT_FALSE(Deliver(socket, Account(SmtpSecurity::Tls, ""), &error));
    EXPECT_EQ(error, "SIZE failed: the mail has " + std::to_string(kData.size()) +
                         " bytes, more than the 10 bytes the server accepts");
    for (const std::string& entry : socket.log) EXPECT_EQ(entry.find("MAIL"), std::string::npos);
    EXPECT_EQ(socket.log.back(), "close");
}

TEST(SmtpExtended, GreetingNameIsTheAddressLiteralWhenTheHostNameHasNoDot) {
    struct Case {
        const char* name;
        std::string hostName;
        std::string literal;
        std::string helo;
    };
    // The literal is used only when the host name has no dot and a literal exists. "vm" with an
    // empty literal is sent as it is, and "vm.example.org" wins over the literal beside it.
    const Case cases[] = {
        {"bare_name_takes_ipv4_literal", "vm", "[192.0.2.7]", "put HELO [192.0.2.7]\r\n"},
        {"bare_name_takes_ipv6_literal", "vm", "[IPv6:2001:db8::7]", "put HELO [IPv6:2001:db8::7]\r\n"},
        {"qualified_name_stays", "vm.example.org", "[192.0.2.7]", "put HELO vm.example.org\r\n"},
        {"no_literal_keeps_the_name", "vm", "", "put HELO vm\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedSocket socket("220 hi\r\n250 hello\r\n250 ok\r\n250 ok\r\n354 go\r\n250 queued\r\n");
        socket.hostName = c.hostName;
        socket.localLiteral = c.literal;
        // A default account has neither security nor user, which selects the plain opening with
        // HELO.
        EXPECT_TRUE(Deliver(socket, CSmtpAccount{}));
        ASSERT_GE(socket.log.size(), 2u);
        EXPECT_EQ(socket.log[1], c.helo);
    }
    // EHLO names the client the same way.
    CScriptedSocket socket("220 hi\r\n250 hello\r\n" + kTail);
    socket.hostName = "vm";
    socket.localLiteral = "[192.0.2.7]";
    EXPECT_TRUE(Deliver(socket, Account(SmtpSecurity::Tls, "")));
    ASSERT_GE(socket.log.size(), 3u);
    // The greeting command is entry 2 here, not 1, because the TLS start stands between it and the
    // connect.
    EXPECT_EQ(socket.log[2], "put EHLO [192.0.2.7]\r\n");
}

TEST(SmtpExtended, ReplyTextDropsControlBytesAndIsBounded) {
    // Holds an escape byte, a tab and a DEL. Only these bytes go, not the text around them, so
    // "[2J" stays and "such\tuser" becomes "suchuser". The two lines of the reply are joined by
    // one space.
    CScriptedSocket socket("220 hi\r\n550-5.1.1 no \x1b[2Jsuch\tuser\x7f\r\n550 bye\r\n");
    std::string error;
    CSmtpSession session(socket, kTimeout);
    EXPECT_FALSE(session.Deliver("mail.example.org", "me@example.org", "bob@example.org", kData, &error));
    EXPECT_EQ(error, "HELO failed: the server answered 550, expected 250: \"550-5.1.1 no [2Jsuchuser 550 bye\"");

    CScriptedSocket wordy("220 hi\r\n554 " + std::string(5000, 'w') + "\r\n");
    CSmtpSession wordySession(wordy, kTimeout);
    EXPECT_FALSE(wordySession.Deliver("mail.example.org", "me@example.org", "bob@example.org", kData, &error));
    // The text is cut after 300 characters, here 4 for "554 " and 296 of the 5000 letters, and the
    // three dots are added on top.
    EXPECT_EQ(wordySession.ReplyText(), "554 " + std::string(296, 'w') + "...");
}

TEST(SmtpExtended, CheckServerReportsEachStep) {
    // Goes from the login straight to QUIT, without replies for a mail. It ends with a 221 because
    // the check also reports the answer to QUIT.
    CScriptedSocket socket("220 hi\r\n" + kEhloBefore + "220 go ahead\r\n" + kEhloAfter + "235 welcome\r\n221 bye\r\n");
    CSmtpSession session(socket, kTimeout);
    session.SetAccount(Account(SmtpSecurity::StartTls));
    Log steps;
    std::string error;
    EXPECT_TRUE(session.CheckServer("mail.example.org:587",
                                    [&steps](const std::string& step, const std::string& answer) {
                                        steps.push_back(step + ": " + answer);
                                    },
                                    &error))
        << error;
    // Steps arrive in dialogue order, with the lines of a reply joined by spaces. The connect step
    // names the host without its port, and EHLO is reported once before and once after encryption.
    EXPECT_EQ(steps, (Log{"connect: mail.example.org", "greeting: 220 hi",
                          "EHLO: 250-mail.example.org 250-PIPELINING 250-STARTTLS 250 8BITMIME", "STARTTLS: encrypted",
                          "EHLO: 250-mail.example.org 250-SIZE 1000 250-AUTH PLAIN LOGIN 250 SMTPUTF8",
                          "AUTH: 235 welcome", "QUIT: 221 bye"}));
    // What is reported may be shown to a user, so the password must be missing from the steps as
    // well.
    EXPECT_FALSE(SecretWasSent(steps));
    EXPECT_EQ(socket.log.back(), "close");
}
