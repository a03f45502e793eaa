#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

#include "run/sendhost.h"

class QObject;

// What a mailing run's requests do once they have arrived on the UI thread. Implemented by the
// run (CSendRun) over the main frame and the record list; tests use a recording fake.
class CSendUi {
public:
    virtual ~CSendUi() = default;
    virtual void ShowStatus(const std::string& text) = 0;
    virtual std::optional<std::string> NextRecord(bool reset) = 0;
    virtual void MarkRecord(RecordMark mark, int value) = 0;
    virtual FailureAnswer AskAfterFailure(const std::string& address) = 0;
    // A message box with an OK button (the run's messages and the transport's notices).
    virtual void ShowMessage(const std::string& text) = 0;
    // How the record at the run cursor ended (see CSendHost::ReportRecordOutcome).
    virtual void RecordFinished(const RecordOutcome& /*outcome*/) {}
    // Why the last attempt failed; the default shows nothing.
    virtual void ShowAttemptError(const std::string& /*reason*/) {}
    // An attempt on the record at the cursor begins / the attempt failed (CSendHost).
    virtual bool BeginAttempt() { return true; }
    virtual bool AttemptFailed() { return true; }
    // The run cursor's position, and putting it back (CSendHost::RunCursor); nothing: a UI
    // whose cursor cannot go back, so the run uses one session.
    virtual std::optional<std::ptrdiff_t> RunCursor() { return std::nullopt; }
    virtual void SetRunCursor(std::ptrdiff_t /*cursor*/) {}
};

// The send loop's host in the GUI: called on the worker thread, it carries every request over to
// the thread of `context` (the UI thread) with a blocking queued call, so the worker waits until
// the request is done there, exactly as a synchronous window message would make it wait.
// Called on the context's own thread it runs the request directly.
//
// After Detach no request reaches the UI any more: the worker then gets "no record" and "stop",
// so a run whose window is going away ends at its next request. A request already queued when
// Detach is called is answered the same way once the UI thread handles it.
class CGuiSendHost : public CSendHost {
public:
    // `context` lives on the UI thread; `ui` is called there. Neither is owned; both must
    // outlive every call the worker makes (the run joins its worker before it goes).
    CGuiSendHost(QObject* context, CSendUi* ui);

    void Detach() { m_bDetached.store(true); }
    bool IsDetached() const { return m_bDetached.load(); }

    void ShowSendStatus(const std::string& text) override;
    std::optional<std::string> GetNextActiveRecord(bool reset) override;
    void MarkCurrentRecord(RecordMark mark, int value) override;
    FailureAnswer AskAfterFailure(const std::string& address) override;
    void ShowMessage(const std::string& text) override;
    void ShowTransportNotice(const std::string& text) override;
    void ReportRecordOutcome(const RecordOutcome& outcome) override;
    void ShowAttemptError(const std::string& reason) override;
    // Once detached no attempt begins.
    bool BeginAttempt() override;
    bool AttemptFailed() override;
    // Once detached there is no cursor: nothing, and SetRunCursor does nothing.
    std::optional<std::ptrdiff_t> RunCursor() override;
    void SetRunCursor(std::ptrdiff_t cursor) override;

private:
    // Runs `request` on the context's thread and waits for it; does nothing once detached.
    template <typename Request>
    void OnUiThread(Request&& request);

    QObject* m_pContext;
    CSendUi* m_pUi;
    std::atomic<bool> m_bDetached{false};
};
