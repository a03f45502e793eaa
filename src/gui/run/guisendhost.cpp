/*
 * Forwards each request of the send loop to the UI object on the context's thread and hands the
 * answer back to the caller. All of them go through one helper that either runs the request at
 * once, queues it and waits, or drops it after a detach. Each method that returns a value sets its
 * fallback answer before the call, and that answer stands if the request is dropped.
 */
#include "run/guisendhost.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

CGuiSendHost::CGuiSendHost(QObject* context, CSendUi* ui)
    : m_pContext(context)
    , m_pUi(ui)
{
}

template <typename Request>
void CGuiSendHost::OnUiThread(Request&& request)
{
    QObject* context = m_pContext;
    if (!context || m_bDetached.load())
        return;
    // Detach may come while the request waits in the queue: it is checked again where it runs.
    auto guarded = [this, &request] {
        // Capturing the request by reference, and the callers' locals through it, works only
        // because both paths below finish the request before this function returns. A non-blocking
        // connection would leave dangling references.
        if (!m_bDetached.load())
            request(*m_pUi);
    };
    // A blocking queued call to the caller's own thread would deadlock, so that case runs
    // directly.
    if (QThread::currentThread() == context->thread()) {
        guarded();
        return;
    }
    // The worker sleeps until the context's event loop handles the call, so that thread must keep
    // processing events while a request is pending.
    QMetaObject::invokeMethod(context, guarded, Qt::BlockingQueuedConnection);
}

void CGuiSendHost::ShowSendStatus(const std::string& text)
{
    OnUiThread([&text](CSendUi& ui) { ui.ShowStatus(text); });
}

std::optional<std::string> CGuiSendHost::GetNextActiveRecord(bool reset)
{
    std::optional<std::string> record;
    OnUiThread([&record, reset](CSendUi& ui) { record = ui.NextRecord(reset); });
    return record;
}

void CGuiSendHost::MarkCurrentRecord(RecordMark mark, int value)
{
    OnUiThread([mark, value](CSendUi& ui) { ui.MarkRecord(mark, value); });
}

FailureAnswer CGuiSendHost::AskAfterFailure(const std::string& address)
{
    // A run nobody can be asked about any more stops rather than going on unattended.
    FailureAnswer answer = FailureAnswer::Stop;
    OnUiThread([&answer, &address](CSendUi& ui) { answer = ui.AskAfterFailure(address); });
    return answer;
}

void CGuiSendHost::ShowMessage(const std::string& text)
{
    OnUiThread([&text](CSendUi& ui) { ui.ShowMessage(text); });
}

void CGuiSendHost::ShowTransportNotice(const std::string& text)
{
    OnUiThread([&text](CSendUi& ui) { ui.ShowMessage(text); });
}

void CGuiSendHost::ReportRecordOutcome(const RecordOutcome& outcome)
{
    OnUiThread([&outcome](CSendUi& ui) { ui.RecordFinished(outcome); });
}

void CGuiSendHost::ShowAttemptError(const std::string& reason)
{
    OnUiThread([&reason](CSendUi& ui) { ui.ShowAttemptError(reason); });
}

bool CGuiSendHost::BeginAttempt()
{
    bool begin = false;
    OnUiThread([&begin](CSendUi& ui) { begin = ui.BeginAttempt(); });
    return begin;
}

bool CGuiSendHost::AttemptFailed()
{
    // Unlike the other fallbacks this one lets the loop go on; after a detach it is the next
    // BeginAttempt or GetNextActiveRecord that refuses.
    bool goOn = true;
    OnUiThread([&goOn](CSendUi& ui) { goOn = ui.AttemptFailed(); });
    return goOn;
}

std::optional<std::ptrdiff_t> CGuiSendHost::RunCursor()
{
    std::optional<std::ptrdiff_t> cursor;
    OnUiThread([&cursor](CSendUi& ui) { cursor = ui.RunCursor(); });
    return cursor;
}

void CGuiSendHost::SetRunCursor(std::ptrdiff_t cursor)
{
    OnUiThread([cursor](CSendUi& ui) { ui.SetRunCursor(cursor); });
}
