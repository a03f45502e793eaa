/*
 * Sends mail through SendMail to a Python SMTP server running as a separate process, then judges
 * the outcome by the error text and by the files the server leaves in its folder: the received
 * mail, its envelope, a log of logins and the bytes that arrived unencrypted. Certificates are
 * made once for the suite, while server and folder can be replaced for each case of a table. A
 * test calls Start, which puts the server's address into the shared config, then adjusts the
 * account and sends. The last test checks the socket's local address without TLS.
 */
#include "transport/base64.h"
#include "transport/posixsocket.h"
#include "transport/sendmail.h"

#include "networktest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace networktest;
using namespace std::chrono_literals;

namespace {

const std::string kUser = "ann@example.org";
// Holds blanks and a two-byte UTF-8 letter, so a login that changed the encoding or cut at a blank
// would be refused.
const std::string kPassword = "correct horse \xC3\xA9 battery";

// Every test talks to tls_smtp_server.py on 127.0.0.1 with certificates made for this run; the
// test CA is trusted through SSL_CERT_FILE, which OpenSSL reads at the first handshake.
class TlsDeliveryTest : public ::testing::Test {
protected:
    // Runs once before the first test, so all tests share one set of certificates and the
    // environment is ready before any handshake.
    static void SetUpTestSuite() {
        s_certificates = std::make_unique<CTempFolder>();
        ASSERT_EQ(RunProcess({kPython, kSupport + "/make_test_certs.py", s_certificates->Path()}), 0);
        setenv("SSL_CERT_FILE", s_certificates->File("ca.pem").c_str(), 1);
    }
    static void TearDownTestSuite() {
        // The variable goes first, so it never names a file in a folder already removed.
        unsetenv("SSL_CERT_FILE");
        s_certificates.reset();
    }
    static std::string Certificates(const std::string& name) { return s_certificates->File(name); }

    // Sets no security mode; tests that need one choose it. The config lasts for the whole test,
    // so a later case in a table keeps whatever an earlier one set.
    void SetUp() override {
        config.sender = "me@example.org";
        config.timeout = 10s;
        config.account.user = kUser;
        config.account.password = kPassword;
    }

    // mode: plain, starttls or tls; certificate: a stem of make_test_certs.py.
    void Start(const std::string& mode, const std::string& certificate = "good", bool login = true,
               const std::string& size = "") {
        // The server gets kPassword through a file, whatever config.account holds, so a test can
        // give the client a wrong password without changing the server's.
        ASSERT_TRUE(WriteWholeFile(secretFolder.File("secret"), kPassword + "\n"));
        std::vector<std::string> argv = {kPython, kSupport + "/tls_smtp_server.py", Folder().Path(), "--mode", mode,
                                         "--cert", Certificates(certificate + ".pem"), "--key",
                                         Certificates(certificate + ".key"), "--lifetime", "30"};
        // Without a login the server is started with no user and no secret.
        if (login) argv.insert(argv.end(), {"--user", kUser, "--secret-file", secretFolder.File("secret")});
        if (!size.empty()) argv.insert(argv.end(), {"--size", size});
        ASSERT_TRUE(server.Start(argv));
        // The port is known only once the server runs. A test that wants another host name has to
        // set config.server after Start.
        config.server = "127.0.0.1:" + std::to_string(server.Port());
    }
    bool Send(std::string* error, const std::string& body = "Body\r\n") {
        return SendMail(config, "bob@example.org", "Hello", body, {}, nullptr, error);
    }
    // Waits for the envelope file. Tests read the .eml right afterwards, so they rely on it being
    // complete by then.
    bool Delivered() { return WaitForFile(Folder().File("mail-0001.json"), 5000); }
    std::string AuthLog() { return ReadWholeFile(Folder().File("auth.log")); }
    // Whether the password, as it is or in any base64 form a login sends, went out unencrypted.
    bool PasswordInClear() {
        const std::string clear = ReadWholeFile(Folder().File("clear.bin"));
        // The PLAIN form has to be searched for separately: 17 bytes (a NUL, the 15 of the user
        // name, another NUL) come before the password there. As 17 is no multiple of 3, the base64
        // groups shift and the encoded password alone would not be found in it.
        for (const std::string& form : {kPassword, EncodeBase64(kPassword),
                                        EncodeBase64(std::string(1, '\0') + kUser + '\0' + kPassword)}) {
            if (clear.find(form) != std::string::npos) return true;
        }
        return false;
    }

