/*
 * Runs quillery-cli as a separate process against a Python SMTP server and checks encryption,
 * login and where the password ends up. The fixture makes certificates, a secret file and a
 * two-record document; a test then calls Start, which launches the server and points the transport
 * at its port, before running the program. Results are read from exit codes, from the two output
 * streams and from files the server writes under the test's folder. The password reaches the
 * program by a command, an environment variable or the desktop's secret store, and tests of
 * successful logins check that it does not leak into output or files.
 */
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "clifixture.h"
#include "clirunner.h"
#include "serverprocess.h"

namespace {

const std::string kPython = "/usr/bin/python3";
const std::string kSupport = QUILLERY_SUPPORT_DIR;
// Holds a space, an ampersand and UTF-8 letters of two bytes each, so quoting or encoding mistakes
// on the way to the server make the login fail. The hex escape before the "t" ends there because
// "t" is no hex digit.
const std::string kPassword = "Tr0ub4dor&3 \xC3\xA9t\xC3\xA9";

// quillery-cli against tls_smtp_server.py, with certificates made for each test and the test CA
// handed to the program through SSL_CERT_FILE.
class CliTlsTest : public CliTest {
protected:
    // A failed ASSERT here makes googletest skip the test body but still run TearDown. The
    // certificates have to exist before SSL_CERT_FILE can name the CA among them.
    void SetUp() override
    {
        CliTest::SetUp();
        ASSERT_EQ(RunProcess({kPython, kSupport + "/make_test_certs.py", m_certificates.Path()}), 0);
        setenv("SSL_CERT_FILE", m_certificates.File("ca.pem").c_str(), 1);
        // The secret lives outside Folder(), otherwise FilesHoldingThePassword would report this
        // very file. It ends in a line break, which is not part of the password.
        WriteFileBytes(m_secrets.File("secret"), kPassword + "\n");
        std::filesystem::create_directory(File("server"));
        // Two records make two mails: Ann is record 0 and the server's first mail, Bob is record 1
        // and mail-0002.
        WriteDocument("mailing.qlr", "Hello <%FIELD_Name%>", "Dear <%FIELD_Name%>\r\n", {"Name", "Mail"}, "Mail",
                      {{"Ann;ann@example.com", 1, 0}, {"Bob;bob@example.com", 1, 0}});
    }
    // The environment belongs to the whole test process, so a password left set would reach later
    // tests; the "no_password" case, for one, depends on it being absent.
    void TearDown() override
    {
        unsetenv("SSL_CERT_FILE");
        unsetenv("QUILLERY_SMTP_PASSWORD");
        CliTest::TearDown();
    }
    // Returns void because googletest's ASSERT macros need that. The certificate name picks a pair
    // of files: "self" gives self.pem and self.key.
    void Start(const std::string& mode, const std::string& certificate = "good")
    {
        ASSERT_TRUE(m_server.Start({kPython, kSupport + "/tls_smtp_server.py", File("server"), "--mode", mode, "--cert",
                                    m_certificates.File(certificate + ".pem"), "--key",
                                    m_certificates.File(certificate + ".key"), "--user", "ann", "--secret-file",
                                    m_secrets.File("secret"), "--lifetime", "60"}));
        // Written only after the server has started, since the port is asked from the running
        // server.
        WriteTransport("127.0.0.1:" + std::to_string(m_server.Port()), "me@example.com");
    }
    std::string SecretFile() const { return m_secrets.File("secret"); }
    std::string Certificates(const std::string& name) const { return m_certificates.File(name); }

    // Every file under the test's folder (settings, transport, document, marks, what the server
    // received in clear) that holds the password.
    std::vector<std::string> FilesHoldingThePassword()
    {
        // Compares raw bytes, so it finds the password only as written, not in the base64 form
        // SMTP logins use. Returning paths instead of a flag lets a failed comparison print which
        // files leaked.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder())) {
            if (entry.is_regular_file() && ReadFileBytes(entry.path()).find(kPassword) != std::string::npos)
                found.push_back(entry.path());
        }
        return found;
    }

private:
    CTempFolder m_certificates;
    CTempFolder m_secrets;
    // Declared last and so destroyed first, before the folders holding the files the server was
    // started with.
    CServerProcess m_server;
};

}  // namespace

