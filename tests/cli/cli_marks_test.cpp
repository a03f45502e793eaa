// The marks of a run under kills, links, concurrent runs, full disks and aborts: nobody is mailed
// twice and nobody is lost.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clifixture.h"
#include "clirunner.h"
#include "loopbacksmtp.h"
#include "run/markjournal.h"
#include "serverprocess.h"

namespace {

class CliMarksTest : public CliTest {
protected:
    void TearDown() override
    {
        if (!m_mounted.empty() && ::umount2(m_mounted.c_str(), MNT_DETACH) != 0)
            ADD_FAILURE() << m_mounted << " stays mounted: " << std::strerror(errno);
        CliTest::TearDown();
    }

    // A storing aiosmtpd server (tests/support/smtp_server.py) writing into File("mails").
    void StartStoringServer(int lifetimeSeconds = 120, bool pipelining = false)
    {
        std::filesystem::create_directory(File("mails"));
        std::vector<std::string> command = {"/usr/bin/python3", std::string(QUILLERY_SUPPORT_DIR) + "/smtp_server.py",
                                            File("mails"), "--lifetime", std::to_string(lifetimeSeconds)};
        if (pipelining)
            command.push_back("--pipelining");
        std::string error;
        ASSERT_TRUE(m_server.Start(command, 10000, &error)) << error;
    }
    std::string ServerArgument() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }

    std::map<std::string, int> CountRecipients() { return ::CountRecipients(File("mails")); }
    int StoredMails()
    {
        int total = 0;
        for (const auto& [recipient, count] : CountRecipients())
            total += count;
        return total;
    }

    static std::vector<CRecord> Recipients(int count, int active = 1)
    {
        std::vector<CRecord> records;
        for (int i = 0; i < count; ++i)
            records.push_back(CRecord{"r" + std::to_string(i) + "@example.com", active, 0});
        return records;
    }

    // `sessions`: how many mails may be in flight at a kill.
    void KillTwentyTimes(bool resend, std::vector<std::string> args, int sessions = 1, int records = 200);
    // After the kills, one more run: a record marked sent was mailed; one the server took is
    // marked sent, or it was in flight at a kill and is listed as uncertain.
    void ExpectMarksMatchTheServer(const std::vector<std::string>& args);

    CServerProcess m_server;
    std::string m_mounted;
};

