/*
 * Starts the send command as a separate process and disturbs it by a kill, a held lock or an
 * interrupt, then compares what the server received with the marks saved in the document. A
 * journal beside the document, named with the suffix .marks, carries the state of a run that did
 * not finish. The tests share this pattern: write the document, start a server, start the run,
 * wait for a known moment, disturb it, and collect the process before reading its files.
 */
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clifixture.h"
#include "clirunner.h"
#include "loopbacksmtp.h"
#include "run/maillock.h"
#include "run/markjournal.h"
#include "serverprocess.h"

namespace {

class CliRobustnessTest : public CliTest {};

TEST_F(CliRobustnessTest, KilledRunRunAgainMailsNobodyTwiceAndListsTheOneInFlight)
{
    constexpr int kRecords = 200;
    std::vector<CRecord> records;
    for (int i = 0; i < kRecords; ++i)
        records.push_back(CRecord{"r" + std::to_string(i) + "@example.com", 1, 0});
    WriteDocument("big.qlr", "Hello", "Body line\r\n", {""}, "(none)", records);

    std::filesystem::create_directory(File("mails"));
    // The server stores each mail as a file in the mails folder, so the counts below cover all
    // runs of this test together.
    CServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start({"/usr/bin/python3", std::string(QUILLERY_SUPPORT_DIR) + "/smtp_server.py", File("mails"),
                              "--lifetime", "120"},
                             10000, &error))
        << error;
    const std::vector<std::string> args{"send", File("big.qlr"), "--server", "127.0.0.1:" + std::to_string(server.Port()),
                                        "--sender", "me@x"};

    // A random moment inside the run: once the server has stored a random number of mails.
    std::random_device seed;
    std::mt19937 random(seed());
    // The upper bound of 180 leaves at least 20 records after the awaited mail, so the kill lands
    // before the run can finish.
    const int killAfter = std::uniform_int_distribution<int>(1, kRecords - 20)(random);
    // The moment is random, so a failure message has to carry the number to be repeatable.
    SCOPED_TRACE("killed after mail " + std::to_string(killAfter));
    char stem[32];
    // File numbers are padded to four digits: 7 gives /mail-0007.json.
    std::snprintf(stem, sizeof stem, "/mail-%04d.json", killAfter);
    const pid_t first = StartCli(args, Folder(), File("first.out"), File("first.err"));
    ASSERT_GT(first, 0);
    // This check does not stop the test, so the child is still killed and collected when the wait
    // fails.
    EXPECT_TRUE(WaitForFile(File("mails") + stem, 30000));
    ::kill(first, SIGKILL);
    // SIGKILL cannot be caught, so the run gets no chance to save or clean up. WaitCli reports -1
    // for a process that ended this way.
    EXPECT_EQ(WaitCli(first, 10000), -1);
    int storedBefore = 0;
    for (const auto& [recipient, count] : CountRecipients(File("mails")))
        storedBefore += count;
    EXPECT_LT(storedBefore, kRecords);
    // The journal has to outlive the killed process, since the next run learns from it which
    // records are already done.
    EXPECT_TRUE(std::filesystem::exists(File("big.qlr.marks")));

    const CliResult second = RunCli(args, Folder(), 120000);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // The record in flight at the kill may have arrived: it is left out and listed, not mailed.
    int missing = 0;
    const std::map<std::string, int> afterResume = CountRecipients(File("mails"));
    for (int i = 0; i < kRecords; ++i) {
        const std::string address = "r" + std::to_string(i) + "@example.com";
        const auto found = afterResume.find(address);
        if (found == afterResume.end()) {
            // A record without a mail is accepted only if the second run named its address as
            // uncertain; one that did arrive must have arrived exactly once.
            ++missing;
            EXPECT_NE(second.err.find("(" + address + ") may have been mailed"), std::string::npos) << second.err;
        } else {
            EXPECT_EQ(found->second, 1) << address;
        }
    }
    // Records go out one at a time, so at most one can be in flight at the kill.
    EXPECT_LE(missing, 1);