TEST_F(CliTlsTest, SendOverStartTlsWithAPasswordCommandKeepsThePasswordOutOfEverything)
{
    Start("starttls");
    // The command notes its own argv and that of quillery-cli, which starts it, then answers.
    const std::string command = "cat /proc/$$/cmdline /proc/$PPID/cmdline > '" + File("argv.bin") + "'; cat '" +
                                SecretFile() + "'";
    // No "--auth" is given, so the PLAIN entries in the log below show what the program picks by
    // itself with this server.
    const CliResult run = RunCli({"send", File("mailing.qlr"), "--security", "starttls", "--user", "ann",
                                  "--password-command", command},
                                 Folder());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(File("server/auth.log")), "PLAIN ann ok\nPLAIN ann ok\n");
    // The server is another process and may write its file after the client has exited, hence the
    // wait before reading.
    EXPECT_TRUE(WaitForFile(File("server/mail-0002.json"), 5000));
    EXPECT_EQ(ReadFileBytes(File("server/mail-0002.json")),
              "{\"mail_from\": \"me@example.com\", \"rcpt_tos\": [\"bob@example.com\"]}");
    // Without "--no-save" the sent mark is written back to the document; index 1 is Bob.
    EXPECT_EQ(ReadRecords("mailing.qlr").at(1).sent, 1);

    const std::string argv = ReadFileBytes(File("argv.bin"));
    // Proves the capture worked: with an empty argv.bin the next check would pass without testing
    // anything.
    EXPECT_NE(argv.find("--password-command"), std::string::npos);
    EXPECT_EQ(argv.find(kPassword), std::string::npos);
    EXPECT_EQ(run.out.find(kPassword), std::string::npos);
    EXPECT_EQ(run.err.find(kPassword), std::string::npos);
    EXPECT_EQ(FilesHoldingThePassword(), std::vector<std::string>{});
}

TEST_F(CliTlsTest, CheckServerAndSendOverTlsWithThePasswordFromTheEnvironment)
{
    Start("tls");
    setenv("QUILLERY_SMTP_PASSWORD", kPassword.c_str(), 1);
    const CliResult check = RunCli({"check-server", "--security", "tls", "--user", "ann", "--auth", "login"}, Folder());
    ASSERT_EQ(check.exitCode, 0) << check.err;
    // Read before the send below, which logs in again and would add lines.
    EXPECT_EQ(ReadFileBytes(File("server/auth.log")), "LOGIN ann ok\n");
    EXPECT_NE(check.out.find("\nTLS: encrypted\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("\nAUTH: 235 2.7.0 Authentication successful\n"), std::string::npos) << check.out;
    // The QUIT reply must be the last thing printed. Its line is 14 characters long, so in an
    // output of 100 it has to start at 86.
    EXPECT_EQ(check.out.rfind("QUIT: 221"), check.out.size() - std::string("QUIT: 221 Bye\n").size());

    const CliResult run = RunCli({"send", File("mailing.qlr"), "--security", "tls", "--user", "ann"}, Folder());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(WaitForFile(File("server/mail-0002.json"), 5000));
    for (const CliResult* result : {&check, &run}) {
        EXPECT_EQ(result->out.find(kPassword), std::string::npos);
        EXPECT_EQ(result->err.find(kPassword), std::string::npos);
    }
    EXPECT_EQ(FilesHoldingThePassword(), std::vector<std::string>{});
}

// OpenSSL comes from a module of the program's own, opened at the first encrypted connection: a
// copy of the program without it says so and names the module, instead of talking in the clear.
TEST_F(CliTlsTest, ProgramWithoutItsTlsModuleNamesTheModule)
{
    Start("tls");
    const std::filesystem::path alone = ProgramWithoutModules();
    const CliResult check = RunCliAt(alone, {"check-server", "--security", "tls"}, Folder());
    EXPECT_EQ(check.exitCode, 1);
    // Joined so that the check holds whichever stream carries the message.
    const std::string said = check.out + check.err;
    EXPECT_NE(said.find("TLS cannot be set up: "), std::string::npos) << said;
    EXPECT_NE(said.find((alone.parent_path() / "quillery-tls.so").string()), std::string::npos) << said;
}

TEST_F(CliTlsTest, WrongPasswordFailsWithTheServersWords)
{
    Start("starttls");
    WriteSettings("[Send Options]\nSleep Time=0\nRetry Count=1\n");
    setenv("QUILLERY_SMTP_PASSWORD", "not the password", 1);
    const CliResult check = RunCli({"check-server", "--security", "starttls", "--user", "ann"}, Folder());
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.err, "AUTH failed: the server answered 535, expected 235: \"535 5.7.8 Authentication credentials "
                         "invalid\"\n");

    const CliResult run = RunCli({"send", File("mailing.qlr"), "--security", "starttls", "--user", "ann",
                                  "--on-failure", "stop", "--no-save"},
                                 Folder());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("AUTH failed: the server answered 535"), std::string::npos) << run.err;
    // A rejected password must not be echoed in the error either.
    EXPECT_EQ(run.err.find("not the password"), std::string::npos);
}

