#include "run/sendrun.h"

#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QMetaObject>
#include <QProgressBar>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <system_error>

#include "common/latin1.h"
#include "common/messagebox.h"
#include "common/statustext.h"
#include "common/tooltipsetting.h"
#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"
#include "run/dryrundelivery.h"
#include "run/documentclaim.h"
#include "run/maildelivery.h"
#include "run/sendexceptiondlg.h"
#include "run/sendtexts.h"
#include "settings/settingsaccess.h"
#include "settings/settingsstore.h"

namespace {

std::atomic<bool> g_failNextThreadStart{false};

// The run that last showed its progress in the shared indicator.
const char* const kProgressOwner = "quilleryProgressOwner";

std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

int ActiveRecordCount(const CRecordList& list)
{
    int count = 0;
    for (const CRecord& record : list.Records())
        if (record.active != 0 && !record.text.empty())
            ++count;
    return count;
}

}  // namespace

void CSendRun::FailNextThreadStartForTesting()
{
    g_failNextThreadStart.store(true);
}

CSendRun::CSendRun(QMainWindow* frame, CQuilleryDoc* doc, QProgressBar* progress,
                   CTransportConfig transport, QObject* parent)
    : QObject(parent)
    , m_pFrame(frame)
    , m_pDoc(doc)
    , m_pRecords(doc ? doc->RecordModel() : nullptr)
    , m_pProgress(progress)
    , m_transport(std::move(transport))
    , m_host(this, this)
{
    // Abort send must not leave the user waiting on a silent server: the attempt in flight ends
    // within a second and its record keeps its marks (at most that one may have arrived).
    m_transport.abortRequested = [this] {
        return m_bTearingDown.load() || (m_pSending && m_pSending->load() == 0);
    };
    // The transport settings are read again before every mail, so a change saved in the Options
    // dialog during the run applies from the next mail on.
    m_pDelivery = std::make_unique<CSmtpDelivery>(m_transport, true);
    if (doc) {
        m_documentPath = doc->PathName().isEmpty() ? std::string() : NativePath(doc->PathName());
        // The worker polls the document's flags. Should the document go during the run (only a
        // forced quit gets that far), the run ends while the flags still exist.
        connect(doc, &QObject::destroyed, this, &CSendRun::TearDown, Qt::DirectConnection);
    }
}

CSendRun::~CSendRun()
{
    StopWorker();
}

void CSendRun::DeliverToFolder(const std::string& folder)
{
    m_pDelivery = std::make_unique<CDryRunDelivery>(folder, m_transport.sender, m_transport.mailFormat);
    m_bToFolder = true;
}

bool CSendRun::Start(std::unique_ptr<SendJob> job)
{
    if (!m_pDoc)
        return false;
    if (!job) {
        m_pDoc->m_bSending.store(0);
        m_pDoc->m_bIdle.store(1);
        return false;
    }
    job->pHost = &m_host;
    job->pDelivery = m_pDelivery.get();
    job->pSending = &m_pDoc->m_bSending;
    job->pIdle = &m_pDoc->m_bIdle;
    // Further sessions deliver as the first does; files in a folder keep to one writer, which
    // numbers them in order.
    if (!m_bToFolder)
        job->makeDelivery = [this]() -> std::unique_ptr<CMailDelivery> {
            return std::make_unique<CSmtpDelivery>(m_transport, true);
        };
    m_pSending = job->pSending;
    // A dry run sends nothing: there is nothing to log.
    if (!m_bToFolder)
        OpenRunLog();

    auto work = [this, job = std::move(job)]() mutable {
        const SendRunResult result = SendWorker(std::move(job));
        m_bWorkerDone.store(true);
        QMetaObject::invokeMethod(this, [this, result] { OnWorkerFinished(result); }, Qt::QueuedConnection);
    };
    try {
        if (g_failNextThreadStart.exchange(false))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        m_worker = std::thread(std::move(work));
    } catch (const std::system_error&) {
        // Nobody owns the job now: it went with `work`. Put the document back to idle.
        m_pDoc->m_bSending.store(0);
        m_pDoc->m_bIdle.store(1);
        return false;
    }
    return true;
}

