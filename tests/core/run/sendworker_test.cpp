/*
 * Drives SendWorker over small record lists and checks the exact order of its calls.
 * SendWorkerTest builds the job; CRecordingHost turns the calls into event strings and applies
 * marks to a real list, while CScriptedDelivery decides how each attempt ends. Tests set the
 * script, reply codes and pauses before Run, and inject an abort by clearing the sending flag from
 * onAttempt or from a second thread. Events, outcomes and attempt counters are not cleared by Run,
 * so they add up when a test runs twice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "run/maildelivery.h"
#include "run/maillock.h"
#include "run/sendhost.h"
#include "run/sendtexts.h"
#include "run/sendworker.h"
#include "settings/settingsaccess.h"
#include "testenvironment.h"

namespace {

// Records every request of the loop, in order, over a real record list.
class CRecordingHost : public CSendHost {
public:
    void ShowSendStatus(const std::string& text) override { events.push_back("status:" + text); }
    std::optional<std::string> GetNextActiveRecord(bool reset) override
    {
        // Only resets are logged. Ordinary steps to the next record show up through the status
        // lines that follow them.
        if (reset)
            events.push_back("reset");
        return records.GetNextActiveRecord(reset);
    }
    void MarkCurrentRecord(RecordMark mark, int value) override
    {
        events.push_back(std::string("mark:") + (mark == RecordMark::Sent ? "sent=" : "deactivate=") + std::to_string(value));
        records.MarkCurrentRecord(mark, value);
    }
    FailureAnswer AskAfterFailure(const std::string& address) override
    {
        events.push_back("ask:" + address);
        // Counted before the comparison, so stopAtAsk = 1 stops at the first question, and 0 never
        // matches.
        ++asked;
        return asked == stopAtAsk ? FailureAnswer::Stop : FailureAnswer::Continue;
    }
    void ShowMessage(const std::string& text) override { events.push_back("message:" + text); }
    void ShowTransportNotice(const std::string& text) override { events.push_back("notice:" + text); }
    void ReportRecordOutcome(const RecordOutcome& outcome) override { outcomes.push_back(outcome); }
    bool BeginAttempt() override
    {
        // A refused call is counted as well: with refuseBeginAt = 3 the third call returns false
        // and begun ends at 3.
        ++begun;
        return begun != refuseBeginAt;
    }
    bool AttemptFailed() override
    {
        ++failedAttempts;
        return true;
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const std::string& event : events) {
            // rfind with position 0 can match only at the start, which makes it a prefix test; 8
            // is the length of the prefix then cut off.
            if (event.rfind("message:", 0) == 0)
                messages.push_back(event.substr(8));
        }
        return messages;
    }

    CRecordList records;
    std::vector<std::string> events;
    std::vector<RecordOutcome> outcomes;
    int asked = 0;
    int stopAtAsk = 0;  // 0: always continue
    int begun = 0;
    int failedAttempts = 0;
    int refuseBeginAt = 0;  // 0: never refuse
};

// Answers each attempt from a script (true = delivered); past its end, delivers.
class CScriptedDelivery : public CMailDelivery {
public:
    // Plays one attempt. The mail and its time are recorded before the result is chosen, so failed
    // attempts appear in mails too, whereas one refused by beforeData leaves no trace and uses up
    // no script entry.
    bool Deliver(const PreparedMail& mail, CTransportHost*, std::string* error) override
    {
        // An attempt that fails before the mail could go out (no connection) never calls it.
        if (reachesData && beforeData && !beforeData())
            return false;
        mails.push_back(mail);
        times.push_back(std::chrono::steady_clock::now());
        // Runs in the middle of the attempt, before the counter moves on, so a hook sees 0 during
        // the first attempt. Clearing the sending flag here stands for an abort during delivery.
        if (onAttempt)
            onAttempt();
        const bool result = attempt < script.size() ? script[attempt] : true;
        ++attempt;
        if (!result && error)
            *error = "scripted failure";
        return result;
    }
    // Deliver has already advanced attempt, so the latest code is one place back: after the first
    // attempt with codes {550, 451}, attempt is 1 and the answer is codes[0], 550.
    int LastReplyCode() const override { return attempt <= codes.size() ? codes[attempt - 1] : 0; }

    std::vector<bool> script;
    std::vector<int> codes;  // the server's reply code of each attempt; past its end 0
    std::size_t attempt = 0;
    std::vector<PreparedMail> mails;
    std::vector<std::chrono::steady_clock::time_point> times;
    std::function<void()> onAttempt;
    bool reachesData = true;
};

class SendWorkerTest : public ::testing::Test {
protected:
    // Builds a job from the fixture's settings and runs it to its end on the calling thread. The
    // flags must show a run in progress before SendWorker starts, since a cleared sending flag
    // means abort.
    SendRunResult Run(int retryCount, const std::vector<CRecord>& records)
    {
        host.records.Assign(records);
        auto job = std::make_unique<SendJob>();
        job->pHost = &host;
        job->pDelivery = &delivery;
        job->nRetryCount = retryCount;
        job->nSleepTime = sleepTime;
        // Makes the retry pause and the pause between mails count in milliseconds, so a sleepTime
        // of 30 costs 30 ms per pause.
        job->pauseUnit = std::chrono::milliseconds(1);
        job->nPauseBetweenMails = pauseBetweenMails;
        job->nMailsPerHour = mailsPerHour;
        job->strSubject = subject;
        job->strBody = body;
        job->strEmailField = emailField;
        job->strSeparator = ";";
        job->fieldNames = fieldNames;
        job->pSending = &sending;
        job->pIdle = &idle;
        sending = 1;
        idle = 0;
        return SendWorker(std::move(job));
    }

    std::string Status(const std::string& address, int sent, int failed, int attempt)
    {
        return "status:" + FormatSendStatus(address, sent, failed, attempt);
    }

    CRunTestFolder folder;
    CRecordingHost host;
    CScriptedDelivery delivery;
    std::atomic<int> sending{0};
    std::atomic<int> idle{1};
    int sleepTime = 0;
    int pauseBetweenMails = 0;
    int mailsPerHour = 0;
    std::string subject = "Hi <%FIELD_Name%>";
    std::string body = "Dear <%FIELD_Name%>";
    std::string emailField = "Mail";
    // Names the parts of a record in order: with the separator ";", "Ann;a@x" gives Name = Ann and
    // Mail = a@x.
    std::vector<std::string> fieldNames{"Name", "Mail"};
};

TEST_F(SendWorkerTest, NoActiveRecordOnlySaysMessageSent)
{
    // Neither record qualifies: the first is active but has no text, the second has text but is
    // inactive.
    const SendRunResult result = Run(3, {{"", 1, 0}, {"Ann;a@x", 0, 0}});
    EXPECT_EQ(host.events, (std::vector<std::string>{"reset", "message:Message Sent!"}));
    EXPECT_TRUE(delivery.mails.empty());
    EXPECT_EQ(result.end, SendRunEnd::Finished);
    // The worker itself resets both flags and frees the mail lock at the end, even if there was
    // nothing to send.
    EXPECT_EQ(sending.load(), 0);
    EXPECT_EQ(idle.load(), 1);
    EXPECT_TRUE(TryMailLockFree());
    // The fallback of -1 would show through if the run had not stored its time-out in the
    // settings.
    EXPECT_EQ(ReadInt(settings::kMailMutexTimeout, -1), 30000);  // written back
}

TEST_F(SendWorkerTest, DeliveredRecordIsMarkedSentThenDeactivated)
{
    // Blanks are removed from the address, inside as well as around it: " a @x " is mailed as a@x.
    const SendRunResult result = Run(3, {{"Ann; a @x ;", 1, 0}, {"Bob;b@x", 1, 0}});
    // Each record gets a status before its attempt and another with the raised count after it, and
    // only then its two marks. The reset comes once, ahead of the final message.
    EXPECT_EQ(host.events, (std::vector<std::string>{
                               Status("a@x", 0, 0, 0), Status("a@x", 1, 0, 0), "mark:sent=1", "mark:deactivate=1",
                               Status("b@x", 1, 0, 0), Status("b@x", 2, 0, 0), "mark:sent=1", "mark:deactivate=1",
                               "reset", "message:Message Sent!"}));
    ASSERT_EQ(delivery.mails.size(), 2u);
    EXPECT_EQ(delivery.mails[0].address, "a@x");
    EXPECT_EQ(delivery.mails[0].subject, "Hi Ann");
    EXPECT_EQ(delivery.mails[0].body, "Dear Ann");
    EXPECT_EQ(host.records.GetRecord(1).sent, 1);
    EXPECT_EQ(host.records.GetRecord(1).active, 0);
    EXPECT_EQ(result.sentCount, 2);
    EXPECT_EQ(result.finalMessage, "Message Sent!");
}

TEST_F(SendWorkerTest, EveryAttemptFailsThenPromptAndContinue)
{
    sleepTime = 30;  // 30 ms per pause here
    delivery.script = {false, false, false};
    const SendRunResult result = Run(3, {{"Ann;a@x", 1, 1}});
    // The number in the status grows with each failed attempt, from 0 to 3. The record counts as
    // failed only after the third, in a further status that comes before the question.
    EXPECT_EQ(host.events, (std::vector<std::string>{
                               Status("a@x", 0, 0, 0), Status("a@x", 0, 0, 1), Status("a@x", 0, 0, 2),
                               Status("a@x", 0, 0, 3), Status("a@x", 0, 1, 3), "ask:a@x", "mark:deactivate=1", "reset",
                               "message:Message sent, but not to all selected destinations."}));
    ASSERT_EQ(delivery.times.size(), 3u);
    EXPECT_GE(delivery.times[1] - delivery.times[0], std::chrono::milliseconds(30));
    EXPECT_EQ(host.records.GetRecord(0).active, 0);
    EXPECT_EQ(host.records.GetRecord(0).sent, 1);  // a skipped record keeps its sent mark
    EXPECT_EQ(result.failedCount, 1);
}

TEST_F(SendWorkerTest, ZeroRetriesMakesNoAttempt)
{
    Run(0, {{"Ann;a@x", 1, 0}, {"Bob;b@x", 1, 0}});
    EXPECT_TRUE(delivery.mails.empty());
    EXPECT_EQ(host.asked, 2);
    // The first status already shows no retry, and the next one counts the failure with the
    // attempt still at 0: a record without attempts is treated as failed and asked about.
    EXPECT_EQ(host.events[1], Status("a@x", 0, 1, 0));
    EXPECT_EQ(host.records.GetRecord(1).active, 0);
}

TEST_F(SendWorkerTest, FailTwiceThenDeliverShowsTheRetryPart)
{
    delivery.script = {false, false, true};
    Run(3, {{"Ann;a@x", 1, 0}});
    // The success status keeps the retry number 2, the count of failures before the delivery, and
    // the failed counter stays at 0.
    EXPECT_EQ(host.events, (std::vector<std::string>{
                               Status("a@x", 0, 0, 0), Status("a@x", 0, 0, 1), Status("a@x", 0, 0, 2),
                               Status("a@x", 1, 0, 2), "mark:sent=1", "mark:deactivate=1", "reset",
                               "message:Message Sent!"}));
}

TEST_F(SendWorkerTest, StopAtTheSecondOfFiveLeavesTheRestActive)
{
    delivery.script = {true, false};
    host.stopAtAsk = 1;
    const SendRunResult result = Run(1, {{"A;a@x", 1, 0}, {"B;b@x", 1, 0}, {"C;c@x", 1, 0}, {"D;d@x", 1, 0}, {"E;e@x", 1, 0}});
    EXPECT_EQ(result.end, SendRunEnd::Stopped);
    EXPECT_EQ(host.Messages(), std::vector<std::string>{"Error while sending the message.."});
    EXPECT_EQ(host.records.GetRecord(0).sent, 1);
    EXPECT_EQ(host.records.GetRecord(0).active, 0);
    // Starts at 1 because the failed record is left as untouched as those never reached, so a
    // later run will take it again.
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(host.records.GetRecord(i).active, 1) << i;
        EXPECT_EQ(host.records.GetRecord(i).sent, 0) << i;
    }
    // The cursor is put back before the first record after a stop too, not only when the list has
    // been worked through.
    EXPECT_EQ(host.records.Cursor(), CRecordList::kBeforeFirst);
    EXPECT_EQ(delivery.mails.size(), 2u);
}

TEST_F(SendWorkerTest, WithoutFieldModeSubjectIsLiteralAndAddressIsTheRecord)
{
    // With no email field the record is not split: placeholders stay as they are, and the whole
    // text, less its blanks, is the address.
    emailField = "";
    Run(1, {{"x @ y", 1, 0}});
    ASSERT_EQ(delivery.mails.size(), 1u);
    EXPECT_EQ(delivery.mails[0].subject, "Hi <%FIELD_Name%>");
    EXPECT_EQ(delivery.mails[0].body, "Dear <%FIELD_Name%>");
    EXPECT_EQ(delivery.mails[0].address, "x@y");
}

TEST_F(SendWorkerTest, NoneAsEmailFieldGivesEmptyAddress)
{
    // "(none)" differs from an empty setting: the fields are still merged into the subject, but no
    // field supplies the address. The attempt is made all the same and is scripted to fail.
    emailField = "(none)";
    delivery.script = {false};
    Run(1, {{"Ann;a@x", 1, 0}});
    ASSERT_EQ(delivery.mails.size(), 1u);
    EXPECT_EQ(delivery.mails[0].address, "");
    EXPECT_EQ(delivery.mails[0].subject, "Hi Ann");
    EXPECT_EQ(host.asked, 1);
}

TEST_F(SendWorkerTest, AbortBetweenAttemptsLeavesTheRecordAlone)
{
    delivery.script = {false, false, false};
    // The flag is cleared during the first of three allowed attempts, so a second mail would show
    // that the worker had not checked it before retrying.
    delivery.onAttempt = [this] { sending = 0; };
    const SendRunResult result = Run(3, {{"Ann;a@x", 1, 0}, {"Bob;b@x", 1, 0}});
    EXPECT_EQ(result.end, SendRunEnd::Aborted);
    EXPECT_EQ(delivery.mails.size(), 1u);
    EXPECT_EQ(host.asked, 0);
    EXPECT_EQ(host.records.GetRecord(0).active, 1);
    // An abort adds its own message ahead of the closing one, which still reads as a success
    // because no record failed.
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"Send aborted at user request", "Message Sent!"}));
    EXPECT_EQ(result.failedCount, 0);
}

// An attempt cut short by the abort is no failure of its record: the record stays active and
// unsent for the next run, and nobody is asked about it.
TEST_F(SendWorkerTest, AbortDuringTheLastAttemptLeavesTheRecordAsItWas)
{
    delivery.script = {false};
    delivery.onAttempt = [this] { sending = 0; };
    // With one attempt allowed, there is no retry left at which the abort could be noticed; it has
    // to be checked before the failure is counted.
    const SendRunResult result = Run(1, {{"Ann;a@x", 1, 0}, {"Bob;b@x", 1, 0}});
    EXPECT_EQ(host.asked, 0);
    EXPECT_EQ(result.failedCount, 0);
    EXPECT_EQ(result.end, SendRunEnd::Aborted);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"Send aborted at user request", "Message Sent!"}));
    EXPECT_EQ(host.records.GetRecord(0).active, 1);
    EXPECT_EQ(host.records.GetRecord(0).sent, 0);
    EXPECT_EQ(host.records.GetRecord(1).active, 1);
    // The host is not told of a failure, so the attempt opened through beforeData stays unresolved
    // on its side.
    EXPECT_EQ(host.failedAttempts, 0);
}

// An attempt that failed before the mail could go out is not announced, so nothing about it is
// uncertain; its failure is still reported.
TEST_F(SendWorkerTest, AttemptThatNeverReachedTheServerIsNotAnnounced)
{
    delivery.script = {false};
    delivery.reachesData = false;
    const SendRunResult result = Run(1, {{"Ann;a@x", 1, 0}});
    EXPECT_EQ(result.failedCount, 1);
    EXPECT_EQ(host.begun, 0);
    // A host must therefore accept AttemptFailed without a BeginAttempt before it.
    EXPECT_EQ(host.failedAttempts, 1);
}

// The server answered the data before the abort was seen: the record was delivered.
TEST_F(SendWorkerTest, AbortAfterTheServerAcceptedMarksTheRecordSent)
{
    delivery.script = {true};
    delivery.onAttempt = [this] { sending = 0; };
    const SendRunResult result = Run(1, {{"Ann;a@x", 1, 0}, {"Bob;b@x", 1, 0}});
    // The delivery's success outranks the cleared flag, otherwise the next run would mail Ann a
    // second time. Bob is not started.
    EXPECT_EQ(result.sentCount, 1);
    EXPECT_EQ(host.records.GetRecord(0).sent, 1);
    EXPECT_EQ(host.records.GetRecord(0).active, 0);
    EXPECT_EQ(host.records.GetRecord(1).active, 1);
}

// Every attempt is announced before it starts and a failed one reported; a host that cannot
// record an attempt stops the run before that mail goes out.
TEST_F(SendWorkerTest, HostRefusingAnAttemptStopsTheRunBeforeTheMail)
{
    // Ann takes two attempts, a failure and a delivery, so the third BeginAttempt is Bob's and is
    // refused. His script entry is never used.
    delivery.script = {false, true, true};
    host.refuseBeginAt = 3;
    const SendRunResult result = Run(2, {{"Ann;a@x", 1, 0}, {"Bob;b@x", 1, 0}});
    EXPECT_EQ(delivery.mails.size(), 2u);
    EXPECT_EQ(host.begun, 3);
    // Only Ann's first attempt counts here; the refused one never started and is not reported as
    // failed.
    EXPECT_EQ(host.failedAttempts, 1);
    EXPECT_EQ(result.end, SendRunEnd::Stopped);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"Error while sending the message.."}));
    EXPECT_EQ(host.records.GetRecord(0).sent, 1);
    EXPECT_EQ(host.records.GetRecord(1).active, 1);
    EXPECT_EQ(host.records.GetRecord(1).sent, 0);
}

TEST_F(SendWorkerTest, LockHeldElsewhereTimesOutWithNoMutexMessage)
{
    // The worker reads its time-out from this setting, in milliseconds, so the test waits 100 ms
    // and not the usual 30 seconds.
    ASSERT_TRUE(WriteInt(settings::kMailMutexTimeout, 100));
    CMailLock other;
    ASSERT_EQ(AcquireMailLock(other, 0, {}), MailLockResult::Acquired);
    const SendRunResult result = Run(3, {{"Ann;a@x", 1, 0}});
    EXPECT_EQ(result.end, SendRunEnd::LockTimedOut);
    // Not even a reset appears: without the lock the worker never touches the record list. The
    // flags are still put back as after any run.
    EXPECT_EQ(host.events, std::vector<std::string>{"message:Could not send the mail (no mutex available)."});
    EXPECT_EQ(sending.load(), 0);
    EXPECT_EQ(idle.load(), 1);
    EXPECT_EQ(host.records.GetRecord(0).active, 1);
}

TEST_F(SendWorkerTest, AbortWhileWaitingForTheLockProcessesNoRecord)
{
    CMailLock other;
    ASSERT_EQ(AcquireMailLock(other, 0, {}), MailLockResult::Acquired);
    // Clears the flag 100 ms later, by which time Run has set it to 1 and is waiting for the lock
    // held above.
    std::thread aborter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sending = 0;
    });
    const auto start = std::chrono::steady_clock::now();
    const SendRunResult result = Run(3, {{"Ann;a@x", 1, 0}});
    // Needed before the thread object goes out of scope, since destroying a joinable std::thread
    // ends the program.
    aborter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // not the 30 s time-out
    EXPECT_EQ(result.end, SendRunEnd::Aborted);
    EXPECT_TRUE(delivery.mails.empty());
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"Send aborted at user request", "Message Sent!"}));
}

}  // namespace

TEST_F(SendWorkerTest, PermanentRefusalFailsAtOnceWhileTemporaryOnesAreRetried)
{
    sleepTime = 20;
    delivery.script = {false, false, false, false, false};
    // One code per attempt: a@x gets 550 and is given up at once, b@x gets 451, no reply code and
    // 451 and uses all three attempts, and c@x gets 554 and is given up. The five entries are then
    // used up.
    delivery.codes = {550, 451, 0, 451, 554};
    Run(3, {{"A;a@x", 1, 0}, {"B;b@x", 1, 0}, {"C;c@x", 1, 0}});
    EXPECT_EQ(host.events, (std::vector<std::string>{
                               Status("a@x", 0, 0, 0), Status("a@x", 0, 1, 1), "ask:a@x", "mark:deactivate=1",
                               Status("b@x", 0, 1, 0), Status("b@x", 0, 1, 1), Status("b@x", 0, 1, 2),
                               Status("b@x", 0, 1, 3), Status("b@x", 0, 2, 3), "ask:b@x", "mark:deactivate=1",
                               Status("c@x", 0, 2, 0), Status("c@x", 0, 3, 1), "ask:c@x", "mark:deactivate=1", "reset",
                               "message:Message sent, but not to all selected destinations."}));
    ASSERT_EQ(host.outcomes.size(), 3u);
    const int attempts[] = {1, 3, 1};
    // The outcome carries the code of the last attempt, not of the first.
    const int codes[] = {550, 451, 554};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.outcomes[i].kind, RecordOutcome::Kind::Failed);
        EXPECT_EQ(host.outcomes[i].attempts, attempts[i]);
        EXPECT_EQ(host.outcomes[i].replyCode, codes[i]);
        EXPECT_EQ(host.outcomes[i].lastReply, "scripted failure");
    }
}

TEST_F(SendWorkerTest, OutcomesSayHowEachRecordEnded)
{
    delivery.script = {false, true, false};
    delivery.codes = {421, 250, 0};
    delivery.onAttempt = [this] {
        // The counter moves only after the hook, so 2 means the third attempt overall, which is
        // the first one for b@x.
        if (delivery.attempt == 2)
            sending = 0;
    };
    Run(3, {{"A;a@x", 1, 0}, {"B;b@x", 1, 0}});
    ASSERT_EQ(host.outcomes.size(), 2u);
    EXPECT_EQ(host.outcomes[0].kind, RecordOutcome::Kind::Sent);
    EXPECT_EQ(host.outcomes[0].address, "a@x");
    EXPECT_EQ(host.outcomes[0].attempts, 2);
    EXPECT_EQ(host.outcomes[0].replyCode, 250);
    // A delivered record reports no error text, even though its first attempt failed with one.
    EXPECT_EQ(host.outcomes[0].lastReply, "");
    EXPECT_EQ(host.outcomes[1].kind, RecordOutcome::Kind::Aborted);
    // The interrupted attempt is counted, but the outcome is Aborted and not Failed, and the
    // record stays active for another run.
    EXPECT_EQ(host.outcomes[1].attempts, 1);
    EXPECT_EQ(host.records.GetRecord(1).active, 1);
}

TEST_F(SendWorkerTest, PaceSpacesTheRecordsAndAbortCutsItShort)
{
    pauseBetweenMails = 60;
    Run(1, {{"A;a@x", 1, 0}, {"B;b@x", 1, 0}});
    ASSERT_EQ(delivery.times.size(), 2u);
    EXPECT_GE(delivery.times[1] - delivery.times[0], std::chrono::milliseconds(60));

    pauseBetweenMails = 0;
    // The gap is the hour divided by the rate: 3600000 ms / 36000 = 100 ms from one mail to the
    // next.
    mailsPerHour = 36000;  // one mail per 100 ms
    // Run does not clear the recorded times, and the indexes below count from this run's first
    // mail.
    delivery.times.clear();
    Run(1, {{"A;a@x", 1, 0}, {"B;b@x", 1, 0}, {"C;c@x", 1, 0}});
    ASSERT_EQ(delivery.times.size(), 3u);
    EXPECT_GE(delivery.times[1] - delivery.times[0], std::chrono::milliseconds(100));
    EXPECT_GE(delivery.times[2] - delivery.times[1], std::chrono::milliseconds(100));

    // An hour's pause ends as soon as the run is aborted; the waiting record keeps its marks.
    pauseBetweenMails = 3600000;
    delivery.times.clear();
    // The first mail goes out without a pause, so after 200 ms the worker is waiting ahead of the
    // second.
    std::thread aborter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sending = 0;
    });
    const auto start = std::chrono::steady_clock::now();
    const SendRunResult result = Run(1, {{"A;a@x", 1, 0}, {"B;b@x", 1, 0}});
    aborter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result.end, SendRunEnd::Aborted);
    // One mail shows that the abort ended the pause without letting the waiting record through.
    EXPECT_EQ(delivery.times.size(), 1u);
    EXPECT_EQ(host.records.GetRecord(1).active, 1);
    EXPECT_EQ(host.records.GetRecord(1).sent, 0);
}
