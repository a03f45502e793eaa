#include "run/sendworker.h"

#include <thread>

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

void Pause(const SendJob& job)
{
    PauseUntil(job, std::chrono::steady_clock::now() + job.nSleepTime * job.pauseUnit);
}

// RFC 5321 4.2.1: a 5yz reply is a permanent negative completion; repeating the same
// transaction cannot succeed.
bool IsPermanentRefusal(int replyCode)
{
    return replyCode >= 500 && replyCode <= 599;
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
    std::string finalMessage = kMessageSent;

    const int lockTimeout = job->bWriteBackSettings ? ReadIntWriteBack(settings::kMailMutexTimeout)
                                                    : ReadInt(settings::kMailMutexTimeout);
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

    int sentCount = 0;
    int failedCount = 0;
    bool stopped = false;
    PreparedMail mail;
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> lastStart;
    std::optional<Clock::time_point> lastEnd;
    // The attempt is announced once the mail may reach the server (before DATA), so an attempt
    // that never got that far leaves nothing uncertain.
    bool refused = false;
    job->pDelivery->beforeData = [&host, &refused] {
        refused = !host.BeginAttempt();
        return !refused;
    };
    while (sending.load() == 1) {
        const std::optional<std::string> record = host.GetNextActiveRecord(false);
        if (!record)
            break;
        preparer.Prepare(*record, mail);

        int attempt = 0;
        host.ShowSendStatus(FormatSendStatus(mail.address, sentCount, failedCount, attempt));
        // The pace between records: a fixed pause, and a spacing that keeps to the hourly cap.
        if (lastStart) {
            Clock::time_point until = *lastEnd + std::chrono::milliseconds(std::max(0, job->nPauseBetweenMails));
            if (job->nMailsPerHour > 0)
                until = std::max(until, *lastStart + std::chrono::milliseconds(3600000 / job->nMailsPerHour));
            PauseUntil(*job, until);
        }
        RecordOutcome outcome;
        bool delivered = false;
        bool permanent = false;
        bool hostStopped = false;
        int attemptsMade = 0;  // an attempt cut short by an abort counts, though not for the retries
        if (job->nRetryCount > 0 && sending.load() == 1)
            lastStart = Clock::now();
        // nRetryCount counts attempts, and the pause follows every failed one, the last included,
        // unless the server refused the mail for good.
        while (attempt < job->nRetryCount && sending.load() == 1) {
            std::string reason;
            refused = false;
            const bool ok = job->pDelivery->Deliver(mail, &host, &reason);
            ++attemptsMade;
            outcome.replyCode = job->pDelivery->LastReplyCode();
            if (ok) {
                delivered = true;
                break;
            }
            outcome.lastReply = reason;
            if (refused) {
                hostStopped = true;
                break;
            }
            // Cut short by the abort: not a failure of the record, which stays as it was.
            if (sending.load() != 1)
                break;
            if (!host.AttemptFailed()) {
                hostStopped = true;
                break;
            }
            host.ShowAttemptError(reason);
            if (IsPermanentRefusal(outcome.replyCode)) {
                permanent = true;
                ++attempt;
                break;
            }
            Pause(*job);
            ++attempt;
            host.ShowSendStatus(FormatSendStatus(mail.address, sentCount, failedCount, attempt));
        }
        if (lastStart)
            lastEnd = Clock::now();
        outcome.address = mail.address;
        outcome.attempts = attemptsMade;

        if (hostStopped) {
            outcome.kind = RecordOutcome::Kind::Aborted;
            host.ReportRecordOutcome(outcome);
            finalMessage = kErrorWhileSending;
            stopped = true;
            break;
        }
        if (delivered) {
            outcome.kind = RecordOutcome::Kind::Sent;
            outcome.lastReply.clear();
            host.ReportRecordOutcome(outcome);
            ++sentCount;
            host.ShowSendStatus(FormatSendStatus(mail.address, sentCount, failedCount, attempt));
            host.MarkCurrentRecord(RecordMark::Sent, 1);
            host.MarkCurrentRecord(RecordMark::Active, 1);
        } else if (permanent || attempt >= job->nRetryCount) {
            outcome.kind = RecordOutcome::Kind::Failed;
            if (job->nRetryCount <= 0)
                outcome.lastReply = "no attempt (Retry Count is 0)";
            host.ReportRecordOutcome(outcome);
            ++failedCount;
            host.ShowSendStatus(FormatSendStatus(mail.address, sentCount, failedCount, attempt));
            if (host.AskAfterFailure(mail.address) == FailureAnswer::Stop) {
                finalMessage = kErrorWhileSending;
                host.GetNextActiveRecord(true);
                stopped = true;
                break;
            }
            finalMessage = kMessageSentNotToAll;
            host.MarkCurrentRecord(RecordMark::Active, 1);
        } else {
            // The run was aborted with attempts left: the record stays as it was.
            outcome.kind = RecordOutcome::Kind::Aborted;
            host.ReportRecordOutcome(outcome);
        }
    }

    job->pDelivery->beforeData = nullptr;
    host.GetNextActiveRecord(true);
    const bool aborted = sending.load() == 0;
    if (aborted)
        host.ShowMessage(kSendAborted);
    sending.store(0);
    job->pIdle->store(1);
    lock.Release();
    job.reset();
    host.ShowMessage(finalMessage);

    result.end = stopped ? SendRunEnd::Stopped : aborted ? SendRunEnd::Aborted : SendRunEnd::Finished;
    result.sentCount = sentCount;
    result.failedCount = failedCount;
    result.finalMessage = finalMessage;
    return result;
}
