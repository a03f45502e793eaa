#pragma once

#include <memory>
#include <string>

#include "run/sendjob.h"

enum class SendRunEnd {
    Finished,     // no further active record
    Stopped,      // the user chose stop after a failed record, or the host stopped the run
    Aborted,      // *pSending was found 0
    LockTimedOut, // the mail lock was not obtained in time (10005 shown)
    LockError,    // the lock file cannot be opened (10005 shown, the reason through ShowAttemptError)
};

struct SendRunResult {
    SendRunEnd end = SendRunEnd::Finished;
    int sentCount = 0;
    int failedCount = 0;
    std::string finalMessage;  // empty when the lock was not obtained
};

// The mailing run, on whatever thread calls it; takes the job over and frees it.
//
// Takes the mail lock ("MailMutex"/"Timeout" milliseconds, written back), then for each record
// that pHost->GetNextActiveRecord gives: prepares the mail (CMailPreparer), shows
// "Sending to ..." statuses, makes up to nRetryCount attempts with a pause of nSleepTime units
// after each failed one, marks a delivered record sent and deactivated, asks the host after a
// record that failed every attempt (continue: deactivated; stop: the run ends, record untouched).
// A permanent refusal (the delivery's LastReplyCode is 5xx) fails the record after that
// attempt, without a pause. Between records it keeps nPauseBetweenMails and nMailsPerHour.
// pDelivery->Pause is called before each pause after a failed attempt and before a pace of a
// second or more, pDelivery->Finish once when the run ends, so no session is left open idle.
// Each record taken is reported once through pHost->ReportRecordOutcome.
// Each attempt is announced to the host (BeginAttempt, through pDelivery->beforeData, right
// before the mail may go out) and a failed one reported (AttemptFailed);
// when the host refuses either, the run ends as after stop. An attempt cut short by an abort
// leaves its record as it was (active, not sent) unless the server had accepted the mail.
// At the end: resets the cursor, shows "Send aborted at user request" when *pSending is 0, sets
// *pSending to 0 and *pIdle to 1, releases the lock and shows the final message.
// When the lock cannot be had: "Could not send the mail (no mutex available).", flags to idle,
// nothing else. An abort while waiting for the lock ends the wait at once and the run as an
// aborted one without records.
// With nConnections K above 1 (see SendJob), K sessions deliver at once, each with its own
// delivery, taking records in order from the host's cursor: every host call is still made one
// at a time, with the run cursor put on the record it concerns (SetRunCursor) and back after.
// A record is taken once; the prompt after a failure holds the other sessions' calls until it
// is answered; after stop no record is taken and those in flight end and are marked (one that
// fails then stays as it was, without a prompt); an abort ends every session.
// A job without host, delivery or flags does nothing and returns Finished with no message.
SendRunResult SendWorker(std::unique_ptr<SendJob> job);
