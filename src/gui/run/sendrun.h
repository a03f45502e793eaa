#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include "check/preflight.h"
#include "run/guisendhost.h"
#include "run/markjournal.h"
#include "run/runlog.h"
#include "run/runreport.h"
#include "run/sendjob.h"
#include "run/sendworker.h"
#include "transport/sendmail.h"

class CDocumentClaim;
class CMailDelivery;
class CQuilleryDoc;
class CRecordListModel;
class QMainWindow;
class QProgressBar;

// One mailing run of one document, seen from the UI thread: it owns the worker thread, the GUI
// host the worker talks to, the mail delivery and the marks journal, and carries out the
// worker's requests on the UI thread (status bar, progress, record cursor and marks, message
// boxes and the Send Exception prompt, all modal over the main frame).
//
// Marks go into the document's records (its views repaint; the modified flag stays untouched) and, for a
// document that has a file, into its marks journal at once, so a crash or a kill during the run
// loses none. When the run ends, an unmodified document is saved with its marks and the journal
// removed; otherwise the journal stays until the document is saved or opened again.
//
// Create on the UI thread; delete only after finished() (or after TearDown).
class CSendRun : public QObject, private CSendUi {
    Q_OBJECT
public:
    // None of the pointers is owned; each may go away during the run (the run then stops using
    // it). `progress` is the status bar's indicator (may be null).
    CSendRun(QMainWindow* frame, CQuilleryDoc* doc, QProgressBar* progress,
             CTransportConfig transport, QObject* parent = nullptr);
    ~CSendRun() override;  // as TearDown, without finished()

    // Fills the job's host, delivery and flags and starts the worker with it. The document's
    // flags must already say "sending" (1, 0). Returns false when the thread cannot be started:
    // the job is then freed and the flags are back at idle (0, 1).
    [[nodiscard]] bool Start(std::unique_ptr<SendJob> job);

    // Ends a run whose document or program is going away, without asking anyone: aborts it,
    // cuts a mail in flight short, answers every request of the worker with "no record"/"stop"
    // and no message, and waits for the worker (which then takes no longer than one SMTP step
    // to notice). Keeps the journal, then emits finished(). Does nothing when the worker is not
    // running.
    void TearDown();

    bool IsRunning() const { return m_worker.joinable(); }
    // The result of the worker, once finished() was emitted.
    const std::optional<SendRunResult>& Result() const { return m_result; }
    CQuilleryDoc* Document() const { return m_pDoc.data(); }

    // Makes the run a dry run: each mail is written to `folder` (which must exist) as 00001.eml,
    // 00002.eml, ... instead of being sent, and no run log is written; the marks are set as a
    // real run sets them. Call before Start.
    void DeliverToFolder(const std::string& folder);

    // Records (indexes) the run passes over, leaving them as they are: those the check before
    // Send found fault with when the user chose to send only the ready ones. Call before Start.
    void HoldBack(std::map<std::size_t, HeldBackRecord> records) { m_heldBack = std::move(records); }
    // What the run did with each record so far.
    const CRunReport& Report() const { return m_report; }
    // The run log's path, empty when the run writes none.
    const std::string& RunLogPath() const { return m_runLog.Path(); }
    // Records of an earlier run that may have been mailed (see CMarkJournal), before Start:
    // LeaveOut keeps the run from mailing them; MarkSentBeforeRun marks them sent and inactive
    // (journalled like a delivery).
    void LeaveOut(std::set<std::size_t> indexes) { m_leftOut = std::move(indexes); }
    void MarkSentBeforeRun(const std::vector<std::size_t>& indexes);
    // The run's hold on its document file, kept until the run has ended.
    void HoldClaim(std::unique_ptr<CDocumentClaim> claim);

    // Tests: make the next Start fail as if the system refused a new thread.
    static void FailNextThreadStartForTesting();
    // Tests: the host the worker calls (its calls made on the UI thread run at once).
    CSendHost& HostForTesting() { return m_host; }

signals:
    // The worker has ended and has been joined; the run may be deleted.
    void finished();

private:
    // CSendUi: the worker's requests, on the UI thread.
    void ShowStatus(const std::string& text) override;
    std::optional<std::string> NextRecord(bool reset) override;
    void MarkRecord(RecordMark mark, int value) override;
    FailureAnswer AskAfterFailure(const std::string& address) override;
    void ShowAttemptError(const std::string& reason) override;
    void ShowMessage(const std::string& text) override;
    void RecordFinished(const RecordOutcome& outcome) override;
    bool BeginAttempt() override;
    bool AttemptFailed() override;
    std::optional<std::ptrdiff_t> RunCursor() override;
    void SetRunCursor(std::ptrdiff_t cursor) override;

    // The record at the run cursor, nothing when the cursor is on none.
    std::optional<std::size_t> CursorRecord() const;
    // The run cursor as it is, CRecordList::kBeforeFirst without records.
    std::ptrdiff_t Cursor() const;
    void OpenRunLog();
    void SkipHeldBack(std::size_t index);
    void StopWorker();
    bool OpenJournal();
    bool JournalFailure();
    void OnWorkerFinished(const SendRunResult& result);
    void JournalMark(std::size_t index, bool sent, bool deactivated);
    void FlushPendingSent();
    void FinishJournal(bool mayWriteDocument);
    void UpdateProgress();
    void HideProgress();

    QPointer<QMainWindow> m_pFrame;
    QPointer<CQuilleryDoc> m_pDoc;
    QPointer<CRecordListModel> m_pRecords;
    QPointer<QProgressBar> m_pProgress;
    CTransportConfig m_transport;
    std::unique_ptr<CMailDelivery> m_pDelivery;
    bool m_bToFolder = false;
    CGuiSendHost m_host;
    std::thread m_worker;
    std::atomic<bool> m_bWorkerDone{false};
    std::atomic<bool> m_bTearingDown{false};
    std::atomic<int>* m_pSending = nullptr;
    std::optional<SendRunResult> m_result;

    // Where the marks are kept durable: the document's file when the run started (native
    // encoding); empty for a document without a file.
    std::string m_documentPath;
    CMarkJournal m_journal;
    bool m_bJournalFailed = false;
    bool m_bJournalWritten = false;
    bool m_bJournalFailureShown = false;
    std::string m_journalError;
    // Records whose attempt began and has no outcome yet: one per session in flight.
    std::set<std::size_t> m_openAttempts;
    std::set<std::size_t> m_leftOut;
    std::unique_ptr<CDocumentClaim> m_pClaim;
    // A delivered record is marked sent and then deactivated; the two go into one entry, also
    // when another session's calls come in between.
    std::set<std::size_t> m_pendingSent;

    std::map<std::size_t, HeldBackRecord> m_heldBack;
    std::set<std::size_t> m_skipped;
    CRunLog m_runLog;
    CRunReport m_report;

    // Progress: records dealt with of those that were active when the run reached the list.
    bool m_bCounted = false;
    // Why each record's last attempt failed (by run cursor), for its prompt. The reason follows
    // AttemptFailed, which names the record (a session may show it with the cursor elsewhere).
    std::map<std::ptrdiff_t, std::string> m_lastFailures;
    std::optional<std::ptrdiff_t> m_failedCursor;
    int m_nTotal = 0;
    int m_nDone = 0;
};
