#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "check/preflight.h"

class CChildFrame;
class CDocumentClaim;
class CMainFrame;
class CQuilleryDoc;
class CSendRun;
class QProgressBar;
class QTimer;

// The Send and Abort send commands of a main frame and the runs they start (Send Options is
// the frame's own). Send acts on the active document window:
//  1. loads the mail server and the sender; when either is empty runs Send Options and loads
//     them again; still empty: "Please provide the required information!" and no run;
//  2. commits the record editor, copies the document's values (subject, body, e-mail field,
//     separator, field names) and the settings (Retry Count, Sleep Time,
//     CharsPerLine, Socket Timeout, each written back) into a SendJob;
//  2b. checks the mailing (CheckBeforeSend): with findings the user chooses to send the ready
//     records, all of them, or nothing;
//  3. sets the document's m_bSending to 1 and m_bIdle to 0 and starts the worker; when the
//     worker cannot be started the flags go back to idle and the user is told.
// Abort send sets m_bSending to 0; the worker notices at its next check.
//
// Send is enabled while the machine-wide mail lock is free and the active document has no run
// of its own; Abort send while the active document's m_bSending is 1. Both are re-evaluated
// when a menu opens, when the active window changes, when a run starts or ends, and twice a
// second (a run of another program changes the lock without telling anyone).
//
// When the program quits with runs still going (the refused close keeps every window open, so
// only a forced quit gets here) each run is torn down: aborted, without questions, its marks
// kept in the journal.
class CSendCommands : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshIntervalMs = 500;

    // Becomes a child of `frame`.
    explicit CSendCommands(CMainFrame* frame);
    ~CSendCommands() override;

    void Send();
    void AbortSend();
    // Check Mailing: the check before Send on its own; its list can start the run.
    void CheckMailing();
    // Send to Folder...: asks for a folder and runs the mailing as a dry run into it (every
    // active record's mail as 00001.eml, 00002.eml, ...), with the check before Send and the
    // marks a run sets; needs the sender, not the server, and asks no confirmation (nothing
    // leaves the machine).
    void SendToFolder();
    void UpdateCommandStates();

    // The run of `doc`, or nullptr when it has none.
    CSendRun* RunOf(const CQuilleryDoc* doc) const;
    bool HasRuns() const { return !m_runs.empty(); }
    // The status bar's progress indicator (hidden while no run reports).
    QProgressBar* ProgressBar() const { return m_pProgress; }

signals:
    // A run has ended and its marks are in place.
    void runFinished(CQuilleryDoc* doc);

private:
    // `checked`: the records to hold back, when the check has been made already.
    void SendWith(std::optional<std::map<std::size_t, HeldBackRecord>> checked);
    // `folder` (native encoding; empty for a real run): the dry run's folder. Tells the user when
    // the run cannot start.
    void StartRun(CChildFrame* child, const std::string& server, const std::string& sender,
                  std::map<std::size_t, HeldBackRecord> heldBack, std::unique_ptr<CDocumentClaim> claim,
                  const std::string& folder = std::string());
    void OnRunFinished(CSendRun* run);
    void TearDownAll();

    CMainFrame* m_pFrame;
    QProgressBar* m_pProgress;
    QTimer* m_pRefresh;
    std::map<const CQuilleryDoc*, CSendRun*> m_runs;
};

// Connects the Send and Abort send commands of `frame` (its actions by command id) to a
// CSendCommands owned by the frame, and returns it; a second call returns the same one.
CSendCommands* InstallSendCommands(CMainFrame* frame);