TEST_F(CliTlsTest, AccountSettingsPinTheServersCertificate)
{
    Start("tls", "self");
    const std::string fingerprint = ReadFileBytes(Certificates("self.sha256"));
    WriteSettings("[Send Options]\nSleep Time=0\n[Account]\nSecurity=2\nUser=ann\nAuthentication=2\n"
                  "Certificate Fingerprint=" + fingerprint + "\n");
    const std::string settingsBefore = ReadFileBytes(File("settings.ini"));
    setenv("QUILLERY_SMTP_PASSWORD", kPassword.c_str(), 1);
    // Run without options, so security, user, login method and pin all come from the settings
    // file; Authentication=2 appears as LOGIN in the server's log.
    const CliResult check = RunCli({"check-server"}, Folder());
    ASSERT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("certificate: SHA-256 " + fingerprint + "\n"), std::string::npos) << check.out;
    EXPECT_EQ(ReadFileBytes(File("server/auth.log")), "LOGIN ann ok\n");

    // Without the pin the same certificate is refused, and its fingerprint is shown for pinning.
    WriteSettings("[Account]\nSecurity=2\nUser=ann\n");
    const CliResult unpinned = RunCli({"check-server"}, Folder());
    EXPECT_EQ(unpinned.exitCode, 1);
    EXPECT_EQ(unpinned.err, "TLS failed: the server's certificate comes from an unknown issuer\n");
    EXPECT_NE(unpinned.out.find("certificate: SHA-256 " + fingerprint + "\n"), std::string::npos) << unpinned.out;
    // Still the single line from the pinned run: the refused connection never got as far as a
    // login.
    EXPECT_EQ(ReadFileBytes(File("server/auth.log")), "LOGIN ann ok\n");
    WriteSettings(settingsBefore);
    // The settings again hold the right pin, so this failure shows that the option overrides it.
    // The option must also leave the file unchanged, which the next line compares byte for byte.
    EXPECT_EQ(RunCli({"check-server", "--fingerprint", "00" + fingerprint.substr(2)}, Folder()).exitCode, 1);
    EXPECT_EQ(ReadFileBytes(File("settings.ini")), settingsBefore);
}

TEST_F(CliTlsTest, AccountOptionsAreChecked)
{
    // No server is started here. The cases expect exit code 2, the code for unusable options,
    // where a failed connection or login gives 1 in the other tests.
    WriteTransport("127.0.0.1:1", "me@example.com");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string doc = File("mailing.qlr");
    // "bad_auth" also lacks a password yet expects the complaint about "--auth", so options are
    // checked before a password is looked for. The last two cases separate a command that exits
    // with an error from one that succeeds but prints nothing.
    const Case cases[] = {
        {"no_password", {"send", doc, "--user", "ann"},
         "send: no password for ann: set QUILLERY_SMTP_PASSWORD or give --password-command"},
        {"bad_security", {"check-server", "--security", "ssl"},
         "check-server: '--security' takes 'none', 'starttls' or 'tls'"},
        {"bad_auth", {"send", doc, "--user", "ann", "--auth", "cram-md5"},
         "send: '--auth' takes 'auto', 'plain', 'login' or 'xoauth2'"},
        {"failing_command", {"send", doc, "--user", "ann", "--password-command", "exit 3"},
         "send: the password command failed"},
        {"silent_command", {"check-server", "--user", "ann", "--password-command", "true"},
         "check-server: the password command printed no password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCli(c.args, Folder());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
    // A dry run logs in nowhere and asks for no password.
    EXPECT_EQ(RunCli({"send", doc, "--user", "ann", "--dry-run", File("dry"), "--no-save"}, Folder()).exitCode, 0);
}

// Runs only inside its own D-Bus session with GNOME Keyring (ctest's cli.secret_store).
TEST_F(CliTlsTest, PasswordFromTheSecretStoreWhereTheDesktopKeepsIt)
{
    if (!std::getenv("QUILLERY_TEST_SECRET_SERVICE"))
        GTEST_SKIP() << "needs a secret service (ctest runs it as cli.secret_store)";
    Start("starttls");
    // Stored as the desktop program stores it (QtKeychain's attributes), without the file's
    // line end; printf is the shell's own, so the secret is in no argv.
    ASSERT_EQ(RunProcess({"/bin/sh", "-c",
                          "printf %s \"$(cat \"$0\")\" | secret-tool store --label=Quillery user 'SMTP ann' server "
                          "Quillery type plaintext",
                          SecretFile()}),
              0);
    // Neither the variable nor a command is given, which leaves the secret store as the source.
    const CliResult check = RunCli({"check-server", "--security", "starttls", "--user", "ann"}, Folder());
    ASSERT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("\nAUTH: 235 "), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find(kPassword), std::string::npos);

    // Only ann's password was stored, so bob's lookup must come back empty instead of returning
    // hers.
    const CliResult other = RunCli({"check-server", "--security", "starttls", "--user", "bob"}, Folder());
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_NE(other.err.find("no password for bob: set QUILLERY_SMTP_PASSWORD or give --password-command (the secret "
                             "store keeps none)"),
              std::string::npos)
        << other.err;
}
