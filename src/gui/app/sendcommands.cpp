#include "app/sendcommands.h"

#include <QAction>
#include <QFile>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
#include "common/latin1.h"
#include "common/messagebox.h"
#include "document/mailingextras.h"
#include "common/tooltipsetting.h"
#include "document/quillerydoc.h"
#include "settings/accountsettings.h"
#include "run/documentclaim.h"
#include "run/maillock.h"
#include "run/markjournal.h"
#include "run/runreportdlg.h"
#include "app/sendcheck.h"
#include "app/sendtest.h"
#include "app/transportprompt.h"
#include "run/sendjob.h"
#include "transport/mailextras.h"
#include "run/sendrun.h"
#include "run/sendtexts.h"
#include "run/uncertainprompt.h"
#include "settings/sendoptions.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"
#include "transport/mailform.h"

namespace {

// Whether a classic run would send text of this mailing altered or undeclared.
bool ClassicFormAltersMailing(const SendJob& job, const std::string& sender, const CRecordList& records)
{
    if (ClassicFormAltersText(job.strSubject) || ClassicFormAltersText(job.strBody) || ClassicFormAltersText(sender) ||
        ClassicFormAltersText(job.strCc) || ClassicFormAltersText(job.strBcc) || ClassicFormAltersText(job.strReplyTo))
        return true;
    for (const CRecord& record : records.Records()) {
        if (record.active != 0 && ClassicFormAltersText(record.text))
            return true;
    }
    return false;
}

// The claim a run holds on its document's file; null, after saying why, when the run may not
// start.
std::unique_ptr<CDocumentClaim> ClaimDocument(QWidget* parent, CChildFrame* child)
{
    // Another run (another program's, through any name) mailing from this file would mail from
    // marks this one is about to change. A document whose file cannot be opened runs unclaimed.
    auto claim = std::make_unique<CDocumentClaim>();
    const QString documentPath = child->Document()->PathName();
    std::string claimError;
    if (!documentPath.isEmpty() && !claim->Claim(QFile::encodeName(documentPath).toStdString(), &claimError) &&
        claim->HeldElsewhere()) {
        ShowMessage(parent, QFile::decodeName(claimError.c_str()));
        return nullptr;
    }
    // The marks in the window are those of the file as it was read or saved; another run may
    // have mailed from it and marked it since.
    if (child->Document()->FileChangedOnDisk()) {
        ShowMessage(parent, documentPath + QStringLiteral(": changed on disk since it was opened or saved (by another "
                                                          "mailing run, say); open it again before sending."));
        return nullptr;
    }
    return claim;
}

}  // namespace

CSendCommands* InstallSendCommands(CMainFrame* frame)
{
    if (auto* installed = frame->findChild<CSendCommands*>(QString(), Qt::FindDirectChildrenOnly))
        return installed;
    return new CSendCommands(frame);
}

CSendCommands::CSendCommands(CMainFrame* frame)
    : QObject(frame)
    , m_pFrame(frame)
    , m_pProgress(new QProgressBar)
    , m_pRefresh(new QTimer(this))
{
    m_pProgress->setObjectName(QStringLiteral("sendProgress"));
    m_pProgress->setAccessibleName(QStringLiteral("Send progress"));
    m_pProgress->setFormat(QStringLiteral("%v / %m"));
    m_pProgress->setTextVisible(true);
    m_pProgress->setMaximumWidth(160);
    m_pProgress->hide();
    // Right after the message pane (the bar's only normal widget) and before the key
    // indicators, so they keep their place at the right end.
    frame->statusBar()->insertPermanentWidget(1, m_pProgress);

    connect(frame->Action(command::kSend), &QAction::triggered, this, &CSendCommands::Send);
    connect(frame->Action(command::kAbortSend), &QAction::triggered, this, &CSendCommands::AbortSend);
    connect(frame->Action(command::kCheckMailing), &QAction::triggered, this, &CSendCommands::CheckMailing);
    connect(frame->Action(command::kSendTest), &QAction::triggered, this,
            [this] { RunSendTest(m_pFrame, m_pFrame->ActiveChildFrame()); });
    connect(frame->Action(command::kSendToFolder), &QAction::triggered, this, &CSendCommands::SendToFolder);
    for (QObject* owner : frame->Action(command::kSend)->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(owner))
            connect(menu, &QMenu::aboutToShow, this, &CSendCommands::UpdateCommandStates);
    // Queued: the area also reports while the frame is being taken down, when nothing of the
    // frame may be used any more; queued calls die with this object.
    connect(frame->MdiArea(), &QMdiArea::subWindowActivated, this, &CSendCommands::UpdateCommandStates,
            Qt::QueuedConnection);
    connect(m_pRefresh, &QTimer::timeout, this, &CSendCommands::UpdateCommandStates);
    m_pRefresh->start(kRefreshIntervalMs);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CSendCommands::TearDownAll);
    UpdateCommandStates();
}