    static std::unique_ptr<CTempFolder> s_certificates;
    // A fresh server folder, for the next case of a table.
    void Reset() {
        // The server is stopped before its folder is replaced, since it writes there. With a new
        // folder the next mail is mail-0001 again; Start has to follow, as no server runs after
        // this.
        server.Stop();
        folderHolder = std::make_unique<CTempFolder>();
    }
    // Looks once without waiting, so it means something only after the sending call has returned.
    bool NotDelivered() { return ReadWholeFile(Folder().File("mail-0001.json")).empty(); }
    const CTempFolder& Folder() const { return *folderHolder; }

    // Held by pointer so that Reset can swap it. Members are destroyed in reverse order, so the
    // server object goes before both folders.
    std::unique_ptr<CTempFolder> folderHolder = std::make_unique<CTempFolder>();
    CTempFolder secretFolder;  // apart from the server's folder, which the tests search
    CServerProcess server;
    CTransportConfig config;
};

std::unique_ptr<CTempFolder> TlsDeliveryTest::s_certificates;

}  // namespace

// Covers both ways into TLS and both mechanisms. Automatic is expected to take PLAIN, although the
// test server lists LOGIN first. Each log must hold exactly one line, so a second login attempt
// would fail the case.
TEST_F(TlsDeliveryTest, DeliversOverStartTlsAndTlsWithPlainAndLogin) {
    struct Case {
        const char* mode;
        SmtpSecurity security;
        SmtpAuthMechanism mechanism;
        const char* authLog;
    };
    const Case cases[] = {
        {"starttls", SmtpSecurity::StartTls, SmtpAuthMechanism::Automatic, "PLAIN ann@example.org ok\n"},
        {"starttls", SmtpSecurity::StartTls, SmtpAuthMechanism::Login, "LOGIN ann@example.org ok\n"},
        {"tls", SmtpSecurity::Tls, SmtpAuthMechanism::Plain, "PLAIN ann@example.org ok\n"},
        {"tls", SmtpSecurity::Tls, SmtpAuthMechanism::Login, "LOGIN ann@example.org ok\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.authLog);
        Reset();
        Start(c.mode);
        config.account.security = c.security;
        config.account.mechanism = c.mechanism;
        std::string error;
        ASSERT_TRUE(Send(&error)) << error;
        ASSERT_TRUE(Delivered());
        EXPECT_EQ(ReadWholeFile(Folder().File("mail-0001.json")),
                  "{\"mail_from\": \"me@example.org\", \"rcpt_tos\": [\"bob@example.org\"]}");
        const std::string mail = ReadWholeFile(Folder().File("mail-0001.eml"));
        EXPECT_NE(mail.find("\r\nSubject: Hello\r\n"), std::string::npos);
        EXPECT_NE(mail.find("\r\n\r\nBody\r\n"), std::string::npos);
        EXPECT_EQ(AuthLog(), c.authLog);
        EXPECT_FALSE(PasswordInClear());
    }
}

TEST_F(TlsDeliveryTest, LargeMailArrivesOverTlsAsOverTheClassicDialogue) {
    // Some megabytes, so writes fill the socket and wait, and pieces are gathered into records.
    std::string body;
    // About 2.9 million bytes in all. Every seventh line starts with a dot, which SMTP has to
    // double on the way and undo on arrival.
    for (int line = 0; line < 40000; ++line)
        body += (line % 7 == 0 ? ".dot line " : "line ") + std::to_string(line) + std::string(60, 'x') + "\r\n";
    // Both mails are composed separately and compared byte for byte, so they need the same time.
    config.clock = [] { return std::time_t{870782589}; };

    Start("plain", "good", false);
    // Copied after Start so that it has the server's address. Clearing the account in the copy
    // alone leaves the login in place for the second delivery.
    CTransportConfig classic = config;
    classic.account = CSmtpAccount{};
    std::string error;
    ASSERT_TRUE(SendMail(classic, "bob@example.org", "Big", body, {}, nullptr, &error)) << error;
    ASSERT_TRUE(Delivered());
    const std::string plainMail = ReadWholeFile(Folder().File("mail-0001.eml"));
    ASSERT_GT(plainMail.size(), body.size());

    Reset();
    Start("starttls");
    config.account.security = SmtpSecurity::StartTls;
    ASSERT_TRUE(SendMail(config, "bob@example.org", "Big", body, {}, nullptr, &error)) << error;
    ASSERT_TRUE(Delivered());
    // Compared inside EXPECT_TRUE, so a failure does not print megabytes of mail.
    EXPECT_TRUE(ReadWholeFile(Folder().File("mail-0001.eml")) == plainMail);
}

TEST_F(TlsDeliveryTest, WrongPasswordIsRefusedInTheServersWords) {
    Start("starttls");
    config.account.security = SmtpSecurity::StartTls;
    config.account.password = "wrong";
    std::string error;
    EXPECT_FALSE(Send(&error));
    EXPECT_EQ(error, "AUTH failed: the server answered 535, expected 235: \"535 5.7.8 Authentication credentials invalid\"");
    // One refused line and no more: after PLAIN fails, LOGIN is not tried.
    EXPECT_EQ(AuthLog(), "PLAIN ann@example.org refused\n");
    EXPECT_TRUE(NotDelivered());
}

// Each failure must come from the handshake, before any login: the log stays empty and the
// password does not show up in the clear bytes. The prefix names the step, STARTTLS or TLS, and
// the host is given without its port.
TEST_F(TlsDeliveryTest, UntrustedCertificatesAreRefusedWithTheirReason) {
    struct Case {
        const char* mode;
        const char* certificate;
        const char* error;
    };
    const Case cases[] = {
        {"starttls", "expired", "STARTTLS failed: the server's certificate has expired"},
        {"starttls", "wronghost", "STARTTLS failed: the server's certificate is not issued for 127.0.0.1"},
        {"tls", "unknown", "TLS failed: the server's certificate comes from an unknown issuer"},
        {"tls", "self", "TLS failed: the server's certificate comes from an unknown issuer"},
        {"tls", "expired", "TLS failed: the server's certificate has expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.certificate);
        Reset();
        Start(c.mode, c.certificate);
        config.account.security = std::string(c.mode) == "tls" ? SmtpSecurity::Tls : SmtpSecurity::StartTls;
        std::string error;
        EXPECT_FALSE(Send(&error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(AuthLog(), "");
        EXPECT_FALSE(PasswordInClear());
    }
}

TEST_F(TlsDeliveryTest, HostNameIsCheckedAgainstTheCertificate) {
    Start("tls", "wronghost");
    config.account.security = SmtpSecurity::Tls;
    // Replaces the address Start has set. The same server is reached by name, and the error must
    // name the host as configured, not the address it resolves to.
    config.server = "localhost:" + std::to_string(server.Port());
    std::string error;
    EXPECT_FALSE(Send(&error));
    EXPECT_EQ(error, "TLS failed: the server's certificate is not issued for localhost");
}

// Uses a self-signed certificate, which the table above shows is refused without a pin, so the
// final success rests on the fingerprint alone.
TEST_F(TlsDeliveryTest, PinnedFingerprintTakesExactlyThatCertificate) {
    Start("starttls", "self");
    config.account.security = SmtpSecurity::StartTls;
    const std::string fingerprint = ReadWholeFile(Certificates("self.sha256"));
    // 32 bytes as 64 hex digits with 31 colons between them, and no line end.
    ASSERT_EQ(fingerprint.size(), 95u);

    std::string wrong = fingerprint;
    // Changes one digit to another valid one, so the pin stays well formed and fails by its value,
    // not its form.
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    config.account.fingerprint = wrong;
    std::string error;
    EXPECT_FALSE(Send(&error));
    EXPECT_EQ(error, "STARTTLS failed: the server's certificate does not match the pinned fingerprint (it has " +
                         fingerprint + ")");
    EXPECT_EQ(AuthLog(), "");

    config.account.fingerprint = "not a fingerprint";
    EXPECT_FALSE(Send(&error));
    EXPECT_EQ(error, "STARTTLS failed: the pinned certificate fingerprint is not 64 hex digits");

    // Lower case and without colons names the same certificate.
    std::string compact;
    // Turns "AB:CD" into "abcd", which leaves 64 digits.
    for (const char c : fingerprint) {
        if (c != ':') compact.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    config.account.fingerprint = compact;
    ASSERT_TRUE(Send(&error)) << error;
    EXPECT_TRUE(Delivered());
    // A single line for three attempts: the two refused ones never reached the login.
    EXPECT_EQ(AuthLog(), "PLAIN ann@example.org ok\n");
}

TEST_F(TlsDeliveryTest, PasswordIsNeverSentWhereTlsIsMissing) {
    // This server offers AUTH in clear text and no STARTTLS at all, as a stripped reply would.
    Start("plain");
    // Even with None, an account with a password leads to the STARTTLS error rather than to a
    // login in the clear.
    for (const SmtpSecurity security : {SmtpSecurity::None, SmtpSecurity::StartTls}) {
        SCOPED_TRACE(static_cast<int>(security));
        config.account.security = security;
        std::string error;
        EXPECT_FALSE(Send(&error));
        EXPECT_EQ(error, "STARTTLS failed: the server does not offer STARTTLS, and the password is never sent "
                         "unencrypted");
    }
    EXPECT_EQ(AuthLog(), "");
    EXPECT_FALSE(PasswordInClear());
    // Proves that the clear bytes are recorded at all; without it, the missing password would
    // prove nothing.
    EXPECT_NE(ReadWholeFile(Folder().File("clear.bin")).find("EHLO "), std::string::npos);
    EXPECT_TRUE(NotDelivered());
}

TEST_F(TlsDeliveryTest, MailLargerThanTheServersSizeFailsBeforeData) {
    Start("tls", "good", true, "400");
    config.account.security = SmtpSecurity::Tls;
    std::string error;
    // The body alone has 502 bytes and is over the limit of 400 before any header is added. The
    // exact size in the message depends on the headers, so only the text around it is checked.
    EXPECT_FALSE(Send(&error, std::string(500, 'x') + "\r\n"));
    EXPECT_EQ(error.rfind("SIZE failed: the mail has ", 0), 0u) << error;
    EXPECT_NE(error.find("bytes, more than the 400 bytes the server accepts"), std::string::npos) << error;
    EXPECT_TRUE(NotDelivered());
    // A small mail passes the same server.
    ASSERT_TRUE(Send(&error, "Hi\r\n")) << error;
    EXPECT_TRUE(Delivered());
}

TEST_F(TlsDeliveryTest, CheckServerWalksEveryStep) {
    Start("starttls");
    config.account.security = SmtpSecurity::StartTls;
    std::vector<std::string> steps;
    std::string error;
    // Each step is kept as "name: answer" in the order reported, which the checks by index below
    // rely on.
    ASSERT_TRUE(CheckSmtpServer(config, [&steps](const std::string& step, const std::string& answer) {
        steps.push_back(step + ": " + answer);
    }, &error)) << error;
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_EQ(steps[0], "connect: 127.0.0.1");
    EXPECT_EQ(steps[1], "greeting: 220 quillery-test-server Python SMTP 1.4.3");
    EXPECT_NE(steps[2].find("250-STARTTLS"), std::string::npos);
    EXPECT_EQ(steps[3].rfind("certificate: SHA-256 ", 0), 0u);
    EXPECT_EQ(steps[4], "STARTTLS: encrypted");
    // The second EHLO reply, asked for again after encryption; this is where the login mechanisms
    // are looked up.
    EXPECT_NE(steps[5].find("250-AUTH LOGIN PLAIN"), std::string::npos);
    EXPECT_EQ(steps[6], "AUTH: 235 2.7.0 Authentication successful");
    EXPECT_EQ(steps[7].rfind("QUIT: 221", 0), 0u);
    // Answers may be shown to the user, so no step may repeat the password.
    for (const std::string& step : steps) EXPECT_EQ(step.find(kPassword), std::string::npos);

    config.account.password = "wrong";
    // Works without a step callback too; the error still reaches the caller.
    EXPECT_FALSE(CheckSmtpServer(config, {}, &error));
    EXPECT_EQ(error.rfind("AUTH failed: the server answered 535", 0), 0u) << error;
}

TEST(PosixSocketLocalEnd, AddressLiteralOfTheLocalEnd) {
    struct Case {
        std::string host;
        std::string literal;
    };
    std::vector<Case> cases = {{"127.0.0.1", "[127.0.0.1]"}};
    // The IPv6 case is added only where the machine has that loopback address. Its literal is the
    // tag "IPv6:" followed by "::1", hence three colons in a row.
    if (HasIpv6Loopback()) cases.push_back({"::1", "[IPv6:::1]"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        CTempFolder folder;
        CServerProcess server;
        ASSERT_TRUE(server.Start({kPython, kSupport + "/smtp_server.py", folder.Path(), "--host", c.host,
                                  "--lifetime", "10"}));
        CPosixSocket socket(5s, {});
        std::string literal;
        // Before Connect there is no local end to name, and the call has to say so instead of
        // returning a literal.
        EXPECT_EQ(socket.GetLocalAddressLiteral(&literal), SocketStatus::NotConnected);
        ASSERT_EQ(socket.Connect(c.host, std::to_string(server.Port())), SocketStatus::Ok);
        ASSERT_EQ(socket.GetLocalAddressLiteral(&literal), SocketStatus::Ok);
        EXPECT_EQ(literal, c.literal);
    }
}
