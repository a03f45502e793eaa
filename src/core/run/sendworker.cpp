#include "run/sendworker.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "run/maildelivery.h"
#include "run/maillock.h"
#include "run/mailpreparer.h"
#include "run/sendhost.h"
#include "run/sendtexts.h"
#include "settings/settingsaccess.h"

namespace {

// An abort cuts a pause short; the loop then ends exactly as after a full pause.
void PauseUntil(const SendJob& job, std::chrono::steady_clock::time_point until)
{
    while (job.pSending->load() == 1) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(50), until - now));
    }
}

// A pace this short keeps a reused session open: servers wait minutes for the next command.
constexpr std::chrono::seconds kSessionSurvivesPace{1};

// Sessions beyond this are refused by servers long before; it bounds threads and sockets.
constexpr int kMostConnections = 100;

// RFC 5321 4.2.1: a 5yz reply is a permanent negative completion; repeating the same
// transaction cannot succeed.
bool IsPermanentRefusal(int replyCode)
{
    return replyCode >= 500 && replyCode <= 599;
}

using Clock = std::chrono::steady_clock;

// "Pause Between Mails" or "Mails Per Hour" spaces the mails out: the run keeps to one session
// and sends nothing ahead, and only then does it read the clock between mails.
bool HasPace(const SendJob& job)
{
    return job.nPauseBetweenMails > 0 || job.nMailsPerHour > 0;
}

// What the sessions of one run share. Every host call goes through `mutex`, so the host sees
// one call at a time whichever session makes it.
struct RunShared {
    RunShared(SendJob& runJob, CSendHost& runHost, CMailPreparer& runPreparer)
        : job(runJob), host(runHost), preparer(runPreparer)
    {
    }

    SendJob& job;
    CSendHost& host;
    CMailPreparer& preparer;
    std::atomic<int>& Sending() const { return *job.pSending; }
    // Several sessions at once.
    bool parallel = false;
    // One session whose delivery sends part of the next mail with the current one: each
    // record is taken one ahead of its delivery.
    bool ahead = false;
    // The run cursor is put on a record before each call about it and back on the newest
    // record taken afterwards.
    bool MovesCursor() const { return parallel || ahead; }

    std::mutex mutex;
    std::ptrdiff_t front = CRecordList::kBeforeFirst;  // the cursor after the newest record taken
    bool exhausted = false;                            // no record left to take
    bool stopped = false;
    int sentCount = 0;
    int failedCount = 0;
    std::string finalMessage = kMessageSent;
    // The pace, kept by a run of one session only.
    std::optional<Clock::time_point> lastStart;
    std::optional<Clock::time_point> lastEnd;
};

// Attachment notices from a session reach the host one at a time, like every other call.
class CSerialTransportHost : public CTransportHost {
public:
    explicit CSerialTransportHost(RunShared& shared) : m_shared(shared) {}
    void ShowTransportNotice(const std::string& text) override
    {
        const std::lock_guard<std::mutex> lock(m_shared.mutex);
        m_shared.host.ShowTransportNotice(text);
    }

private:
    RunShared& m_shared;
};

// One session's loop: takes the next record from the shared cursor, delivers it with its own
// delivery, and marks it, until no record is left or the run ends.
class CSessionLoop {
public:
    CSessionLoop(RunShared& shared, CMailDelivery& delivery) : m_shared(shared), m_delivery(delivery), m_notices(shared)
    {
    }
    void Run();

private:
    RunShared& m_shared;
    CMailDelivery& m_delivery;
    CSerialTransportHost m_notices;
    PreparedMail m_mail;
    std::ptrdiff_t m_cursor = CRecordList::kBeforeFirst;  // where the record in hand is
    // The record taken after it (RunShared::ahead); dropped untouched when the run ends first.
    PreparedMail m_next;
    std::ptrdiff_t m_nextCursor = CRecordList::kBeforeFirst;
    bool m_hasNext = false;
    bool m_refused = false;  // the host refused the attempt begun last