CSendCommands::~CSendCommands()
{
    // The frame is going: nothing may reach it any more.
    for (const auto& entry : m_runs)
        disconnect(entry.second, nullptr, this, nullptr);
    TearDownAll();
}

void CSendCommands::UpdateCommandStates()
{
    CChildFrame* child = m_pFrame->ActiveChildFrame();
    CQuilleryDoc* doc = child ? child->Document() : nullptr;
    // A document in a run (still waiting for the lock, or aborting) must not start a second
    // one: both would share its flags, and the first to end would let the window close under
    // the other.
    const bool canSend = doc && doc->m_bIdle.load() == 1 && TryMailLockFree();
    m_pFrame->Action(command::kSend)->setEnabled(canSend);
    m_pFrame->Action(command::kSendToFolder)->setEnabled(canSend);
    m_pFrame->Action(command::kAbortSend)->setEnabled(doc && doc->m_bSending.load() == 1);
}

void CSendCommands::Send()
{
    SendWith(std::nullopt);
}

void CSendCommands::CheckMailing()
{
    CChildFrame* child = m_pFrame->ActiveChildFrame();
    if (!child)
        return;
    auto heldBack = CheckBeforeSend(m_pFrame, child, true);
    // The answer may come long after the list opened: Send's own rule decides then.
    UpdateCommandStates();
    if (heldBack && m_pFrame->ActiveChildFrame() == child && m_pFrame->Action(command::kSend)->isEnabled())
        SendWith(std::move(heldBack));
}

void CSendCommands::SendWith(std::optional<std::map<std::size_t, HeldBackRecord>> checked)
{
    CChildFrame* child = m_pFrame->ActiveChildFrame();
    if (!child || child->Document()->m_bIdle.load() == 0)
        return;
    std::string server;
    std::string sender;
    if (!TransportForRun(m_pFrame, true, server, sender))
        return;
    if (!checked) {
        bool asked = false;
        std::size_t count = 0;
        checked = CheckBeforeSend(m_pFrame, child, false, &asked, &count);
        if (!checked)
            return;
        // The check list, when it was shown, was the question already.
        if (!asked && !ConfirmSend(m_pFrame, count, server, sender))
            return;
    }
    std::unique_ptr<CDocumentClaim> claim = ClaimDocument(m_pFrame, child);
    if (!claim)
        return;
    StartRun(child, server, sender, std::move(*checked), std::move(claim));
    UpdateCommandStates();
}

