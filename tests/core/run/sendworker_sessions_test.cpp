#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run/maildelivery.h"
#include "run/sendhost.h"
#include "run/sendtexts.h"
#include "run/sendworker.h"
#include "testenvironment.h"

// A run over several sessions at once, against a host over a real record list that checks it is
// never entered by two sessions at a time and that every call about a record finds the cursor on it.
namespace {

// The containers here have no lock of their own. The host relies on the worker to admit one
// session at a time, and a breach shows up in overlapped.
class CCursorHost : public CSendHost {
public:
    void ShowSendStatus(const std::string&) override { Enter(); }
    std::optional<std::string> GetNextActiveRecord(bool reset) override
    {
        const Inside inside(*this);
        std::optional<std::string> text = records.GetNextActiveRecord(reset);
        // The list has already moved its cursor onto the record it returns, so the cursor names
        // the record taken. A call that finds nothing is not counted.
        if (text)
            ++taken[static_cast<std::size_t>(records.Cursor())];
        return text;
    }
    void MarkCurrentRecord(RecordMark mark, int value) override
    {
        const Inside inside(*this);
        if (records.Cursor() < 0)
            wrongCursor = true;
        // Marking a record sent closes its open attempt, and erase returns 1 only if there was
        // one. The deactivate mark skips this check, since a failed record's attempt was closed by
        // AttemptFailed.
        if (mark == RecordMark::Sent && value != 0 && open.erase(records.Cursor()) != 1)
            wrongCursor = true;
        records.MarkCurrentRecord(mark, value);
    }
    FailureAnswer AskAfterFailure(const std::string& address) override
    {
        const Inside inside(*this);
        asked.push_back(address);
        return stopAtFailure ? FailureAnswer::Stop : FailureAnswer::Continue;
    }
    void ShowMessage(const std::string& text) override
    {
        const Inside inside(*this);
        messages.push_back(text);
    }
    void ShowTransportNotice(const std::string&) override { Enter(); }
    void ReportRecordOutcome(const RecordOutcome& outcome) override
    {
        const Inside inside(*this);
        outcomes[records.Cursor()] = outcome;
    }
    // A journal's bookkeeping: attempts are open per record until they fail or the record is marked.
    bool BeginAttempt() override
    {
        const Inside inside(*this);
        // A second attempt on a record whose first is still open means that the cursor stood on
        // the wrong record.
        if (!open.insert(records.Cursor()).second)
            wrongCursor = true;
        return true;
    }
    bool AttemptFailed() override
    {
        const Inside inside(*this);
        if (open.erase(records.Cursor()) != 1)
            wrongCursor = true;
        return true;
    }
    std::optional<std::ptrdiff_t> RunCursor() override
    {
        // An empty result tells the worker that the position cannot be restored later, so sessions
        // could not take turns on this host.
        if (!canGoBack)
            return std::nullopt;
        const Inside inside(*this);
        return records.Cursor();
    }
    void SetRunCursor(std::ptrdiff_t cursor) override
    {
        const Inside inside(*this);
        records.SetCursor(cursor);
    }