    // How the attempts at the record in hand ended.
    struct Attempts {
        enum class End {
            Delivered,
            HostStopped,  // the host refused to record an attempt or its failure
            Failed,       // every attempt failed, or the server refused the mail for good
            Aborted,      // the run was aborted with attempts left
        };
        End end = End::Aborted;
        int counted = 0;  // attempts counted against "Retry Count"
        int made = 0;     // attempts made; one cut short by an abort counts here only
        int replyCode = 0;
        std::string lastReply;
    };

    bool TakeRecord();
    // Moves the shared cursor on and prepares the record there; the caller holds the mutex.
    bool TakeFromHost(PreparedMail& mail, std::ptrdiff_t& cursor);
    void KeepPace();
    void DeliverRecord();
    Attempts MakeAttempts();
    // The record's outcome, status, marks and, after a failure, the prompt.
    void Settle(const Attempts& attempts);
    void Status(int attempt) const
    {
        m_shared.host.ShowSendStatus(
            FormatSendStatus(m_mail.address, m_shared.sentCount, m_shared.failedCount, attempt));
    }
    // Runs `call` with the host's cursor on the record in hand; the caller holds the mutex.
    template <class Call>
    decltype(auto) AtRecord(Call call)
    {
        struct Back {
            RunShared& shared;
            ~Back()
            {
                if (shared.MovesCursor())
                    shared.host.SetRunCursor(shared.front);
            }
        };
        if (m_shared.MovesCursor())
            m_shared.host.SetRunCursor(m_cursor);
        const Back back{m_shared};
        return call();
    }
    void Pause()
    {
        m_delivery.Pause();
        PauseUntil(m_shared.job, Clock::now() + m_shared.job.nSleepTime * m_shared.job.pauseUnit);
    }
};

bool CSessionLoop::TakeRecord()
{
    const std::lock_guard<std::mutex> lock(m_shared.mutex);
    if (m_shared.stopped || m_shared.Sending().load() != 1)
        return false;
    if (m_hasNext) {
        std::swap(m_mail, m_next);
        m_cursor = m_nextCursor;
        m_hasNext = false;
    } else if (!TakeFromHost(m_mail, m_cursor)) {
        return false;
    }
    if (m_shared.ahead)
        m_hasNext = TakeFromHost(m_next, m_nextCursor);
    m_delivery.nextMail = m_hasNext ? &m_next : nullptr;
    Status(0);
    return true;
}

bool CSessionLoop::TakeFromHost(PreparedMail& mail, std::ptrdiff_t& cursor)
{
    if (m_shared.exhausted)
        return false;
    const std::optional<std::string> record = m_shared.host.GetNextActiveRecord(false);
    if (m_shared.MovesCursor())
        m_shared.front = m_shared.host.RunCursor().value_or(CRecordList::kBeforeFirst);
    if (!record) {
        // The cursor went back before the first record: asking again would start over.
        m_shared.exhausted = true;
        return false;
    }
    cursor = m_shared.front;
    m_shared.preparer.Prepare(*record, mail);
    return true;
}

// The pace between records: a fixed pause, and a spacing that keeps to the hourly cap.
void CSessionLoop::KeepPace()
{
    const SendJob& job = m_shared.job;
    if (!m_shared.lastStart)
        return;
    Clock::time_point until = *m_shared.lastEnd + std::chrono::milliseconds(std::max(0, job.nPauseBetweenMails));
    if (job.nMailsPerHour > 0)
        until = std::max(until, *m_shared.lastStart + std::chrono::milliseconds(3600000 / job.nMailsPerHour));
    if (until - Clock::now() >= kSessionSurvivesPace)
        m_delivery.Pause();
    PauseUntil(job, until);
}

void CSessionLoop::Run()
{
    // The attempt is announced once the mail may reach the server (before DATA), so an attempt
    // that never got that far leaves nothing uncertain.
    m_delivery.beforeData = [this] {
        const std::lock_guard<std::mutex> lock(m_shared.mutex);
        m_refused = !AtRecord([this] { return m_shared.host.BeginAttempt(); });
        return !m_refused;
    };
    while (TakeRecord())
        DeliverRecord();
    m_delivery.nextMail = nullptr;
    m_delivery.Finish();
    m_delivery.beforeData = nullptr;
}

