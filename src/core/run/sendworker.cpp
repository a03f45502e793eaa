#include "run/sendworker.h"

#include <thread>

#include "run/maildelivery.h"
#include "run/maillock.h"
#include "run/mailpreparer.h"
#include "run/sendhost.h"
#include "run/sendtexts.h"
#include "settings/settingsaccess.h"

namespace {

// An abort cuts the pause short; the loop then ends exactly as after a full pause.
void Pause(const SendJob& job)
{
    const auto until = std::chrono::steady_clock::now() + job.nSleepTime * job.pauseUnit;
    while (job.pSending->load() == 1) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(50), until - now));
    }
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
    std::string finalMessage = kMessageSent;

    const int lockTimeout = ReadIntWriteBack(settings::kMailMutexTimeout);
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
    while (sending.load() == 1) {
        const std::optional<std::string> record = host.GetNextActiveRecord(false);
        if (!record)
            break;
        preparer.Prepare(*record, mail);

        int attempt = 0;
        host.ShowSendStatus(FormatSendStatus(mail.address, sentCount, failedCount, attempt));
        bool delivered = false;
        // nRetryCount counts attempts, and the pause follows every failed one, the last included.
        while (attempt < job->nRetryCount && sending.load() == 1) {
            std::string reason;
            if (job->pDelivery->Deliver(mail, &host, &reason)) {
                delivered = true;
                break;
            }
            host.ShowAttemptError(reason);
            Pause(*job);
            ++attempt;
            host.ShowSendStatus(FormatSendStatus(mail.address, sentCount, failedCount, attempt));
        }

        if (delivered) {
            ++sentCount;
            host.ShowSendStatus(FormatSendStatus(mail.address, sentCount, failedCount, attempt));
            host.MarkCurrentRecord(RecordMark::Sent, 1);
            host.MarkCurrentRecord(RecordMark::Active, 1);
        } else if (attempt >= job->nRetryCount) {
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
        }
        // Otherwise the run was aborted with attempts left: the record stays as it was.
    }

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