    CRecordList records;
    std::map<std::size_t, int> taken;  // how often each record was taken
    std::map<std::ptrdiff_t, RecordOutcome> outcomes;
    // Cursor positions of records with an attempt begun but neither failed nor marked sent.
    std::set<std::ptrdiff_t> open;
    std::vector<std::string> asked;
    std::vector<std::string> messages;
    bool stopAtFailure = false;
    bool canGoBack = true;
    // Atomic because it is written precisely when two threads are in the host together.
    std::atomic<bool> overlapped{false};
    bool wrongCursor = false;

private:
    std::atomic<int> m_inside{0};
    // Counts the calls in progress for as long as it lives. A previous count other than zero means
    // another call is still inside, so a host method must not call another one that also creates
    // an Inside.
    struct Inside {
        explicit Inside(CCursorHost& host) : m_host(host)
        {
            if (m_host.m_inside.fetch_add(1) != 0)
                m_host.overlapped = true;
        }
        ~Inside() { m_host.m_inside.fetch_sub(1); }
        CCursorHost& m_host;
    };
    // Gives calls that do no other work a place in the overlap check.
    void Enter() { const Inside inside(*this); }
};

// What every session's delivery shares: who was mailed, and how many mails were in flight at once.
struct Mailbox {
    std::mutex mutex;
    std::multiset<std::string> delivered;
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    std::atomic<int> sessions{0};
    std::atomic<int> finished{0};
    std::set<std::string> failing;     // addresses every attempt to which fails
    std::atomic<int>* abortAfter = nullptr;  // counts down delivered mails; at 0 sets *pSending to 0
    std::atomic<int>* pSending = nullptr;
    bool sendsAhead = false;
    // Each attempt's address and the address of the mail announced as next ("" for none).
    std::vector<std::pair<std::string, std::string>> attempts;
};

// A session to a slow server: each mail takes a few milliseconds, so sessions overlap.
class CSlowDelivery : public CMailDelivery {
public:
    explicit CSlowDelivery(Mailbox& box) : m_box(box) { ++m_box.sessions; }
    bool Deliver(const PreparedMail& mail, CTransportHost*, std::string* error) override
    {
        if (beforeData && !beforeData())
            return false;
        const int now = ++m_box.inFlight;
        int most = m_box.mostInFlight.load();
        while (now > most && !m_box.mostInFlight.compare_exchange_weak(most, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        --m_box.inFlight;
        const std::lock_guard<std::mutex> lock(m_box.mutex);
        m_box.attempts.emplace_back(mail.address, nextMail ? nextMail->address : "");
        if (m_box.failing.count(mail.address) > 0) {
            *error = "refused";
            return false;
        }
        m_box.delivered.insert(mail.address);
        if (m_box.abortAfter && --*m_box.abortAfter == 0)
            m_box.pSending->store(0);
        return true;
    }
    void Finish() override { ++m_box.finished; }
    bool SendsAhead() const override { return m_box.sendsAhead; }

private:
    Mailbox& m_box;
};

class SendSessionsTest : public ::testing::Test {
protected:
    // Runs a whole job on the calling thread and returns when it has ended. Assign replaces the
    // records, but the host's logs and the mailbox counters carry over from one Run to the next
    // within a test.
    SendRunResult Run(int connections, int count)
    {
        std::vector<CRecord> records;
        for (int i = 0; i < count; ++i)
            records.push_back(CRecord{Address(i), 1, 0});
        host.records.Assign(records);
        auto job = std::make_unique<SendJob>();
        job->pHost = &host;
        job->pDelivery = &first;
        job->nConnections = connections;
        // Supplies the sessions beyond the first, which uses the fixture's own delivery; four
        // sessions therefore mean three calls.
        job->makeDelivery = [this] { return std::make_unique<CSlowDelivery>(box); };
        job->nRetryCount = 2;
        job->nSleepTime = 0;
        job->pauseUnit = std::chrono::milliseconds(1);
        job->nMailsPerHour = mailsPerHour;
        job->strSubject = "Hello";
        job->strBody = "Body";
        job->pSending = &sending;
        job->pIdle = &idle;
        box.pSending = &sending;
        sending = 1;
        idle = 0;
        return SendWorker(std::move(job));
    }
    static std::string Address(int i) { return "r" + std::to_string(i) + "@example.com"; }
    int SentCount() const
    {
        int n = 0;
        // Counts a record only if it carries both marks of a delivery, sent and no longer active.
        for (const CRecord& record : host.records.Records())
            n += record.sent != 0 && record.active == 0 ? 1 : 0;
        return n;
    }
    void ExpectHostUsedSoundly() const
    {
        EXPECT_FALSE(host.overlapped) << "two sessions were in the host at once";
        EXPECT_FALSE(host.wrongCursor) << "a call about a record found the cursor elsewhere";
        for (const auto& entry : host.taken)
            EXPECT_EQ(entry.second, 1) << "record " << entry.first << " taken more than once";
    }

    CRunTestFolder folder;
    CCursorHost host;
    Mailbox box;
    // Declared after box because its constructor already counts itself there, so sessions starts
    // at 1.
    CSlowDelivery first{box};
    std::atomic<int> sending{0};
    std::atomic<int> idle{1};
    int mailsPerHour = 0;
};

TEST_F(SendSessionsTest, FourSessionsMailEveryRecordOnceAndMarkIt)
{
    const SendRunResult result = Run(4, 24);
    EXPECT_EQ(result.end, SendRunEnd::Finished);
    EXPECT_EQ(result.sentCount, 24);
    EXPECT_EQ(box.sessions.load(), 4);
    EXPECT_EQ(box.finished.load(), 4) << "every session is closed at the end";
    // All four sessions must have been inside their 15 ms wait at the same moment, which proves
    // that mails were sent in parallel.
    EXPECT_EQ(box.mostInFlight.load(), 4);
    EXPECT_EQ(box.delivered.size(), 24u);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(box.delivered.count(Address(i)), 1u) << Address(i);
    EXPECT_EQ(SentCount(), 24);
    EXPECT_TRUE(host.open.empty()) << "a delivered record's attempt is closed by its mark";
    EXPECT_EQ(host.records.Cursor(), CRecordList::kBeforeFirst);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], kMessageSent);
    ExpectHostUsedSoundly();
}

TEST_F(SendSessionsTest, AFailedRecordIsAskedAboutOnceWhileTheOthersGoOn)
{
    box.failing = {Address(5)};
    const SendRunResult result = Run(4, 12);
    EXPECT_EQ(result.sentCount, 11);
    EXPECT_EQ(result.failedCount, 1);
    // Two attempts fail for this record, but the question comes once, after the last of them.
    EXPECT_EQ(host.asked, std::vector<std::string>{Address(5)});
    const CRecord& failed = host.records.GetRecord(5);
    EXPECT_EQ(failed.sent, 0);
    EXPECT_EQ(failed.active, 0) << "continue deactivates the failed record";
    EXPECT_EQ(SentCount(), 11);
    EXPECT_EQ(host.outcomes.at(5).kind, RecordOutcome::Kind::Failed);
    EXPECT_EQ(host.outcomes.at(5).attempts, 2);
    // The neighbouring record's outcome must be filed under its own index, although both were
    // probably in flight together.
    EXPECT_EQ(host.outcomes.at(4).kind, RecordOutcome::Kind::Sent);
    EXPECT_EQ(host.messages.back(), kMessageSentNotToAll);
    ExpectHostUsedSoundly();
}

TEST_F(SendSessionsTest, StopAfterAFailureTakesNoFurtherRecordAndMarksThoseInFlight)
{
    box.failing = {Address(2)};
    host.stopAtFailure = true;
    const SendRunResult result = Run(4, 40);
    EXPECT_EQ(result.end, SendRunEnd::Stopped);
    EXPECT_EQ(host.messages.back(), kErrorWhileSending);
    EXPECT_EQ(host.records.GetRecord(2).active, 1) << "stop leaves the failed record as it was";
    // Only records taken before the stop were mailed, and each of them is marked.
    EXPECT_LT(host.taken.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        const bool mailed = box.delivered.count(Address(i)) > 0;
        const CRecord& record = host.records.GetRecord(static_cast<std::size_t>(i));
        EXPECT_EQ(record.sent != 0, mailed) << Address(i);
        // Record 2 is left out because its active mark was checked above.
        if (!mailed && i != 2) {
            EXPECT_EQ(record.active, 1) << Address(i);
        }
    }
    ExpectHostUsedSoundly();
}

TEST_F(SendSessionsTest, AnAbortEndsEverySessionAndLeavesTheRestActive)
{
    std::atomic<int> left{6};
    box.abortAfter = &left;
    const SendRunResult result = Run(4, 40);
    EXPECT_EQ(result.end, SendRunEnd::Aborted);
    EXPECT_EQ(box.finished.load(), 4);
    // Mails in flight when the abort came may still have arrived; each arrival is marked.
    EXPECT_GE(box.delivered.size(), 6u);
    EXPECT_LE(box.delivered.size(), 9u);
    EXPECT_EQ(static_cast<std::size_t>(SentCount()), box.delivered.size());
    EXPECT_EQ(host.messages.front(), kSendAborted);
    ExpectHostUsedSoundly();
}

// A pace, or a host that cannot put the cursor back, keeps the run to one session.
TEST_F(SendSessionsTest, OneSessionWhenThePaceOrTheHostAsks)
{
    // An hour has 3600000 ms, so this pace allows one mail per millisecond: it hardly slows the
    // run, yet it is still a pace.
    mailsPerHour = 3600000;
    Run(4, 6);
    EXPECT_EQ(box.mostInFlight.load(), 1);
    EXPECT_EQ(box.sessions.load(), 1);
    EXPECT_EQ(SentCount(), 6);

    CCursorHost& other = host;
    other.canGoBack = false;
    other.taken.clear();
    // The maximum starts afresh so that the second run is measured by itself. The pace is dropped
    // too, which leaves the host as the only reason for a single session.
    box.mostInFlight = 0;
    mailsPerHour = 0;
    Run(4, 6);
    EXPECT_EQ(box.mostInFlight.load(), 1);
    // Still 1 over both runs, because the fixture's delivery served each of them and no other was
    // made.
    EXPECT_EQ(box.sessions.load(), 1);
    EXPECT_EQ(SentCount(), 6);
}

// A delivery that sends part of the next mail early is told, at every attempt, which mail comes
// next: the record after it, also while a failed one is retried; none after the last. Marks
// still land on the record they concern, though the cursor is one ahead.
TEST_F(SendSessionsTest, OneSessionSendingAheadIsToldEachNextMail)
{
    box.sendsAhead = true;
    box.failing = {Address(3)};
    const SendRunResult result = Run(1, 6);
    EXPECT_EQ(result.sentCount, 5);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {Address(0), Address(1)}, {Address(1), Address(2)}, {Address(2), Address(3)}, {Address(3), Address(4)},
        {Address(3), Address(4)}, {Address(4), Address(5)}, {Address(5), ""}};
    EXPECT_EQ(box.attempts, expected);
    EXPECT_EQ(SentCount(), 5);
    EXPECT_EQ(host.records.GetRecord(3).active, 0);
    EXPECT_EQ(host.outcomes.at(3).kind, RecordOutcome::Kind::Failed);
    EXPECT_TRUE(host.open.empty());
    ExpectHostUsedSoundly();
}

// Stop at the prompt: the record taken ahead of the failed one is left exactly as it was.
TEST_F(SendSessionsTest, StopLeavesTheRecordTakenAheadUntouched)
{
    box.sendsAhead = true;
    box.failing = {Address(2)};
    host.stopAtFailure = true;
    const SendRunResult result = Run(1, 6);
    EXPECT_EQ(result.end, SendRunEnd::Stopped);
    EXPECT_EQ(result.sentCount, 2);
    EXPECT_EQ(host.taken.count(3), 1u) << "the record after the failed one was taken ahead";
    const CRecord& ahead = host.records.GetRecord(3);
    EXPECT_EQ(ahead.active, 1);
    EXPECT_EQ(ahead.sent, 0);
    EXPECT_EQ(host.outcomes.count(3), 0u);
    EXPECT_EQ(box.delivered.count(Address(3)), 0u);
    EXPECT_TRUE(host.open.empty());
    EXPECT_EQ(host.messages.back(), kErrorWhileSending);
    ExpectHostUsedSoundly();
}

}  // namespace