    std::vector<std::string> resend = args;
    // The flag makes the run mail the uncertain record after all. If its first attempt had in fact
    // arrived, that address now has two mails; if not, it has one.
    resend.push_back("--resend-uncertain");
    const CliResult third = RunCli(resend, Folder(), 120000);
    ASSERT_EQ(third.exitCode, 0) << third.err;
    const std::map<std::string, int> counts = CountRecipients(File("mails"));
    int twice = 0;
    for (int i = 0; i < kRecords; ++i) {
        const auto found = counts.find("r" + std::to_string(i) + "@example.com");
        ASSERT_NE(found, counts.end()) << i;
        EXPECT_LE(found->second, 2) << i;
        twice += found->second == 2 ? 1 : 0;
    }
    // Two mails are allowed for that single record only.
    EXPECT_LE(twice, 1);
    // Once nothing is uncertain, the marks stand in the document itself and the journal is gone.
    for (const CRecord& record : ReadRecords("big.qlr")) {
        EXPECT_EQ(record.sent, 1);
        EXPECT_EQ(record.active, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(File("big.qlr.marks")));
}

TEST_F(CliRobustnessTest, SecondRunWaitsForTheLockOrGivesUp)
{
    WriteDocument("a.qlr", "S", "B", {""}, "(none)", {{"a@x", 1, 0}});
    WriteDocument("b.qlr", "S", "B", {""}, "(none)", {{"b@x", 1, 0}});
    // Each mail takes the server 1.5 s, so the first run holds the lock that long.
    CLoopbackSmtpServer server({}, CLoopbackSmtpServer::Behaviour::Accept, 1500);
    const std::string port = "127.0.0.1:" + std::to_string(server.Port());
    // Returns only once the lock is seen taken, or after ten seconds. Without this wait the second
    // run could get the lock first and the test would check nothing.
    auto startHolder = [&](const std::string& name) {
        const pid_t pid = StartCli({"send", File(name), "--server", port, "--sender", "me@x"}, Folder(),
                                   File(name + ".out"), File(name + ".err"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (TryMailLockFree(File("mail.lock")) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return pid;
    };

    // 200 ms runs out well within the 1.5 s the holder needs, so the second run gives up.
    WriteSettings("[Send Options]\nSleep Time=0\n[MailMutex]\nTimeout=200\n");
    const pid_t holder = startHolder("a.qlr");
    const CliResult refused = RunCli({"send", File("b.qlr"), "--server", port, "--sender", "me@x"}, Folder());
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_EQ(refused.err, "Could not send the mail (no mutex available).\n");
    // The refused run leaves its record active, which lets the second half send the same document.
    EXPECT_EQ(ReadRecords("b.qlr")[0].active, 1);
    // The first holder must have ended before the next one starts, or that one would meet a held
    // lock itself.
    EXPECT_EQ(WaitCli(holder, 20000), 0);

    WriteSettings("[Send Options]\nSleep Time=0\n[MailMutex]\nTimeout=20000\n");
    // The first holder has already sent this document's record, so it is written anew, with
    // another address to tell the two mails apart.
    WriteDocument("a.qlr", "S", "B", {""}, "(none)", {{"a2@x", 1, 0}});
    const pid_t secondHolder = startHolder("a.qlr");
    const auto start = std::chrono::steady_clock::now();
    const CliResult waited = RunCli({"send", File("b.qlr"), "--server", port, "--sender", "me@x"}, Folder());
    EXPECT_EQ(waited.exitCode, 0) << waited.err;
    // Part of the 1.5 s may have passed before the clock started, so the bound is only 500 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(WaitCli(secondHolder, 20000), 0);
    // The order shows that b@x went out after the holder's mail, and its single entry that the
    // refused run sent nothing.
    EXPECT_EQ(server.Delivered(), (std::vector<std::string>{"a@x", "a2@x", "b@x"}));
}

TEST_F(CliRobustnessTest, InterruptEndsTheRecordInFlightAndSavesTheMarks)
{
    std::vector<CRecord> records;
    for (int i = 0; i < 20; ++i)
        records.push_back(CRecord{"r" + std::to_string(i) + "@x", 1, 0});
    WriteDocument("slow.qlr", "S", "B", {""}, "(none)", records);
    // At 200 ms a mail, 20 records take about 4 s, which leaves ample time to interrupt the run.
    CLoopbackSmtpServer server({}, CLoopbackSmtpServer::Behaviour::Accept, 200);
    const pid_t run = StartCli({"send", File("slow.qlr"), "--server", "127.0.0.1:" + std::to_string(server.Port()),
                                "--sender", "me@x"},
                               Folder(), File("slow.out"), File("slow.err"));
    // Interrupted once a mail has arrived (on a loaded machine the start alone may take long).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.Delivered().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Half of the server's delay, to aim the signal at the middle of the next mail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(run, SIGINT);
    // Unlike a kill, the interrupt is handled: the run stops early, saves and exits with 0.
    EXPECT_EQ(WaitCli(run, 10000), 0);
    const std::string err = ReadFileBytes(File("slow.err"));
    EXPECT_NE(err.find("Send aborted at user request\nMessage Sent!\n"), std::string::npos) << err;

    const std::vector<std::string> delivered = server.Delivered();
    EXPECT_GT(delivered.size(), 0u);
    EXPECT_LT(delivered.size(), 20u);
    const std::vector<CRecord> saved = ReadRecords("slow.qlr");
    ASSERT_EQ(saved.size(), 20u);
    std::size_t marked = 0;
    // Counts the sent records from the front. The loop further down checks that none is marked
    // after the first gap.
    while (marked < saved.size() && saved[marked].sent)
        ++marked;
    // The interrupted attempt may have reached the server before its answer came back.
    EXPECT_TRUE(marked == delivered.size() || marked + 1 == delivered.size()) << marked;
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ(saved[i].sent, i < marked ? 1 : 0) << i;
    // The record whose attempt was cut short may have arrived: the journal keeps it as
    // uncertain, and only it.
    if (std::filesystem::exists(File("slow.qlr.marks"))) {
        CRecordList list;
        list.Assign(saved);
        std::vector<std::size_t> uncertain;
        EXPECT_EQ(ApplyMarkJournal(File("slow.qlr"), list, nullptr, nullptr, &uncertain), JournalStatus::Applied);
        // marked is the index of the first unsent record. With one record marked, the uncertain
        // index is 1 and the message reads Record 2 (r1@x).
        EXPECT_EQ(uncertain, std::vector<std::size_t>{marked});
        EXPECT_NE(err.find("Record " + std::to_string(marked + 1) + " (r" + std::to_string(marked) +
                           "@x) may have been mailed: its attempt was cut short"),
                  std::string::npos)
            << err;
    }
}

TEST_F(CliRobustnessTest, InterruptDoesNotWaitForASilentServer)
{
    // The server answers after 5 s and the socket timeout is far longer, so only the interrupt
    // itself can end the run within the 2.5 s allowed below.
    WriteSettings("[Send Options]\nSleep Time=0\nSocket Timeout=60\n");
    WriteDocument("silent.qlr", "S", "B", {""}, "(none)", {{"a@x", 1, 0}, {"b@x", 1, 0}});
    CLoopbackSmtpServer server({}, CLoopbackSmtpServer::Behaviour::Accept, 5000);
    const pid_t run = StartCli({"send", File("silent.qlr"), "--server", "127.0.0.1:" + std::to_string(server.Port()),
                                "--sender", "me@x"},
                               Folder(), File("silent.out"), File("silent.err"));
    // No mail can be awaited here because none completes in time, so a fixed pause lets the run
    // get going.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto interrupted = std::chrono::steady_clock::now();
    ::kill(run, SIGINT);
    EXPECT_EQ(WaitCli(run, 10000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::milliseconds(2500));
    const std::vector<CRecord> saved = ReadRecords("silent.qlr");
    ASSERT_EQ(saved.size(), 2u);
    // Without the server's answer the first record must not count as sent, and both stay active
    // for a later run.
    EXPECT_EQ(saved[0].sent, 0);
    EXPECT_EQ(saved[0].active, 1);
    EXPECT_EQ(saved[1].active, 1);
}

}  // namespace
