/*
 * Sends whole mails through SendMail over loopback TCP and checks both what the caller learns
 * (result, error text, reply code, notices) and what the server received. Two kinds of server are
 * used: one stores each mail as a numbered .eml file with a .json file beside it, the other
 * follows a script that refuses, stalls or hangs up at a chosen step. Stored mails are compared
 * byte for byte or handed to Python scripts. The server is a separate process, so tests wait for
 * its .json file before they look at a mail.
 */
#include "transport/sendmail.h"
#include "transport/transporthost.h"

#include "fixedzone.h"
#include "networktest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace mailtest;
using namespace networktest;
using namespace std::chrono_literals;

namespace {

// Each test gets its own aiosmtpd server on a free loopback port and a fixed clock and zone.
class SendMailTest : public FixedZoneTest {
protected:
    // The server address is left open here: each test sets it through StartRealServer or by hand
    // from a scripted server's port. The fixed clock is what lets a test expect the exact header
    // "Tue, 05 Aug 1997 14:03:09 +0200".
    void SetUp() override {
        FixedZoneTest::SetUp();
        config.sender = "sender@example.org";
        config.timeout = 10s;
        config.clock = [] { return kAugust1997; };
    }
    void StartRealServer(const std::string& host = "127.0.0.1") {
        ASSERT_TRUE(server.Start({kPython, kSupport + "/smtp_server.py", folder.Path(), "--host", host, "--lifetime", "30"}));
        const std::string port = std::to_string(server.Port());
        config.server = host.find(':') != std::string::npos ? "[" + host + "]:" + port : host + ":" + port;
    }
    // Puts the interpreter, the script and the first stored mail in front of the given options and
    // returns the result of the process, where 0 means that all checks held. The mail is fixed to
    // number 0001, so a test that looks at a second one calls RunProcess itself.
    int CheckMail(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {kPython, kSupport + "/check_mail.py", folder.File("mail-0001.eml")});
        return RunProcess(arguments);
    }

    // Members are destroyed in reverse order, so keeping the folder first means that the server
    // object goes before the folder its process writes to.
    CTempFolder folder;
    CServerProcess server;
    CTransportConfig config;
    CRecordingHost host;
};

}  // namespace

TEST_F(SendMailTest, PlainMailArrivesByteExact) {
    StartRealServer();
    std::string error;
    // The body holds a line that starts with a dot, which SMTP wants doubled on the wire, and a
    // line that ends in a bare LF.
    ASSERT_TRUE(SendMail(config, "a@example.org, b@example.org", "Price list",
                         "Dear Ann,\r\nhere it is.\r\n.hidden line\nwrapped\r\n", {}, &host, &error))
        << error;
    ASSERT_TRUE(WaitForFile(folder.File("mail-0001.json"), 10000));
    // The server stores the data dot-unstuffed: the composed text with its bare LF sent as CR LF.
    EXPECT_EQ(ReadWholeFile(folder.File("mail-0001.eml")), ReadWholeFile(kData + "/plain-received.eml"));
    EXPECT_EQ(CheckMail({"--envelope", folder.File("mail-0001.json"), "--mail-from", "sender@example.org", "--rcpt",
                         "a@example.org", "--rcpt", "b@example.org"}),
              0);
}

TEST_F(SendMailTest, AttachmentsDecodeToTheOriginalBytes) {
    StartRealServer();
    // The missing file must cost only itself: it is skipped with one notice and the mail still
    // goes out. The empty file is still a part of its own, so the 4 parts expected below are the
    // body and three files.
    const MailAttachments attachments = {{"Random bytes", kData + "/binary1000.bin"},
                                         {"Gone", folder.File("missing.pdf")},
                                         {"Tail", kData + "/att58.bin"},
                                         {"Nothing", kData + "/empty.bin"}};
    // A body ending in a bare LF: the data must still end with CR LF "." CR LF.
    std::string error;
    ASSERT_TRUE(SendMail(config, "ann@example.org", "Files", "See the files.\n.\nwrapped\n", attachments, &host, &error))
        << error;
    EXPECT_EQ(host.notices, std::vector<std::string>{"Cannot open: " + folder.File("missing.pdf") + "\nFile will be skipped!"});
    ASSERT_TRUE(WaitForFile(folder.File("mail-0001.json"), 10000));
    EXPECT_EQ(CheckMail({"--header", "From=sender@example.org", "--header", "Sender=sender@example.org", "--header",
                         "To=ann@example.org", "--header", "Subject=Files", "--header",
                         "X-Mailer=<Quillery, version 1.0>", "--header", "Date=Tue, 05 Aug 1997 14:03:09 +0200",
                         "--parts", "4", "--attachment",
                         "binary1000.bin=" + kData + "/binary1000.bin", "--attachment",
                         "att58.bin=" + kData + "/att58.bin", "--attachment", "empty.bin=" + kData + "/empty.bin"}),
              0);
    // Python's parser rewrites line ends in text parts, so the body is checked in the raw bytes.
    const std::string raw = ReadWholeFile(folder.File("mail-0001.eml"));
    // A line holding only a dot would end the data if it were not doubled on the wire. Finding it
    // here, single again and followed by the rest of the body, shows that the mail was not cut
    // short there.
    EXPECT_NE(raw.find("\r\n\r\nSee the files.\r\n.\r\nwrapped\r\n\r\n------=_NextPart"), std::string::npos);
    const std::string end = "------=_NextPart_000_01BC4F39.FACCFEC0--\r\n";
    // This must be a fatal check: with a shorter text the unsigned subtraction below would wrap
    // round to a huge position and substr would throw.
    ASSERT_GE(raw.size(), end.size());
    EXPECT_EQ(raw.substr(raw.size() - end.size()), end);
}

