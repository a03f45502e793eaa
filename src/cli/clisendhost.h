#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "check/preflight.h"
#include "records/recordlist.h"
#include "run/markjournal.h"
#include "run/runlog.h"
#include "run/runreport.h"
#include "run/sendhost.h"

// The send loop's host for the command line: statuses and messages go to a stream (stderr), one
// per line; the records are the document's own list; the answer after a failed record is fixed
// in advance; every mark goes to the marks journal (when one is given) as soon as the record's
// outcome is known, in a single entry per record. Each attempt is journalled as begun right
// before DATA and as failed when it fails; the first journal write that fails stops the run (no mail
// goes out whose mark could not be kept) with a line that says why.
class CCliSendHost : public CSendHost {
public:
    // `records` and `journal` (may be null: marks stay in memory) must outlive the host.
    CCliSendHost(CRecordList& records, CMarkJournal* journal, FailureAnswer afterFailure, std::FILE* out);
    ~CCliSendHost() override;

    void ShowSendStatus(const std::string& text) override;
    std::optional<std::string> GetNextActiveRecord(bool reset) override;
    void MarkCurrentRecord(RecordMark mark, int value) override;
    FailureAnswer AskAfterFailure(const std::string& address) override;
    void ShowMessage(const std::string& text) override;
    void ShowAttemptError(const std::string& reason) override;
    void ShowTransportNotice(const std::string& text) override;
    void ReportRecordOutcome(const RecordOutcome& outcome) override;

    // Records the run passes over, leaving them as they are (index -> address and reason): those
    // the check found fault with. Each is logged and reported as skipped when the cursor
    // reaches it, or by ReportHeldBackLeft at the end.
    void HoldBack(std::map<std::size_t, HeldBackRecord> records) { m_heldBack = std::move(records); }
    // Reports the held-back records the run did not reach.
    void ReportHeldBackLeft();
    // One line per record goes there (may be null; must outlive the host).
    void SetRunLog(CRunLog* log) { m_log = log; }
    bool RunLogOk() const { return m_logOk; }
    const CRunReport& Report() const { return m_report; }

    // Gathers status lines and writes them together, once `maxDelay` has passed since the first
    // one held (checked as each status arrives) or 16 KiB are held, and always before any other
    // output and when the host ends. For runs whose statuses come faster than anyone reads them
    // (a dry run), where a write(2) per status would cost more than the mail.
    void HoldStatusLines(std::chrono::milliseconds maxDelay);
    // Writes the status lines held back.
    void FlushStatusLines();
    bool BeginAttempt() override;
    bool AttemptFailed() override;

    // Records (indexes) the run must not mail: GetNextActiveRecord passes over them.
    void LeaveOut(std::set<std::size_t> indexes) { m_leftOut = std::move(indexes); }
    // The records whose attempt began and never ended (the run was aborted during them); more
    // than one when several sessions were delivering.
    const std::set<std::size_t>& OpenAttempts() const { return m_openAttempts; }
    std::optional<std::ptrdiff_t> RunCursor() override { return m_records.Cursor(); }
    void SetRunCursor(std::ptrdiff_t cursor) override { m_records.SetCursor(cursor); }

    // Writes a mark still held back; call when the run has ended.
    void FlushPendingMark();
    // True once any record changed; false when a journal write failed.
    bool RecordsChanged() const { return m_recordsChanged; }
    bool JournalOk() const { return m_journalOk; }

private:
    void WriteLine(const std::string& text);
    void Skip(std::size_t index);
    void JournalFailed();

    CRecordList& m_records;
    CMarkJournal* m_journal;
    FailureAnswer m_afterFailure;
    std::FILE* m_out;
    std::optional<std::chrono::milliseconds> m_holdDelay;
    std::string m_heldLines;
    std::chrono::steady_clock::time_point m_heldSince;
    // A delivered record gets "sent" and then "deactivated"; both go out in one entry so that a
    // record is never journalled as sent but still active.
    std::optional<std::size_t> m_pendingSent;
    bool m_recordsChanged = false;
    bool m_journalOk = true;
    std::map<std::size_t, HeldBackRecord> m_heldBack;
    std::set<std::size_t> m_skipped;
    CRunLog* m_log = nullptr;
    bool m_logOk = true;
    CRunReport m_report;
    std::set<std::size_t> m_leftOut;
    std::set<std::size_t> m_openAttempts;
};
