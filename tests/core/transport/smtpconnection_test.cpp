#include "transport/mailcomposer.h"
#include "transport/sendmail.h"
#include "transport/smtpconnection.h"
#include "transport/smtpsession.h"

#include "fixedzone.h"
#include "networktest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace mailtest;
using namespace networktest;
using namespace std::chrono_literals;

namespace {

using Steps = std::vector<std::string>;

Steps Join(std::initializer_list<Steps> parts) {
    Steps steps;
    for (const Steps& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

// What the scripted server says to a client that opens a session and sends one mail.
const Steps kOpening = {"send:220 hi\\r\\n", "line", "send:250 hi\\r\\n"};
const Steps kMail = {"line", "send:250 ok\\r\\n", "line", "send:250 ok\\r\\n", "line", "send:354 go\\r\\n",
                     "data", "send:250 queued\\r\\n"};
const Steps kReset = {"line", "send:250 reset\\r\\n"};

class SmtpConnectionTest : public FixedZoneTest {
protected:
    void SetUp() override {
        FixedZoneTest::SetUp();
        config.sender = "sender@example.org";
        config.timeout = 2s;
        config.clock = [] { return kAugust1997; };
        config.mailsPerConnection = 10;
    }
    bool Send(CSmtpConnection& connection, const std::string& to, std::string* error, int* code = nullptr,
              const SmtpEnvelope* next = nullptr) {
        return SendMail(composer, connection, config, to, "Price list", "Dear reader,\r\nhere it is.\r\n", {},
                        nullptr, error, code, nullptr, next);
    }

    CTempFolder folder;
    CTransportConfig config;
    CMailComposer composer;
};

}  // namespace

// Against aiosmtpd: five mails with three per session take two sessions, and every mail arrives
// with the very bytes a fresh connection per mail delivers. Each mail announces the next; where
// PIPELINING is announced that envelope goes out ahead, and the mail announced after the second,
// which never follows, makes the session end without it reaching the server.
TEST_F(SmtpConnectionTest, ReusedSessionsDeliverTheSameMailsAsFreshConnections) {
    for (const bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining ? "pipelining" : "lockstep");
        CTempFolder mails;
        CServerProcess server;
        std::vector<std::string> command = {kPython, kSupport + "/smtp_server.py", mails.Path(), "--lifetime", "30"};
        if (pipelining) command.push_back("--pipelining");
        ASSERT_TRUE(server.Start(command));
        config.server = "127.0.0.1:" + std::to_string(server.Port());
        config.mailsPerConnection = 1;
        std::string error;
        ASSERT_TRUE(SendMail(config, "r0@example.org", "Price list", "Dear reader,\r\nhere it is.\r\n", {}, nullptr,
                             &error))
            << error;
        config.mailsPerConnection = 3;
        CSmtpConnection connection(config.timeout, nullptr);
        for (int i = 1; i <= 5; ++i) {
            SCOPED_TRACE(i);
            const SmtpEnvelope next{"sender@example.org", i == 2 ? "ghost@example.org" : "r" + std::to_string(i + 1) + "@example.org"};
            int code = 0;
            ASSERT_TRUE(Send(connection, "r" + std::to_string(i) + "@example.org", &error, &code, i < 5 ? &next : nullptr))
                << error;
            EXPECT_EQ(code, 250);
        }
        EXPECT_EQ(connection.SessionsOpened(), 2);
        EXPECT_EQ(connection.IsOpen(), !pipelining) << "lockstep: two of three mails on the second session";
        connection.Close();
        EXPECT_FALSE(connection.IsOpen());
        ASSERT_TRUE(WaitForFile(mails.File("mail-0006.json"), 10000));
        const std::string classic = ReadWholeFile(mails.File("mail-0001.eml"));
        ASSERT_FALSE(classic.empty());
        for (int i = 2; i <= 6; ++i) {
            SCOPED_TRACE(i);
            const std::string stem = mails.File("mail-000" + std::to_string(i));
            std::string expected = classic;
            const std::string from = "r0@example.org";
            expected.replace(expected.find(from), from.size(), "r" + std::to_string(i - 1) + "@example.org");
            EXPECT_EQ(ReadWholeFile(stem + ".eml"), expected);
            EXPECT_EQ(ReadWholeFile(stem + ".json"), "{\"mail_from\": \"sender@example.org\", \"rcpt_tos\": [\"r" +
                                                         std::to_string(i - 1) + "@example.org\"]}");
        }
        server.Stop();
        EXPECT_FALSE(std::filesystem::exists(mails.File("mail-0007.json"))) << "the mail announced but never sent arrived";
    }
}

// Servers that end or break a session between mails: a failure inside the session fails only
// its mail (with the server's code), and the next mail goes over a fresh session; a session the
// server ended while idle costs no mail at all. Where PIPELINING is announced the script answers
// only once MAIL, RCPT and DATA have all arrived, which a client waiting for each reply never gets.
// Where a mail announces the next, the script answers its end of data only once the next RSET,
// MAIL, RCPT and DATA have arrived too: they must leave in the same write, not after the reply.
TEST_F(SmtpConnectionTest, SessionEndsBetweenMails) {
    struct Case {
        const char* name;
        Steps steps;
        std::vector<int> codes;  // per mail; 250 means delivered
        int sessions;
        int announced;  // calls of beforeData: at most one per mail, none before a refused RCPT
        const char* next = nullptr;  // each mail but the last announces a next one to this address
        int quits = -1;              // QUIT commands the server gets (-1: not checked)
    };
    const Steps pipelinedOpening = {"send:220 hi\\r\\n", "line", "send:250-hi\\r\\n250 PIPELINING\\r\\n"};
    const Steps pipelinedMail = {"line", "line", "line", "send:250 ok\\r\\n250 ok\\r\\n354 go\\r\\n", "data",
                                 "send:250 queued\\r\\n"};
    // A later mail of the session: RSET, MAIL, RCPT and DATA in one write.
    const Steps pipelinedNext = {"line", "line", "line", "line",
                                 "send:250 reset\\r\\n250 ok\\r\\n250 ok\\r\\n354 go\\r\\n", "data",
                                 "send:250 queued\\r\\n"};
    // Announcing: the end of data and the next envelope are read before any reply.
    const Steps firstEnd = {"line", "line", "line", "send:250 ok\\r\\n250 ok\\r\\n354 go\\r\\n", "data",
                            "line", "line", "line", "line"};
    const Steps firstAhead = Join({firstEnd, {"send:250 queued\\r\\n250 reset\\r\\n250 ok\\r\\n250 ok\\r\\n354 go\\r\\n"}});
    const Steps nextAhead = {"data", "line", "line", "line", "line",
                             "send:250 queued\\r\\n250 reset\\r\\n250 ok\\r\\n250 ok\\r\\n354 go\\r\\n"};
    const Steps lastAfterAhead = {"data", "send:250 queued\\r\\n"};
    const Case cases[] = {
        {"refusal_mid_session",
         Join({kOpening, kMail, kReset, {"line", "send:250 ok\\r\\n", "line", "send:550 no such user\\r\\n", "line", "next"},
               kOpening, kMail}),
         {250, 550, 250}, 2, 2},
        {"dropped_between_mails", Join({kOpening, kMail, {"next"}, kOpening, kMail}), {250, 250}, 2, 2},
        {"421_to_rset", Join({kOpening, kMail, {"line", "send:421 closing\\r\\n", "next"}, kOpening, kMail}),
         {250, 250}, 2, 2},
        {"421_before_next_mail",
         Join({kOpening, kMail, kReset, {"line", "send:421 shutting down\\r\\n", "next"}, kOpening, kMail}),
         {250, 421, 250}, 2, 2},
        {"pipelining", Join({pipelinedOpening, pipelinedMail, pipelinedNext, pipelinedNext}), {250, 250, 250}, 1, 3},
        {"pipelined_421_to_rset",
         Join({pipelinedOpening, pipelinedMail, {"line", "send:421 closing\\r\\n", "next"}, pipelinedOpening,
               pipelinedMail}),
         {250, 250}, 2, 2},
        {"envelope_ahead", Join({pipelinedOpening, firstAhead, nextAhead, nextAhead, lastAfterAhead}),
         {250, 250, 250, 250}, 1, 4, "ann@example.org", 1},
        // The server leaves the session after the mail: the next goes over a fresh one, as idle.
        {"421_to_rset_ahead",
         Join({pipelinedOpening, firstEnd, {"send:250 queued\\r\\n421 closing\\r\\n", "next"}, pipelinedOpening,
               pipelinedMail}),
         {250, 250}, 2, 2, "ann@example.org", 1},
        // A refused mail with the next envelope ahead: the session is dropped without QUIT, which
        // the server would take as data, and the next mail goes over a fresh one.
        {"refusal_with_envelope_ahead",
         Join({pipelinedOpening, firstEnd, {"send:451 try later\\r\\n", "next"}, pipelinedOpening, pipelinedMail}),
         {451, 250}, 2, 2, "ann@example.org", 1},
        // The mail announced is not the one that follows: that session is dropped, unfinished.
        {"other_mail_follows",
         Join({pipelinedOpening, firstEnd, {"send:250 queued\\r\\n250 reset\\r\\n250 ok\\r\\n250 ok\\r\\n354 go\\r\\n", "next"},
               pipelinedOpening, pipelinedMail}),
         {250, 250}, 2, 2, "ghost@example.org", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder transcriptFolder;
        CServerProcess scripted;
        ASSERT_TRUE(StartScripted(scripted, transcriptFolder, c.steps));
        config.server = "127.0.0.1:" + std::to_string(scripted.Port());
        CSmtpConnection connection(config.timeout, nullptr);
        int announced = 0;
        config.beforeData = [&announced] {
            ++announced;
            return true;
        };
        const SmtpEnvelope next{"sender@example.org", c.next ? c.next : ""};
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            SCOPED_TRACE(i);
            std::string error;
            int code = 0;
            const bool announces = c.next && i + 1 < c.codes.size();
            EXPECT_EQ(Send(connection, "ann@example.org", &error, &code, announces ? &next : nullptr), c.codes[i] == 250)
                << error;
            EXPECT_EQ(code, c.codes[i]);
        }
        EXPECT_EQ(connection.SessionsOpened(), c.sessions);
        EXPECT_EQ(announced, c.announced);
        connection.Close();
        EXPECT_TRUE(scripted.WaitForExit(5000));
        const std::string transcript = ReadWholeFile(transcriptFolder.File("transcript"));
        EXPECT_NE(transcript.rfind("QUIT\r\n"), std::string::npos);
        if (c.quits >= 0) {
            int quits = 0;
            for (std::size_t at = transcript.find("QUIT\r\n"); at != std::string::npos; at = transcript.find("QUIT\r\n", at + 1))
                ++quits;
            EXPECT_EQ(quits, c.quits);
        }
    }
}

// An abort while the server is silent on a kept session ends the mail within a second and opens
// no fresh session for it.
TEST_F(SmtpConnectionTest, AbortOnAKeptSessionOpensNoFreshOne) {
    CTempFolder transcriptFolder;
    CServerProcess scripted;
    ASSERT_TRUE(StartScripted(scripted, transcriptFolder, Join({kOpening, kMail, {"hang"}})));
    config.server = "127.0.0.1:" + std::to_string(scripted.Port());
    config.timeout = 30s;
    std::atomic<bool> abort{false};
    config.abortRequested = [&abort] { return abort.load(); };
    CSmtpConnection connection(config.timeout, config.abortRequested);
    std::string error;
    ASSERT_TRUE(Send(connection, "ann@example.org", &error)) << error;
    std::thread aborter([&abort] {
        std::this_thread::sleep_for(200ms);
        abort = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Send(connection, "bob@example.org", &error));
    aborter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(error, "RSET failed: aborted");
    EXPECT_EQ(connection.SessionsOpened(), 1);
    EXPECT_FALSE(connection.IsOpen());
}