TEST_F(SendMailTest, InjectedHeaderLinesStayInsideTheirValue) {
    StartRealServer();
    ASSERT_TRUE(SendMail(config, "ann@example.org", "Hi\r\nBcc: spy@example.org", "Body\r\n", {}, &host));
    ASSERT_TRUE(WaitForFile(folder.File("mail-0001.json"), 10000));
    // The two spaces after "Hi" stand where CR and LF were, so the whole input stays one Subject
    // line. The recipients in the envelope are checked too, and the address from the subject is
    // not among them.
    EXPECT_EQ(CheckMail({"--no-header", "Bcc", "--header", "Subject=Hi  Bcc: spy@example.org", "--envelope",
                         folder.File("mail-0001.json"), "--rcpt", "ann@example.org"}),
              0);
}

TEST_F(SendMailTest, Ipv6Server) {
    if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    StartRealServer("::1");
    std::string error;
    ASSERT_TRUE(SendMail(config, "ann@example.org", "Six", "Body\r\n", {}, &host, &error)) << error;
    EXPECT_TRUE(WaitForFile(folder.File("mail-0001.json"), 10000));
}

TEST_F(SendMailTest, ScriptedFailures) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::string error;
    };
    // In the first script the lines read are the greeting's answer HELO, then MAIL, RCPT and
    // finally QUIT, with a two-line greeting that must count as one reply. In the last script the
    // refusal is 554 followed by 20000 times ten x; the error quotes only its first 300
    // characters, which are 554 and 297 x, and then adds three dots. A reply without a number, as
    // in "hello", counts as code 0.
    const Case cases[] = {
        {"refused_recipient",
         {"send:220-first\\r\\n220 second\\r\\n", "line", "send:250 hi\\r\\n", "line", "send:250 ok\\r\\n", "line",
          "send:550 no such user\\r\\n", "line", "close"},
         "RCPT failed: the server answered 550, expected 250: \"550 no such user\""},
        {"dropped_after_greeting", {"send:220 hi\\r\\n", "line", "close"}, "HELO failed: connection closed by the server"},
        {"never_answers", {"hang"}, "greeting failed: connection timed out"},
        {"reply_without_lf", {"send:220 hi", "hang"}, "greeting failed: connection timed out"},
        {"garbage_code", {"send:hello\\r\\n", "line", "close"}, "greeting failed: the server answered 0, expected 220: \"hello\""},
        {"endless_continuation", {"repeat:5000:220-more\\r\\n", "line", "close"},
         "greeting failed: the reply has too many lines"},
        {"overlong_refusal", {"send:220 hi\\r\\n", "line", "send:554", "repeat:20000:xxxxxxxxxx", "send:\\r\\n", "line",
          "close"}, "HELO failed: the server answered 554, expected 250: \"554" + std::string(300 - 3, 'x') + "...\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder transcriptFolder;
        CServerProcess scripted;
        ASSERT_TRUE(StartScripted(scripted, transcriptFolder, c.steps));
        config.server = "127.0.0.1:" + std::to_string(scripted.Port());
        // Keeps the scripts that hang short: each of them costs about this one second.
        config.timeout = 1s;
        std::string error;
        // There are two recipients so that the refusal of the first can show below that the second
        // is not tried any more.
        EXPECT_FALSE(SendMail(config, "ann@example.org bob@example.org", "S", "B", {}, &host, &error));
        EXPECT_EQ(error, c.error);
        // Scripts that end by closing are let finish, so the transcript holds the QUIT.
        if (c.steps.back() != "hang") {
            EXPECT_TRUE(scripted.WaitForExit(5000));
        }
        // Ends the scripts that hang, and comes before the transcript is read so that the server
        // no longer writes to it.
        scripted.Stop();
        const std::string transcript = ReadWholeFile(transcriptFolder.File("transcript"));
        // Each script fails at the greeting, at HELO or at RCPT, so none of them may get as far as
        // the DATA command.
        EXPECT_EQ(transcript.find("DATA"), std::string::npos);
        if (std::string(c.name) == "refused_recipient") {
            EXPECT_NE(transcript.find("RCPT To: <ann@example.org>\r\n"), std::string::npos);
            EXPECT_EQ(transcript.find("bob@"), std::string::npos);
            EXPECT_NE(transcript.find("QUIT\r\n"), std::string::npos);
        }
    }
}

