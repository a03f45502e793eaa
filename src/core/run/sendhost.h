#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "records/recordlist.h"
#include "transport/transporthost.h"

enum class FailureAnswer { Continue, Stop };

// How the run ended for one record it took.
struct RecordOutcome {
    enum class Kind {
        Sent,     // delivered; marked sent and deactivated
        Failed,   // every attempt failed, or the server refused it for good (5xx)
        Aborted,  // the run was aborted with attempts left; the record keeps its marks
    };
    Kind kind = Kind::Sent;
    std::string address;
    int attempts = 0;       // attempts made
    int replyCode = 0;      // the server's last reply code, 0 when none came
    std::string lastReply;  // the last attempt's failure in one line; empty after a delivery
};

// What the send loop needs from its front end. The loop calls these on its own thread, one at a
// time, and waits for each to return; it assumes nothing about which thread carries them out,
// so a GUI may forward each call to its UI thread and block until it is done. The attachment
// notice is CTransportHost::ShowTransportNotice.
class CSendHost : public CTransportHost {
public:
    // Shows a status text (the status bar's first pane).
    virtual void ShowSendStatus(const std::string& text) = 0;

    // The record list's run cursor. With `reset`: back before the first record, returns nothing.
    // Otherwise: moves to the next record that is active and has non-empty text and returns a copy
    // of its text, or returns nothing (the cursor then goes back before the first record).
    virtual std::optional<std::string> GetNextActiveRecord(bool reset) = 0;

    // At the run cursor: RecordMark::Sent sets `sent` (value non-zero) or clears it;
    // RecordMark::Active with a non-zero value deactivates the record.
    virtual void MarkCurrentRecord(RecordMark mark, int value) = 0;

    // The Send Exception prompt after a record failed all its attempts: go on, or stop the run.
    // `address` is the record's address as used for the attempts.
    virtual FailureAnswer AskAfterFailure(const std::string& address) = 0;

    // A message box with an OK button; returns once the user has seen it.
    virtual void ShowMessage(const std::string& text) = 0;

    // Why one attempt failed, in one line (the GUI may ignore it; the command line prints it).
    virtual void ShowAttemptError(const std::string& /*reason*/) {}

    // Once per record the run took, while the run cursor is still on it: before its marks are
    // set and before the Send Exception prompt. For run logs and reports.
    virtual void ReportRecordOutcome(const RecordOutcome& /*outcome*/) {}
    // An attempt to deliver the record at the cursor is about to start (a host that keeps the
    // marks durable records it, so a run that dies with the mail in flight leaves the record
    // known as uncertain). False stops the run before anything is sent; the host has said why.
    [[nodiscard]] virtual bool BeginAttempt() { return true; }
    // The attempt begun last ended without delivering (it was not cut short by an abort).
    // False stops the run as for BeginAttempt.
    [[nodiscard]] virtual bool AttemptFailed() { return true; }

    // For a run over several sessions at once, where records taken one after another are still
    // in flight: the run cursor's position (CRecordList::Cursor()), or nothing when this host
    // cannot put the cursor back (the run then uses one session).
    [[nodiscard]] virtual std::optional<std::ptrdiff_t> RunCursor() { return std::nullopt; }
    // Puts the run cursor back on a position RunCursor gave; the calls about "the record at the
    // cursor" (marks, attempts, outcomes) then concern that record. Such calls for different
    // records interleave: an attempt begun for one record may still be open when another's
    // begins, and AttemptFailed concerns the record at the cursor.
    virtual void SetRunCursor(std::ptrdiff_t /*cursor*/) {}
};