void CSendRun::TearDown()
{
    if (!m_worker.joinable())
        return;
    StopWorker();
    emit finished();
}

void CSendRun::StopWorker()
{
    if (!m_worker.joinable())
        return;
    m_host.Detach();
    m_bTearingDown.store(true);
    if (m_pSending)
        m_pSending->store(0);
    // The worker may be waiting for a request of ours; answer them (detached, they do nothing)
    // until it has ended. The lock wait, the pause and the SMTP dialogue all end on the abort.
    while (!m_bWorkerDone.load()) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_worker.join();
    FlushPendingSent();
    FinishJournal(false);
    m_pClaim.reset();
    HideProgress();
}

void CSendRun::OnWorkerFinished(const SendRunResult& result)
{
    if (!m_worker.joinable())
        return;  // TearDown got there first
    m_worker.join();
    m_result = result;
    FlushPendingSent();
    FinishJournal(true);
    m_pClaim.reset();
    HideProgress();
    emit finished();
}

void CSendRun::ShowStatus(const std::string& text)
{
    if (m_pFrame)
        ShowStatusText(m_pFrame.data(), FromBytes(text));
}

std::optional<std::string> CSendRun::NextRecord(bool reset)
{
    if (!m_pRecords)
        return std::nullopt;
    if (!reset && !m_bCounted) {
        // Counted when the run reaches the list (after the lock wait), as the loop will see it.
        m_bCounted = true;
        m_nTotal = ActiveRecordCount(m_pRecords->List()) - static_cast<int>(m_heldBack.size());
        for (const std::size_t index : m_leftOut) {
            const CRecordList& list = m_pRecords->List();
            if (index < list.GetCount() && list.GetRecord(index).active != 0 && !list.GetRecord(index).text.empty() &&
                m_heldBack.count(index) == 0)
                --m_nTotal;
        }
        UpdateProgress();
    }
    std::optional<std::string> text = m_pRecords->GetNextActiveRecord(reset);
    while (text) {
        const auto index = static_cast<std::size_t>(m_pRecords->List().Cursor());
        if (m_heldBack.count(index) > 0)
            SkipHeldBack(index);
        else if (m_leftOut.count(index) == 0)
            break;
        text = m_pRecords->GetNextActiveRecord(false);
    }
    return text;
}

void CSendRun::OpenRunLog()
{
    std::string name = ReadStringWriteBack(settings::kLogFileName);
    if (name.empty())
        return;
    // A document without a file has no folder of its own: its log goes beside the settings.
    const std::string path = ResolveRunLogPath(name, m_documentPath.empty() ? DefaultSettingsPath() : m_documentPath);
    std::string error;
    if (!m_runLog.Open(path, &error) && m_pFrame)
        ShowStatusText(m_pFrame, FromBytes("The run log cannot be written: " + error));
}

void CSendRun::SkipHeldBack(std::size_t index)
{
    const auto held = m_heldBack.find(index);
    if (held == m_heldBack.end() || !m_skipped.insert(index).second)
        return;
    m_report.AddSkipped(index, held->second.address, held->second.reason);
    if (m_runLog.IsOpen())
        (void)m_runLog.Write(std::time(nullptr), index + 1, held->second.address, "skipped", 0, held->second.reason);
}

std::optional<std::ptrdiff_t> CSendRun::RunCursor()
{
    if (!m_pRecords)
        return std::nullopt;
    return m_pRecords->RunCursor();
}

void CSendRun::SetRunCursor(std::ptrdiff_t cursor)
{
    if (m_pRecords)
        m_pRecords->SetRunCursor(cursor);
}

std::ptrdiff_t CSendRun::Cursor() const
{
    return m_pRecords ? m_pRecords->RunCursor() : CRecordList::kBeforeFirst;
}