void CSessionLoop::DeliverRecord()
{
    const SendJob& job = m_shared.job;
    if (HasPace(job)) {
        KeepPace();
        if (job.nRetryCount > 0 && m_shared.Sending().load() == 1)
            m_shared.lastStart = Clock::now();
    }
    const Attempts attempts = MakeAttempts();
    if (m_shared.lastStart)
        m_shared.lastEnd = Clock::now();
    Settle(attempts);
}

CSessionLoop::Attempts CSessionLoop::MakeAttempts()
{
    const SendJob& job = m_shared.job;
    CSendHost& host = m_shared.host;
    std::atomic<int>& sending = m_shared.Sending();
    Attempts result;
    bool delivered = false;
    bool permanent = false;
    bool hostStopped = false;
    // nRetryCount counts attempts, and the pause follows every failed one, the last included,
    // unless the server refused the mail for good.
    while (result.counted < job.nRetryCount && sending.load() == 1) {
        std::string reason;
        m_refused = false;
        const bool ok = m_delivery.Deliver(m_mail, &m_notices, &reason);
        ++result.made;
        result.replyCode = m_delivery.LastReplyCode();
        if (ok) {
            delivered = true;
            break;
        }
        result.lastReply = reason;
        if (m_refused) {
            hostStopped = true;
            break;
        }
        // Cut short by the abort: not a failure of the record, which stays as it was.
        if (sending.load() != 1)
            break;
        {
            const std::lock_guard<std::mutex> lock(m_shared.mutex);
            const bool goOn = AtRecord([&host, &reason] {
                if (!host.AttemptFailed())
                    return false;
                host.ShowAttemptError(reason);
                return true;
            });
            if (!goOn) {
                hostStopped = true;
                break;
            }
        }
        if (IsPermanentRefusal(result.replyCode)) {
            permanent = true;
            ++result.counted;
            break;
        }
        Pause();
        ++result.counted;
        const std::lock_guard<std::mutex> lock(m_shared.mutex);
        Status(result.counted);
    }
    if (hostStopped)
        result.end = Attempts::End::HostStopped;
    else if (delivered)
        result.end = Attempts::End::Delivered;
    else if (permanent || result.counted >= job.nRetryCount)
        result.end = Attempts::End::Failed;
    else
        result.end = Attempts::End::Aborted;
    return result;
}

void CSessionLoop::Settle(const Attempts& attempts)
{
    const SendJob& job = m_shared.job;
    CSendHost& host = m_shared.host;
    RecordOutcome outcome;
    outcome.address = m_mail.address;
    outcome.attempts = attempts.made;
    outcome.replyCode = attempts.replyCode;
    outcome.lastReply = attempts.lastReply;

    const std::lock_guard<std::mutex> lock(m_shared.mutex);
    AtRecord([&] {
        switch (attempts.end) {
        case Attempts::End::HostStopped:
            outcome.kind = RecordOutcome::Kind::Aborted;
            host.ReportRecordOutcome(outcome);
            m_shared.finalMessage = kErrorWhileSending;
            m_shared.stopped = true;
            return;
        case Attempts::End::Delivered:
            outcome.kind = RecordOutcome::Kind::Sent;
            outcome.lastReply.clear();
            host.ReportRecordOutcome(outcome);
            ++m_shared.sentCount;
            Status(attempts.counted);
            host.MarkCurrentRecord(RecordMark::Sent, 1);
            host.MarkCurrentRecord(RecordMark::Active, 1);
            return;
        case Attempts::End::Failed:
            outcome.kind = RecordOutcome::Kind::Failed;
            if (job.nRetryCount <= 0)
                outcome.lastReply = "no attempt (Retry Count is 0)";
            host.ReportRecordOutcome(outcome);
            ++m_shared.failedCount;
            Status(attempts.counted);
            // Once the user chose to stop, a record still in flight in another session that
            // fails stays as it was, without a second prompt.
            if (m_shared.stopped)
                return;
            if (host.AskAfterFailure(m_mail.address) == FailureAnswer::Stop) {
                m_shared.finalMessage = kErrorWhileSending;
                host.GetNextActiveRecord(true);
                m_shared.front = CRecordList::kBeforeFirst;
                m_shared.stopped = true;
                return;
            }
            m_shared.finalMessage = kMessageSentNotToAll;
            host.MarkCurrentRecord(RecordMark::Active, 1);
            return;
        case Attempts::End::Aborted:
            // The run was aborted with attempts left: the record stays as it was.
            outcome.kind = RecordOutcome::Kind::Aborted;
            host.ReportRecordOutcome(outcome);
            return;
        }
    });
}