// 20 SIGKILLs at random moments of one 200-record mailing, each followed by a new run. By default
// a record whose mail was in flight at a kill is uncertain: left out and listed, never mailed
// twice. With --resend-uncertain each kill costs at most one duplicate. Nobody is lost.
void CliMarksTest::KillTwentyTimes(bool resend, std::vector<std::string> args, int sessions, int records)
{
    constexpr int kKills = 20;
    if (resend)
        args.push_back("--resend-uncertain");
    std::random_device seed;
    std::mt19937 random(seed());
    for (int kill = 0; kill < kKills; ++kill) {
        const int before = StoredMails();
        const int after = before + std::uniform_int_distribution<int>(1, 6)(random);
        SCOPED_TRACE("kill " + std::to_string(kill) + " after mail " + std::to_string(after));
        const pid_t run = StartCli(args, Folder(), File("run.out"), File("run.err"));
        ASSERT_GT(run, 0);
        char stem[32];
        std::snprintf(stem, sizeof stem, "mails/mail-%04d.json", after);
        // Polled closely: a run that gets far past the mail before the kill would use the records up.
        ASSERT_TRUE(WaitForFile(File(stem), 30000, 1));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ::kill(run, SIGKILL);
        EXPECT_EQ(WaitCli(run, 10000), -1);
        // A mail whose data went out before the kill may still be stored by the server.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ASSERT_LT(StoredMails(), records);

    const CliResult last = RunCli(args, Folder(), 120000);
    ASSERT_EQ(last.exitCode, 0) << last.err;
    const std::map<std::string, int> finalCounts = CountRecipients();
    int duplicates = 0;
    int leftOut = 0;
    for (int i = 0; i < records; ++i) {
        const std::string address = "r" + std::to_string(i) + "@example.com";
        const auto found = finalCounts.find(address);
        const int count = found == finalCounts.end() ? 0 : found->second;
        SCOPED_TRACE(address);
        if (count == 0) {
            // Not lost: listed as uncertain (it may have reached the server before the kill).
            EXPECT_FALSE(resend);
            EXPECT_NE(last.err.find("(" + address + ") may have been mailed by a run that was cut short: left out"),
                      std::string::npos)
                << last.err;
            ++leftOut;
        }
        EXPECT_LE(count, 2);
        duplicates += count > 1 ? count - 1 : 0;
    }
    if (resend) {
        EXPECT_LE(duplicates, kKills * sessions);
    } else {
        EXPECT_EQ(duplicates, 0);
        EXPECT_LE(leftOut, kKills * sessions);
    }
}

TEST_F(CliMarksTest, TwentyKillsMailNobodyTwiceAndListTheUncertain)
{
    WriteDocument("big.qlr", "Hello", "Body line\r\n", {""}, "(none)", Recipients(200));
    StartStoringServer();
    const std::vector<std::string> args{"send", File("big.qlr"), "--server", ServerArgument(), "--sender", "me@x"};
    KillTwentyTimes(false, args);

    // Marking the uncertain records sent settles them: nothing is mailed, the journal goes.
    const int storedBefore = StoredMails();
    std::vector<std::string> settle = args;
    settle.push_back("--mark-uncertain-sent");
    const CliResult settled = RunCli(settle, Folder());
    EXPECT_EQ(settled.exitCode, 0) << settled.err;
    EXPECT_EQ(StoredMails(), storedBefore);
    for (const CRecord& record : ReadRecords("big.qlr")) {
        EXPECT_EQ(record.sent, 1) << record.text;
        EXPECT_EQ(record.active, 0) << record.text;
    }
    EXPECT_FALSE(std::filesystem::exists(File("big.qlr.marks")));
}

TEST_F(CliMarksTest, TwentyKillsWithResendCostAtMostOneDuplicateEach)
{
    WriteDocument("big.qlr", "Hello", "Body line\r\n", {""}, "(none)", Recipients(200));
    StartStoringServer();
    KillTwentyTimes(true, {"send", File("big.qlr"), "--server", ServerArgument(), "--sender", "me@x"});
    for (const CRecord& record : ReadRecords("big.qlr"))
        EXPECT_EQ(record.sent, 1) << record.text;
    EXPECT_FALSE(std::filesystem::exists(File("big.qlr.marks")));
}

// Four sessions at once: a kill may cut up to four mails short, which are then uncertain, never
// mailed twice; every record the server took is marked once the journal is folded in.
TEST_F(CliMarksTest, TwentyKillsOverFourSessionsMailNobodyTwice)
{
    // Four sessions get further between two kills: more records, so the run is still going at the last.
    WriteDocument("big.qlr", "Hello", "Body line\r\n", {""}, "(none)", Recipients(600));
    StartStoringServer();
    const std::vector<std::string> args{"send", File("big.qlr"), "--server", ServerArgument(), "--sender", "me@x",
                                        "--connections", "4", "--per-connection", "3"};
    KillTwentyTimes(false, args, 4, 600);
    ExpectMarksMatchTheServer(args);
}

// One session that sends each next mail's envelope with the end of the data before: the next
// mail is announced only once its data goes out, so a kill leaves at most the mail in flight
// uncertain, and no announced mail reaches anybody unmarked.
TEST_F(CliMarksTest, TwentyKillsOnAPipelinedSessionMailNobodyTwice)
{
    WriteDocument("big.qlr", "Hello", "Body line\r\n", {""}, "(none)", Recipients(400));
    StartStoringServer(120, true);
    const std::vector<std::string> args{"send", File("big.qlr"), "--server", ServerArgument(), "--sender", "me@x",
                                        "--per-connection", "50"};
    KillTwentyTimes(false, args, 1, 400);
    ExpectMarksMatchTheServer(args);
}

void CliMarksTest::ExpectMarksMatchTheServer(const std::vector<std::string>& args)
{
    const CliResult again = RunCli(args, Folder());
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const std::map<std::string, int> counts = CountRecipients();
    for (const CRecord& record : ReadRecords("big.qlr")) {
        const bool stored = counts.count(record.text) > 0;
        const bool uncertain =
            again.err.find("(" + record.text + ") may have been mailed by a run that was cut short") != std::string::npos;
        if (record.sent != 0) {
            EXPECT_TRUE(stored) << record.text;
            EXPECT_FALSE(uncertain) << record.text;
        } else {
            EXPECT_TRUE(!stored || uncertain) << record.text << " was mailed but is not marked";
        }
    }
}

TEST_F(CliMarksTest, FourSessionsMailEveryRecordOnceAndMarkIt)
{
    WriteDocument("m.qlr", "Hello", "Body line\r\n", {""}, "(none)", Recipients(40));
    StartStoringServer();
    EXPECT_EQ(RunCli({"send", File("m.qlr"), "--server", ServerArgument(), "--sender", "me@x", "--connections", "0"},
                     Folder())
                  .exitCode,
              2);
    const CliResult run = RunCli({"send", File("m.qlr"), "--server", ServerArgument(), "--sender", "me@x",
                                  "--connections", "4"},
                                 Folder());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::map<std::string, int> counts = CountRecipients();
    EXPECT_EQ(counts.size(), 40u);
    for (const auto& [recipient, count] : counts)
        EXPECT_EQ(count, 1) << recipient;
    for (const CRecord& record : ReadRecords("m.qlr")) {
        EXPECT_EQ(record.sent, 1) << record.text;
        EXPECT_EQ(record.active, 0) << record.text;
    }
    EXPECT_NE(run.err.find("40 sent"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(File("m.qlr.marks")));
}

// One document reached through a symbolic link and a hard link by two runs at once: the second
// run is refused, as for the same name, and every recipient gets one mail.
TEST_F(CliMarksTest, RunsThroughASymlinkAndAHardLinkAtOnceMailEveryoneOnce)
{
    WriteDocument("doc.qlr", "S", "B", {""}, "(none)", Recipients(8));
    std::filesystem::create_symlink(File("doc.qlr"), File("soft.qlr"));
    std::filesystem::create_hard_link(File("doc.qlr"), File("hard.qlr"));
    WriteSettings("[Send Options]\nSleep Time=0\n[MailMutex]\nTimeout=30000\n");
    // 300 ms per mail: the first run is still going when the second starts.
    CLoopbackSmtpServer server({}, CLoopbackSmtpServer::Behaviour::Accept, 300);
    const std::string port = "127.0.0.1:" + std::to_string(server.Port());
    const pid_t soft = StartCli({"send", File("soft.qlr"), "--server", port, "--sender", "me@x"}, Folder(),
                                File("soft.out"), File("soft.err"));
    const pid_t hard = StartCli({"send", File("hard.qlr"), "--server", port, "--sender", "me@x"}, Folder(),
                                File("hard.out"), File("hard.err"));
    const int softExit = WaitCli(soft, 30000);
    const int hardExit = WaitCli(hard, 30000);
    std::vector<std::string> delivered = server.Delivered();
    std::sort(delivered.begin(), delivered.end());
    std::vector<std::string> expected;
    for (const CRecord& record : Recipients(8))
        expected.push_back(record.text);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(delivered, expected);
    // One of them mailed everyone, the other was turned away.
    EXPECT_EQ(std::min(softExit, hardExit), 0);
    EXPECT_EQ(std::max(softExit, hardExit), 2);
    const std::string refused = ReadFileBytes(File(softExit == 2 ? "soft.err" : "hard.err"));
    EXPECT_NE(refused.find("in use by another mailing run"), std::string::npos) << refused;
}

// A run started while another saves its marks at the end (a document large enough for the save
// to take a while) must see either the journal or the saved document, never neither.
TEST_F(CliMarksTest, RunStartedDuringTheFinalSaveMailsNobodyAgain)
{
    constexpr int kRecords = 300000;
    constexpr int kRounds = 4;
    StartStoringServer();
    std::vector<CRecord> records = Recipients(kRecords, 0);
    int expected = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < 3; ++i)
            records[static_cast<std::size_t>(3 * round + i)].active = 1;
        if (round == 0)
            WriteDocument("huge.qlr", "S", "B", {""}, "(none)", records);
        else {
            // The marks of the earlier rounds stay; three more records take part.
            std::vector<CRecord> saved = ReadRecords("huge.qlr");
            for (int i = 0; i < 3; ++i)
                saved[static_cast<std::size_t>(3 * round + i)].active = 1;
            WriteDocument("huge.qlr", "S", "B", {""}, "(none)", saved);
        }
        expected += 3;
        const std::vector<std::string> args{"send", File("huge.qlr"), "--server", ServerArgument(), "--sender", "me@x"};
        const std::string firstErr = File("first" + std::to_string(round) + ".err");
        const pid_t first = StartCli(args, Folder(), File("first.out"), firstErr);
        // The final message comes right before the save.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadFileBytes(firstErr).find("Message Sent!") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const CliResult second = RunCli(args, Folder(), 60000);
        EXPECT_EQ(WaitCli(first, 60000), 0) << ReadFileBytes(firstErr);
        EXPECT_TRUE(second.exitCode == 0 || second.exitCode == 2) << second.err;
        EXPECT_EQ(StoredMails(), expected);
        for (const auto& [recipient, count] : CountRecipients())
            EXPECT_EQ(count, 1) << recipient;
    }
}