TEST_F(SendMailTest, AbortEndsTheAttemptWithinASecond) {
    CTempFolder transcriptFolder;
    CServerProcess scripted;
    ASSERT_TRUE(StartScripted(scripted, transcriptFolder, {"hang"}));
    config.server = "127.0.0.1:" + std::to_string(scripted.Port());
    config.timeout = 60s;
    std::atomic<bool> abort{false};
    // The callback refers to a local variable while config belongs to the fixture, so it must not
    // be called once this body has returned. Each test gets a new fixture, so the callback does
    // not reach the next one.
    config.abortRequested = [&abort] { return abort.load(); };
    std::thread aborter([&abort] {
        std::this_thread::sleep_for(200ms);
        abort = true;
    });
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    // The check is not fatal, because the thread below must be joined even when the send
    // unexpectedly succeeds.
    EXPECT_FALSE(SendMail(config, "ann@example.org", "S", "B", {}, &host, &error));
    aborter.join();
    EXPECT_EQ(error, "greeting failed: aborted");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // the 60 s time-out did not end it
}

TEST_F(SendMailTest, AbortBeforeConnectingSendsNothing) {
    // No server is started for this test. The error is the bare word "aborted", without a step
    // such as "greeting failed" in front, because the request is noticed before the dialogue
    // begins.
    config.server = "127.0.0.1:1";
    config.abortRequested = [] { return true; };
    std::string error;
    EXPECT_FALSE(SendMail(config, "ann@example.org", "S", "B", {}, &host, &error));
    EXPECT_EQ(error, "aborted");
}

TEST_F(SendMailTest, DisplayNamesStayInTheHeaderAndOnlyAddressesGoInTheEnvelope) {
    StartRealServer();
    config.sender = "Ada Sender <news@example.org>";
    const std::string recipients = "Bob Brown <bob@example.org>, c@example.org";
    // Both forms go to the same server, so mail-0001 is the classic one and mail-0002 the standard
    // one; the checks below rely on this order.
    for (MailFormat format : {MailFormat::Classic, MailFormat::Standard}) {
        config.mailFormat = format;
        std::string error;
        ASSERT_TRUE(SendMail(config, recipients, "Names", "Body\r\n", {}, &host, &error)) << error;
    }
    for (const char* stem : {"mail-0001", "mail-0002"}) {
        SCOPED_TRACE(stem);
        ASSERT_TRUE(WaitForFile(folder.File(std::string(stem) + ".json"), 10000));
        // The headers must show the full values with their display names, while the envelope must
        // hold the bare addresses only.
        EXPECT_EQ(RunProcess({kPython, kSupport + "/check_mail.py", folder.File(std::string(stem) + ".eml"), "--header",
                              "From=Ada Sender <news@example.org>", "--header", "To=" + recipients, "--envelope",
                              folder.File(std::string(stem) + ".json"), "--mail-from", "news@example.org", "--rcpt",
                              "bob@example.org", "--rcpt", "c@example.org"}),
                  0);
    }
    // The classic form writes the values as they were given.
    EXPECT_NE(ReadWholeFile(folder.File("mail-0001.eml")).find("\r\nSender: Ada Sender <news@example.org>\r\n"),
              std::string::npos);
}