std::optional<std::size_t> CSendRun::CursorRecord() const
{
    if (!m_pRecords)
        return std::nullopt;
    const std::ptrdiff_t cursor = m_pRecords->RunCursor();
    if (cursor < 0 || static_cast<std::size_t>(cursor) >= m_pRecords->List().GetCount())
        return std::nullopt;
    return static_cast<std::size_t>(cursor);
}

void CSendRun::RecordFinished(const RecordOutcome& outcome)
{
    if (!m_pRecords || m_pRecords->List().Cursor() < 0)
        return;
    const auto index = static_cast<std::size_t>(m_pRecords->List().Cursor());
    m_report.Add(index, outcome);
    if (!m_runLog.IsOpen())
        return;
    const std::string reply = outcome.kind == RecordOutcome::Kind::Sent && outcome.replyCode > 0
                                  ? std::to_string(outcome.replyCode)
                                  : outcome.lastReply;
    (void)m_runLog.Write(std::time(nullptr), index + 1, outcome.address, RunLogOutcomeWord(outcome.kind),
                         outcome.attempts, reply);
}

void CSendRun::HoldClaim(std::unique_ptr<CDocumentClaim> claim)
{
    m_pClaim = std::move(claim);
}

void CSendRun::MarkSentBeforeRun(const std::vector<std::size_t>& indexes)
{
    if (!m_pRecords)
        return;
    // The marks of a run: the document's modified flag stays as it is.
    m_pRecords->ChangeRecords([&indexes](CRecordList& list) {
        for (const std::size_t index : indexes) {
            if (index < list.GetCount()) {
                list.SetSent(index, 1);
                list.SetActive(index, 0);
            }
        }
    });
    for (const std::size_t index : indexes) {
        if (index < m_pRecords->List().GetCount())
            JournalMark(index, true, true);
    }
}

bool CSendRun::OpenJournal()
{
    if (m_documentPath.empty() || m_bJournalFailed || !m_pRecords)
        return false;
    // Opened at the first attempt: by then the run holds the mail lock, so no other run of this
    // document (another program's included) is writing the journal.
    if (!m_journal.IsOpen() && !m_journal.Open(m_documentPath, &m_journalError)) {
        m_bJournalFailed = true;
        return false;
    }
    m_journal.SetSynced(!m_bToFolder);
    return true;
}

// The first failed journal write stops the run: a mail whose mark could not be kept might be
// sent again by the next run.
bool CSendRun::JournalFailure()
{
    if (!m_bJournalFailureShown) {
        m_bJournalFailureShown = true;
        ShowMessage(m_journalError + ": no further mark can be kept, so the run stops");
    }
    return false;
}

bool CSendRun::BeginAttempt()
{
    if (m_documentPath.empty() || !m_pRecords)
        return true;  // a document without a file keeps its marks in memory only
    if (m_bJournalFailed)
        return JournalFailure();
    const std::optional<std::size_t> record = CursorRecord();
    if (!record)
        return true;
    const std::size_t index = *record;
    if (!OpenJournal())
        return JournalFailure();
    if (!m_journal.AppendAttemptStart(index, m_pRecords->List().GetRecord(index).text)) {
        m_bJournalFailed = true;
        m_journalError = m_journal.LastError();
        return JournalFailure();
    }
    m_bJournalWritten = true;
    m_openAttempts.insert(index);
    return true;
}

bool CSendRun::AttemptFailed()
{
    // Sessions interleave: the attempt that failed is the one of the record at the cursor. One
    // that ended before it began (no connection, say) left nothing to settle.
    m_failedCursor = Cursor();
    const std::optional<std::size_t> record = CursorRecord();
    if (!record || m_openAttempts.erase(*record) == 0)
        return !m_bJournalFailed || m_documentPath.empty() || JournalFailure();
    const std::size_t index = *record;
    if (!OpenJournal())
        return !m_bJournalFailed || JournalFailure();
    if (!m_journal.AppendAttemptFailed(index, m_pRecords->List().GetRecord(index).text)) {
        m_bJournalFailed = true;
        m_journalError = m_journal.LastError();
        return JournalFailure();
    }
    return true;
}