// A disk that fills during the run: the first journal write that fails stops the run with a
// clear line, and once space is freed a new run mails exactly the rest.
TEST_F(CliMarksTest, FullDiskStopsTheRunAtTheFirstFailedMark)
{
    const std::string disk = File("disk");
    std::filesystem::create_directory(disk);
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    m_mounted = disk;
    constexpr int kRecords = 300;
    WriteDocument("disk/doc.qlr", "S", "B", {""}, "(none)", Recipients(kRecords));
    // Fill the disk, then free one page: the journal gets about 4 KB, enough for some 80 records.
    {
        const int fd = ::open(File("disk/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
        }
        const off_t size = ::lseek(fd, 0, SEEK_END);
        ASSERT_EQ(::ftruncate(fd, (size / 4096 - 1) * 4096), 0);
        ::close(fd);
    }
    StartStoringServer();
    const std::vector<std::string> args{"send", File("disk/doc.qlr"), "--server", ServerArgument(), "--sender", "me@x"};
    const CliResult full = RunCli(args, Folder(), 60000);
    EXPECT_NE(full.exitCode, 0);
    EXPECT_NE(full.err.find("doc.qlr.marks: No space left on device: no further mark can be kept, so the run stops"),
              std::string::npos)
        << full.err;
    const int storedOnFullDisk = StoredMails();
    EXPECT_GT(storedOnFullDisk, 0);
    EXPECT_LT(storedOnFullDisk, kRecords);

    std::filesystem::remove(File("disk/filler"));
    const CliResult freed = RunCli(args, Folder(), 60000);
    EXPECT_EQ(freed.exitCode, 0) << freed.err;
    EXPECT_EQ(StoredMails(), kRecords);
    for (const auto& [recipient, count] : CountRecipients())
        EXPECT_EQ(count, 1) << recipient;
    for (const CRecord& record : ReadRecords("disk/doc.qlr"))
        EXPECT_EQ(record.sent, 1) << record.text;
}

// SIGTERM while the last attempt waits for a slow server: the record stays active and unsent
// (nobody asked, nothing deactivated), and is known as uncertain.
TEST_F(CliMarksTest, TermDuringTheLastAttemptLeavesTheRecordActive)
{
    WriteSettings("[Send Options]\nSleep Time=0\nRetry Count=1\nSocket Timeout=60\n");
    WriteDocument("slow.qlr", "S", "B", {""}, "(none)", {{"a@x", 1, 0}, {"b@x", 1, 0}});
    CLoopbackSmtpServer server({}, CLoopbackSmtpServer::Behaviour::Accept, 4000);
    const pid_t run = StartCli({"send", File("slow.qlr"), "--server", "127.0.0.1:" + std::to_string(server.Port()),
                                "--sender", "me@x"},
                               Folder(), File("slow.out"), File("slow.err"));
    // Once the attempt is journalled (right before DATA) the server holds the mail and waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadFileBytes(File("slow.qlr.marks")).find("\n0 B ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(run, SIGTERM);
    EXPECT_EQ(WaitCli(run, 10000), 0);
    const std::string err = ReadFileBytes(File("slow.err"));
    EXPECT_EQ(err.find("Error while sending to"), std::string::npos) << err;
    EXPECT_NE(err.find("Record 1 (a@x) may have been mailed: its attempt was cut short"), std::string::npos) << err;
    const std::vector<CRecord> saved = ReadRecords("slow.qlr");
    ASSERT_EQ(saved.size(), 2u);
    for (const CRecord& record : saved) {
        EXPECT_EQ(record.active, 1) << record.text;
        EXPECT_EQ(record.sent, 0) << record.text;
    }
}

// Field values with bare CRs (a record file with CR-only line ends, or a crafted value) reach
// the server as CR LF line ends: no bare CR, no second mail smuggled in.
TEST_F(CliMarksTest, BareCrInAValueGoesOutAsALineEnd)
{
    WriteDocument("cr.qlr", "S", "x<%FIELD_Note%>y\r\n", {"Email", "Note"}, "Email",
                  {{"a@x;a\r.\rMAIL FROM:<x>", 1, 0}, {"b@x;one\rtwo", 1, 0}});
    StartStoringServer();
    const CliResult result = RunCli({"send", File("cr.qlr"), "--server", ServerArgument(), "--sender", "me@x"}, Folder());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(StoredMails(), 2);
    const std::string first = ReadFileBytes(File("mails/mail-0001.eml"));
    const std::string second = ReadFileBytes(File("mails/mail-0002.eml"));
    // Stored dot-unstuffed: the doubled period arrives as one.
    EXPECT_NE(first.find("xa\r\n.\r\nMAIL FROM:<x>y\r\n"), std::string::npos) << first;
    EXPECT_NE(second.find("xone\r\ntwoy\r\n"), std::string::npos) << second;
    for (const std::string& mail : {first, second}) {
        for (std::size_t i = 0; i < mail.size(); ++i) {
            if (mail[i] == '\r') {
                EXPECT_TRUE(i + 1 < mail.size() && mail[i + 1] == '\n') << "bare CR at " << i;
            }
        }
    }
}

// A sender holding a line break is refused once, before the run: no connection, no record
// touched, no pause per record.
TEST_F(CliMarksTest, SenderWithALineBreakIsRefusedBeforeTheRun)
{
    WriteSettings("[Send Options]\nSleep Time=5\n");
    WriteDocument("s.qlr", "S", "B", {""}, "(none)", {{"a@x", 1, 0}, {"b@x", 1, 0}});
    CLoopbackSmtpServer server({});
    for (const std::string sender : {"me@x\r\nRCPT TO:<evil@x>", "me@x\nX", "me@x\rX"}) {
        SCOPED_TRACE(::testing::PrintToString(sender));
        const auto start = std::chrono::steady_clock::now();
        const CliResult result = RunCli(
            {"send", File("s.qlr"), "--server", "127.0.0.1:" + std::to_string(server.Port()), "--sender", sender}, Folder());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "The sender address must not contain a line break.\n");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
    EXPECT_EQ(server.Connections(), 0);
    for (const CRecord& record : ReadRecords("s.qlr"))
        EXPECT_EQ(record.active, 1);
    EXPECT_FALSE(std::filesystem::exists(File("s.qlr.marks")));
}

// An endless device in place of the document, the settings or a transport file ends with one
// line and exit 2, reading nothing of it and writing nothing to it.
TEST_F(CliMarksTest, DevZeroAsAnyInputFileIsRefusedWithOneLine)
{
    WriteDocument("d.qlr", "S", "B", {""}, "(none)", {{"a@x", 1, 0}});
    struct Case {
        const char* variable;  // nullptr: the document itself
        const char* name;
    };
    const Case cases[] = {{nullptr, "document"},
                          {"QUILLERY_SETTINGS_FILE", "settings"},
                          {"QUILLERY_TRANSPORT_FILE", "transport"},
                          {"QUILLERY_TRANSPORT_USER_FILE", "user transport"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string saved;
        if (c.variable) {
            saved = std::getenv(c.variable);
            setenv(c.variable, "/dev/zero", 1);
        }
        const CliResult result = RunCli({"send", c.variable ? File("d.qlr") : "/dev/zero", "--server", "127.0.0.1:9",
                                         "--sender", "me@x"},
                                        Folder(), 20000);
        if (c.variable)
            setenv(c.variable, saved.c_str(), 1);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "/dev/zero: not a regular file\n");
        struct stat info {};
        ASSERT_EQ(::stat("/dev/zero", &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
    EXPECT_EQ(ReadRecords("d.qlr")[0].active, 1);
}

// Memory that runs out (here a limit on the address space, a 20 MB document) ends the program
// with one line and exit 2 rather than an abort; a small document still goes through.
TEST_F(CliMarksTest, AllocationFailureEndsWithOneLine)
{
    WriteDocument("huge.qlr", "S", "B", {""}, "(none)", {{std::string(20u << 20, 'x'), 1, 0}});
    WriteDocument("small.qlr", "S", "B", {""}, "(none)", {{"a@x", 1, 0}});
    const auto runLimited = [this](const std::string& document, std::string& err) {
        const std::string errPath = File("limited.err");
        const std::string documentPath = File(document);
        const std::string out = File("out-" + document);
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit limit{32u << 20, 32u << 20};
            ::setrlimit(RLIMIT_AS, &limit);
            const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            ::execl(QUILLERY_CLI_PATH, QUILLERY_CLI_PATH, "send", documentPath.c_str(), "--dry-run", out.c_str(),
                    "--sender", "me@x", "--no-save", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const int code = WaitCli(child, 30000);
        err = ReadFileBytes(errPath);
        return code;
    };
    std::string err;
    EXPECT_EQ(runLimited("huge.qlr", err), 2);
    EXPECT_EQ(err, "quillery-cli: out of memory\n");
    EXPECT_EQ(runLimited("small.qlr", err), 0) << err;
}

// A dry run that saves nothing leaves the settings file as it was: no key written back.
TEST_F(CliMarksTest, DryRunWithoutSaveWritesNoSettingsKey)
{
    WriteSettings("[Send Options]\nSleep Time=0\n");
    const std::string before = ReadFileBytes(File("settings.ini"));
    WriteDocument("dry.qlr", "S", "B", {""}, "(none)", {{"a@x", 1, 0}});
    const CliResult result = RunCli({"send", File("dry.qlr"), "--dry-run", File("out"), "--sender", "me@x", "--no-save"},
                                    Folder());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(File("out/00001.eml")));
    EXPECT_EQ(ReadFileBytes(File("settings.ini")), before);

    // With saving, the keys are written back as always.
    const CliResult saving = RunCli({"send", File("dry.qlr"), "--dry-run", File("out2"), "--sender", "me@x"}, Folder());
    EXPECT_EQ(saving.exitCode, 0) << saving.err;
    EXPECT_NE(ReadFileBytes(File("settings.ini")).find("Retry Count="), std::string::npos);
}

}  // namespace