TEST_F(SendMailTest, StandardFormWithEveryScriptAndAnAttachmentArrivesIntact) {
    StartRealServer();
    const std::string greek = "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1";
    // Besides Greek the text has Cyrillic, Chinese and Arabic words and one character above
    // U+FFFF, which takes four bytes in UTF-8.
    const std::string scripts = greek + " \u041F\u0440\u0438\u0432\u0435\u0442 \u4F60\u597D \u0645\u0631\u062D\u0628\u0627 \U0001F600";
    const std::string attachment = folder.File(greek + ".bin");
    // The known bytes are copied to a file with a Greek name, so that the name itself has to be
    // encoded in the mail.
    ASSERT_TRUE(WriteWholeFile(attachment, ReadWholeFile(kData + "/binary1000.bin")));
    config.mailFormat = MailFormat::Standard;
    config.sender = greek + " <news@example.org>";
    // The line that starts with a dot and the empty line at the end must both come back unchanged.
    const std::string body = scripts + "\r\n.starts with a dot\r\n\r\n";
    std::string error;
    ASSERT_TRUE(SendMail(config, "\u4F60\u597D <zh@example.org>", scripts, body, {{scripts, attachment}}, &host, &error))
        << error;
    ASSERT_TRUE(WaitForFile(folder.File("mail-0001.json"), 10000));
    // The part is expected under the name of the file, the Greek word with .bin, and not under the
    // longer text given as the attachment's first value.
    EXPECT_EQ(RunProcess({kPython, kSupport + "/check_standard_mail.py", folder.File("mail-0001.eml"), "--subject", scripts,
                          "--from", config.sender, "--to", "\u4F60\u597D <zh@example.org>", "--body", body, "--charset",
                          "utf-8", "--message-id-domain", "example.org", "--attachment",
                          greek + ".bin=application/octet-stream=" + attachment}),
              0);
    EXPECT_EQ(CheckMail({"--envelope", folder.File("mail-0001.json"), "--mail-from", "news@example.org", "--rcpt",
                         "zh@example.org"}),
              0);
}

TEST_F(SendMailTest, AddressThatWouldAddParametersIsRefusedBeforeConnecting) {
    CTempFolder transcriptFolder;
    CServerProcess scripted;
    // The script is ready to greet, so a connection would succeed; the refusal has to come from
    // looking at the addresses.
    ASSERT_TRUE(StartScripted(scripted, transcriptFolder, {"send:220 hi\\r\\n", "line", "close"}));
    config.server = "127.0.0.1:" + std::to_string(scripted.Port());
    config.timeout = 2s;
    std::string error;
    // The > would close the address early, and the server would read SIZE=100 as a parameter of
    // the MAIL command. The recipient below tries the same with NOTIFY=NEVER in the RCPT command.
    config.sender = "news@example.org> SIZE=100";
    EXPECT_FALSE(SendMail(config, "ann@example.org", "S", "B", {}, &host, &error));
    EXPECT_EQ(error, "the sender address 'news@example.org> SIZE=100' holds a character no address may hold");
    config.sender = "news@example.org";
    EXPECT_FALSE(SendMail(config, "ann@example.org>NOTIFY=NEVER", "S", "B", {}, &host, &error));
    EXPECT_EQ(error, "the recipient address 'ann@example.org>NOTIFY=NEVER' holds a character no address may hold");
    scripted.Stop();
    // Neither attempt may have sent a MAIL command, not even the second, whose sender is valid and
    // whose recipient alone is refused.
    EXPECT_EQ(ReadWholeFile(transcriptFolder.File("transcript")).find("MAIL"), std::string::npos);
}

TEST_F(SendMailTest, ReplyCodeTellsAPermanentRefusalFromOthers) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        int replyCode;
    };
    // The code is that of the last reply received, whether or not that reply was the failure. When
    // the server hangs up after its greeting, HELO gets no answer and the greeting's 220 remains;
    // when nothing arrives at all, the code is 0. A caller can thus tell 550, refused for good,
    // from 451, refused for now.
    const Case cases[] = {
        {"refused_for_good",
         {"send:220 hi\\r\\n", "line", "send:250 hi\\r\\n", "line", "send:250 ok\\r\\n", "line",
          "send:550 5.1.1 no such user\\r\\n", "line", "close"},
         550},
        {"refused_for_now",
         {"send:220 hi\\r\\n", "line", "send:250 hi\\r\\n", "line", "send:250 ok\\r\\n", "line",
          "send:451 4.3.0 try later\\r\\n", "line", "close"},
         451},
        {"greeting_refused", {"send:554 no service\\r\\n", "line", "close"}, 554},
        {"dropped_after_greeting", {"send:220 hi\\r\\n", "line", "close"}, 220},
        {"never_answers", {"hang"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder transcriptFolder;
        CServerProcess scripted;
        ASSERT_TRUE(StartScripted(scripted, transcriptFolder, c.steps));
        config.server = "127.0.0.1:" + std::to_string(scripted.Port());
        config.timeout = 1s;
        // No case expects -1, so a send that left the value untouched would fail even where 0 is
        // expected.
        int replyCode = -1;
        // The error argument is null here, so the code must be reported without an error text
        // being asked for.
        EXPECT_FALSE(SendMail(config, "ann@example.org", "S", "B", {}, &host, nullptr, &replyCode));
        EXPECT_EQ(replyCode, c.replyCode);
        scripted.Stop();
    }
    StartRealServer();
    int replyCode = -1;
    ASSERT_TRUE(SendMail(config, "ann@example.org", "S", "B", {}, &host, nullptr, &replyCode));
    // After a success the code is the 250 that accepted the mail, not the 221 with which SMTP
    // servers answer QUIT.
    EXPECT_EQ(replyCode, 250);
}