void CSendCommands::SendToFolder()
{
    CChildFrame* child = m_pFrame->ActiveChildFrame();
    if (!child || child->Document()->m_bIdle.load() == 0)
        return;
    std::string server;
    std::string sender;
    // The mails' From line needs the sender; no server is reached.
    if (!TransportForRun(m_pFrame, false, server, sender))
        return;
    QFileDialog dialog(m_pFrame, QStringLiteral("Send to Folder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    ApplyToolTipSetting();
    if (!accepted)
        return;
    const std::string folder = QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();

    std::optional<std::map<std::size_t, HeldBackRecord>> checked = CheckBeforeSend(m_pFrame, child, false);
    if (!checked || m_pFrame->ActiveChildFrame() != child)
        return;
    std::unique_ptr<CDocumentClaim> claim = ClaimDocument(m_pFrame, child);
    if (!claim)
        return;
    StartRun(child, server, sender, std::move(*checked), std::move(claim), folder);
    UpdateCommandStates();
}

void CSendCommands::StartRun(CChildFrame* child, const std::string& server, const std::string& sender,
                            std::map<std::size_t, HeldBackRecord> heldBack, std::unique_ptr<CDocumentClaim> claim,
                            const std::string& folder)
{
    CQuilleryDoc* doc = child->Document();
    doc->CommitRecordEdit();

    // Records whose mail was in flight when an earlier run died may have arrived: the user
    // decides, once, before the run.
    std::vector<std::size_t> uncertain;
    if (!doc->PathName().isEmpty()) {
        CRecordList marks = doc->Records();
        (void)ApplyMarkJournal(QFile::encodeName(doc->PathName()).toStdString(), marks, nullptr, nullptr, &uncertain);
    }
    UncertainAnswer uncertainAnswer = UncertainAnswer::SendAgain;
    if (!uncertain.empty()) {
        QStringList texts;
        for (const std::size_t index : uncertain)
            texts << FromBytes(doc->Records().GetRecord(index).text);
        uncertainAnswer = AskAboutUncertainRecords(m_pFrame, texts);
    }

    using namespace settings;
    auto job = std::make_unique<SendJob>();
    job->nRetryCount = ReadInt(kRetryCount);
    job->nSleepTime = ReadInt(kSleepTime);
    job->nCharsPerLine = ReadIntWriteBack(kCharsPerLine);
    job->nPauseBetweenMails = ReadIntWriteBack(kPauseBetweenMails);
    job->nMailsPerHour = ReadIntWriteBack(kMailsPerHour);
    // Both keys exist after the first Send; a file that cannot be written changes nothing else.
    (void)WriteInt(kRetryCount, job->nRetryCount);
    (void)WriteInt(kSleepTime, job->nSleepTime);
    // Copies: the user may edit the document while the run reads them.
    job->strBody = doc->Body();
    job->strSubject = doc->Subject();
    job->strEmailField = doc->EmailFieldName();
    job->strSeparator = doc->Separator();
    job->strCc = doc->Extras().cc;
    job->strBcc = doc->Extras().bcc;
    job->strReplyTo = doc->Extras().replyTo;
    job->bSendHtml = doc->Extras().sendHtml;
    job->fieldNames = doc->m_fieldNames;

    const std::optional<MailFormat> mailFormat = MailFormatForRun(m_pFrame);
    if (!mailFormat)
        return;
    CTransportConfig transport;
    // A run into a folder logs in nowhere.
    if (folder.empty() && !LoadRunAccount(m_pFrame, &transport.account))
        return;  // the user has been told why
    transport.server = server;
    transport.sender = sender;
    transport.timeout = std::chrono::seconds(ReadIntWriteBack(kSocketTimeout));
    transport.mailFormat = *mailFormat;
    transport.mailsPerConnection = ReadInt(kMailsPerConnection);
    job->nConnections = std::max(1, ReadInt(kConnections));
    if (transport.mailFormat == MailFormat::Classic && ClassicFormAltersMailing(*job, sender, doc->Records()))
        ShowMessage(m_pFrame, QString::fromUtf8(kClassicFormWarning), QMessageBox::Warning);
    if (transport.mailFormat == MailFormat::Classic && job->bSendHtml) {
        ShowMessage(m_pFrame, QString::fromUtf8(kHtmlNeedsStandardForm), QMessageBox::Information);
        job->bSendHtml = false;
    }

    // The run's marks record mails that have gone: no earlier step may take them back.
    doc->ClearUndo();
    doc->m_bSending.store(1);
    doc->m_bIdle.store(0);
    auto* run = new CSendRun(m_pFrame, doc, m_pProgress, std::move(transport), this);
    run->HoldBack(std::move(heldBack));
    if (!folder.empty())
        run->DeliverToFolder(folder);
    run->HoldClaim(std::move(claim));
    if (uncertainAnswer == UncertainAnswer::Leave)
        run->LeaveOut(std::set<std::size_t>(uncertain.begin(), uncertain.end()));
    else if (uncertainAnswer == UncertainAnswer::MarkSent)
        run->MarkSentBeforeRun(uncertain);
    if (!run->Start(std::move(job))) {
        delete run;
        ShowMessage(m_pFrame, QStringLiteral("The send process could not be started."), QMessageBox::Critical);
        return;
    }
    m_runs[doc] = run;
    connect(run, &CSendRun::finished, this, [this, run] { OnRunFinished(run); });
}

void CSendCommands::AbortSend()
{
    CChildFrame* child = m_pFrame->ActiveChildFrame();
    if (!child)
        return;
    child->Document()->m_bSending.store(0);
    UpdateCommandStates();
}

CSendRun* CSendCommands::RunOf(const CQuilleryDoc* doc) const
{
    const auto found = m_runs.find(doc);
    return found == m_runs.end() ? nullptr : found->second;
}

void CSendCommands::OnRunFinished(CSendRun* run)
{
    CQuilleryDoc* doc = run->Document();
    for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
        if (it->second == run) {
            m_runs.erase(it);
            break;
        }
    }
    // Steps recorded while the run marked records would take its marks back too.
    if (doc)
        doc->ClearUndo();
    // The report follows the run's closing message boxes; a run torn down (its window or the
    // program going) has nobody to report to.
    if (run->Result() && !run->Report().Entries().empty()) {
        auto* report = new CRunReportDlg(m_pFrame, run->Report(), doc);
        report->show();
    }
    run->deleteLater();
    // Queued: a run may end while the frame itself is being taken down. The last retry or
    // progress text would stay for good: the bar goes back to its idle text once no run is left.
    QTimer::singleShot(0, this, [this] {
        if (m_runs.empty())
            m_pFrame->statusBar()->clearMessage();
    });
    QTimer::singleShot(0, this, &CSendCommands::UpdateCommandStates);
    emit runFinished(doc);
}

void CSendCommands::TearDownAll()
{
    // finished() takes each run out of the map as it ends.
    std::vector<CSendRun*> runs;
    for (const auto& entry : m_runs)
        runs.push_back(entry.second);
    for (CSendRun* run : runs)
        run->TearDown();
}