// How many sessions the run opens.
int SessionCount(const SendJob& job, CSendHost& host)
{
    if (job.nConnections <= 1 || !job.makeDelivery || HasPace(job))
        return 1;
    if (!host.RunCursor())
        return 1;
    return std::min(job.nConnections, kMostConnections);
}

}  // namespace

SendRunResult SendWorker(std::unique_ptr<SendJob> job)
{
    SendRunResult result;
    if (!job || !job->pHost || !job->pDelivery || !job->pSending || !job->pIdle)
        return result;
    CSendHost& host = *job->pHost;
    std::atomic<int>& sending = *job->pSending;

    CMailPreparer preparer(job->strSubject, std::move(job->strBody), job->strEmailField, job->strSeparator,
                           job->fieldNames, job->nCharsPerLine, job->pFiles);
    if (job->pBodyTemplate)
        preparer.UseBodyTemplate(*job->pBodyTemplate);
    preparer.SetHeaderTemplates(job->strCc, job->strBcc, job->strReplyTo);
    preparer.SetHtmlPart(job->bSendHtml);

    const int lockTimeout = ReadInt(settings::kMailMutexTimeout, WriteBack{job->bWriteBackSettings});
    CMailLock lock;
    std::string lockError;
    const MailLockResult locked =
        lock.Acquire(lockTimeout, [&sending] { return sending.load() != 1; }, job->strLockPath, &lockError);
    if (locked == MailLockResult::TimedOut || locked == MailLockResult::Error) {
        if (locked == MailLockResult::Error)
            host.ShowAttemptError(lockError);
        host.ShowMessage(kNoMutexAvailable);
        sending.store(0);
        job->pIdle->store(1);
        result.end = locked == MailLockResult::TimedOut ? SendRunEnd::LockTimedOut : SendRunEnd::LockError;
        return result;
    }

    RunShared shared(*job, host, preparer);
    const int sessions = SessionCount(*job, host);
    shared.parallel = sessions > 1;
    shared.ahead = sessions == 1 && job->pDelivery->SendsAhead() && !HasPace(*job) && host.RunCursor();
    std::vector<std::unique_ptr<CMailDelivery>> further;
    for (int i = 1; i < sessions; ++i) {
        if (std::unique_ptr<CMailDelivery> delivery = job->makeDelivery())
            further.push_back(std::move(delivery));
    }
    {
        std::vector<std::jthread> threads;
        for (const std::unique_ptr<CMailDelivery>& delivery : further)
            threads.emplace_back([&shared, &delivery] { CSessionLoop(shared, *delivery).Run(); });
        CSessionLoop(shared, *job->pDelivery).Run();
    }
    further.clear();

    host.GetNextActiveRecord(true);
    const bool aborted = sending.load() == 0;
    if (aborted)
        host.ShowMessage(kSendAborted);
    sending.store(0);
    job->pIdle->store(1);
    lock.Release();
    const std::string finalMessage = shared.finalMessage;
    const bool stopped = shared.stopped;
    result.sentCount = shared.sentCount;
    result.failedCount = shared.failedCount;
    job.reset();
    host.ShowMessage(finalMessage);

    result.end = stopped ? SendRunEnd::Stopped : aborted ? SendRunEnd::Aborted : SendRunEnd::Finished;
    result.finalMessage = finalMessage;
    return result;
}