void CSendRun::MarkRecord(RecordMark mark, int value)
{
    if (!m_pRecords)
        return;
    m_pRecords->MarkCurrentRecord(mark, value);
    const std::optional<std::size_t> record = CursorRecord();
    if (!record)
        return;
    const std::size_t index = *record;
    if (mark == RecordMark::Sent && value != 0) {
        m_pendingSent.insert(index);
        m_openAttempts.erase(index);
        m_lastFailures.erase(Cursor());
        return;
    }
    if (mark == RecordMark::Active && value != 0) {
        const bool sent = m_pendingSent.erase(index) > 0;
        m_openAttempts.erase(index);
        JournalMark(index, sent, true);
        ++m_nDone;
        UpdateProgress();
    }
}

FailureAnswer CSendRun::AskAfterFailure(const std::string& address)
{
    CSendExceptionDlg dialog(m_pFrame.data());
    dialog.SetAddress(address);
    std::string reason;
    const auto failure = m_lastFailures.find(Cursor());
    if (failure != m_lastFailures.end()) {
        reason = std::move(failure->second);
        m_lastFailures.erase(failure);
    }
    dialog.SetReason(reason);
    const int answer = dialog.exec();
    ApplyToolTipSetting();
    return answer == CSendExceptionDlg::kNo ? FailureAnswer::Stop : FailureAnswer::Continue;
}

void CSendRun::ShowAttemptError(const std::string& reason)
{
    // The status bar shows it through the pause, until the next attempt's status replaces it.
    m_lastFailures[m_failedCursor.value_or(Cursor())] = reason;
    m_failedCursor.reset();
    if (!reason.empty())
        ShowStatus(reason);
}

void CSendRun::ShowMessage(const std::string& text)
{
    ::ShowMessage(m_pFrame.data(), FromBytes(text), QMessageBox::Information);
}

void CSendRun::JournalMark(std::size_t index, bool sent, bool deactivated)
{
    if (!OpenJournal())
        return;
    if (!m_journal.Append(index, m_pRecords->List().GetRecord(index).text, sent, deactivated)) {
        m_bJournalFailed = true;
        m_journalError = m_journal.LastError();
    } else {
        m_bJournalWritten = true;
    }
}

void CSendRun::FlushPendingSent()
{
    const std::set<std::size_t> pending = std::move(m_pendingSent);
    m_pendingSent.clear();
    for (const std::size_t index : pending) {
        if (m_pRecords && index < m_pRecords->List().GetCount())
            JournalMark(index, true, false);
    }
}

void CSendRun::FinishJournal(bool mayWriteDocument)
{
    if (!m_journal.IsOpen())
        return;
    if (!m_bJournalWritten) {
        // Records left uncertain by an earlier run stay in it.
        m_journal.Close();
        (void)RemoveMarkJournal(m_documentPath);
        return;
    }
    m_journal.Close();
    // A document nobody has changed since it was read or saved is its file plus the run's
    // marks: saving it puts the marks where they belong and the journal can go. A changed one
    // is the user's to save; the journal keeps the marks until then.
    if (!mayWriteDocument || !m_pDoc || m_pDoc->IsModified() || m_pDoc->PathName().isEmpty() ||
        NativePath(m_pDoc->PathName()) != m_documentPath)
        return;
    if (m_pDoc->SaveFile(m_pDoc->PathName()))
        (void)RemoveMarkJournal(m_documentPath);
}

void CSendRun::UpdateProgress()
{
    if (!m_pProgress)
        return;
    // Records may be activated during the run; the bar never runs past its end.
    m_pProgress->setRange(0, std::max(m_nTotal, m_nDone));
    m_pProgress->setValue(m_nDone);
    m_pProgress->setProperty(kProgressOwner, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    m_pProgress->show();
}

void CSendRun::HideProgress()
{
    // Another document's run may have taken the indicator over while this one finished.
    if (m_pProgress && m_pProgress->property(kProgressOwner).value<quintptr>() == reinterpret_cast<quintptr>(this))
        m_pProgress->hide();
}
