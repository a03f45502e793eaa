#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>

#include "clicommon.h"
#include "clisendhost.h"
#include "dryrundelivery.h"
#include "mailformoption.h"
#include "run/maildelivery.h"
#include "run/markjournal.h"
#include "run/sendtexts.h"
#include "run/sendworker.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"
#include "transport/mailextras.h"
#include "transport/serveraddress.h"

namespace {

std::atomic<int>* g_sending = nullptr;
volatile std::sig_atomic_t g_signalCount = 0;

// The first Ctrl-C (or SIGTERM) aborts like Abort send: the record in flight ends and the marks
// are saved. A second one ends the process at once; the journal still holds every mark written.
extern "C" void OnStopSignal(int signalNumber)
{
    const int earlier = g_signalCount;
    g_signalCount = earlier + 1;
    if (earlier == 0 && g_sending) {
        g_sending->store(0);
        return;
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void InstallStopSignals(std::atomic<int>* sending)
{
    g_sending = sending;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool EnsureFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    struct stat info {};
    if (errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    PrintError(path + ": cannot be used as the dry-run folder");
    return false;
}

}  // namespace

int RunSend(const std::vector<std::string>& args)
{
    CliArguments parsed;
    const std::vector<OptionSpec> options = {
        {"server", true}, {"sender", true}, {"dry-run", true}, {"on-failure", true}, {"no-save", false},
        {"mail-format", true}};
    if (!ParseOrReport("send", args, options, 1, 1, parsed))
        return kExitUsage;
    const std::string& documentPath = parsed.positional[0];
    const std::optional<std::string> dryRunFolder = parsed.Value("dry-run");
    const bool save = !parsed.Has("no-save");
    std::optional<FailureAnswer> afterFailure;
    if (const auto policy = parsed.Value("on-failure")) {
        if (*policy == "continue")
            afterFailure = FailureAnswer::Continue;
        else if (*policy == "stop")
            afterFailure = FailureAnswer::Stop;
        else
            return UsageError("send", "'--on-failure' takes 'continue' or 'stop'");
    }
    if (dryRunFolder && dryRunFolder->empty())
        return UsageError("send", "'--dry-run' needs a folder");
    if (!CheckMailFormatOption("send", parsed))
        return kExitUsage;

    CDocumentData document;
    if (!LoadCliDocument(documentPath, document, false))
        return kExitUsage;
    // The file's bytes are gone once the document is read; the heap would keep their pages for a
    // reuse that a large body's buffers, a little larger, never make.
    (void)malloc_trim(0);

    std::string server;
    std::string sender;
    (void)LoadTransportSettings(server, sender);
    server = parsed.Value("server").value_or(server);
    sender = parsed.Value("sender").value_or(sender);
    // A dry run talks to no server, so only the sender (for the From line) is required.
    if (sender.empty() || (server.empty() && !dryRunFolder)) {
        PrintError(kProvideRequiredInformation);
        return kExitUsage;
    }
    std::string error;
    CServerAddress address;
    if (!dryRunFolder && !ParseServerSetting(server, &address, &error)) {
        PrintError(server + ": " + error);
        return kExitUsage;
    }

    // Marks of an earlier run that never saved them: a record it delivered is not mailed again.
    const JournalStatus journalStatus = ApplyMarkJournal(documentPath, document.records, nullptr, &error);
    if (journalStatus == JournalStatus::Busy || journalStatus == JournalStatus::Error) {
        PrintError(error);
        return kExitUsage;
    }
    if (dryRunFolder && !EnsureFolder(*dryRunFolder))
        return kExitUsage;
    CMarkJournal journal;
    if (save && !journal.Open(documentPath, &error)) {
        PrintError(error);
        return kExitUsage;
    }

    auto job = std::make_unique<SendJob>();
    job->nRetryCount = ReadIntWriteBack(settings::kRetryCount);
    job->nSleepTime = ReadIntWriteBack(settings::kSleepTime);
    job->nCharsPerLine = ReadIntWriteBack(settings::kCharsPerLine);
    const int socketTimeout = ReadIntWriteBack(settings::kSocketTimeout);
    const MailFormat mailFormat = ChosenMailFormat(parsed);
    if (!afterFailure)
        afterFailure = ReadIntWriteBack(settings::kExceptionDialogDefault) == 0 ? FailureAnswer::Continue : FailureAnswer::Stop;

    if (mailFormat == MailFormat::Classic)
        WarnAboutClassicForm(document, sender);
    if (mailFormat == MailFormat::Classic && document.extras.sendHtml)
        PrintError(std::string("Warning: ") + kHtmlNeedsStandardForm);
    // A dry run delivers nothing, so a mark it loses when killed costs only writing that file
    // again: its marks go into the document at the end, with no journal entry per mail, and its
    // statuses are written in batches. Three system calls per mail remain: the file's open,
    // write and close. The journal stays open (and locked) all the same, so the run is seen.
    CCliSendHost host(document.records, save && !dryRunFolder ? &journal : nullptr, *afterFailure, stderr);
    std::unique_ptr<CMailDelivery> delivery;
    if (dryRunFolder) {
        host.HoldStatusLines(std::chrono::milliseconds(200));
        delivery = std::make_unique<CDryRunDelivery>(*dryRunFolder, sender, mailFormat);
    } else {
        CTransportConfig config;
        config.server = server;
        config.sender = sender;
        config.mailFormat = mailFormat;
        config.timeout = std::chrono::seconds(socketTimeout);
        // Ctrl-C must not leave the user waiting on a silent server: the attempt in flight ends
        // within a second and its record keeps its marks (at most that one may have arrived).
        config.abortRequested = [&document] { return document.m_bSending.load() == 0; };
        delivery = std::make_unique<CSmtpDelivery>(std::move(config), false);
    }

    job->pHost = &host;
    job->pDelivery = delivery.get();
    // The document stays as loaded until the run ends, so the run reads the body from it.
    job->pBodyTemplate = &document.body;
    job->strSubject = document.subject;
    job->strCc = document.extras.cc;
    job->strBcc = document.extras.bcc;
    job->strReplyTo = document.extras.replyTo;
    // The classic form has no HTML part; the preparer is spared rendering it.
    job->bSendHtml = document.extras.sendHtml && mailFormat == MailFormat::Standard;
    job->strEmailField = document.emailFieldName;
    job->strSeparator = document.separator;
    job->fieldNames = document.m_fieldNames;
    job->pSending = &document.m_bSending;
    job->pIdle = &document.m_bIdle;
    document.m_bSending = 1;
    document.m_bIdle = 0;
    InstallStopSignals(&document.m_bSending);

    const SendRunResult result = SendWorker(std::move(job));
    host.FlushPendingMark();
    // The last mail's buffers go before the document is stored, which takes its size once more.
    delivery.reset();
    (void)malloc_trim(0);

    int exitCode = result.failedCount > 0 ? kExitFailed : kExitOk;
    if (result.end == SendRunEnd::LockTimedOut || result.end == SendRunEnd::LockError)
        exitCode = kExitNoLock;
    if (!save)
        return exitCode;
    if (!host.JournalOk())
        PrintError(MarkJournalPath(documentPath) + ": a mark could not be written");
    if (host.RecordsChanged() || journalStatus == JournalStatus::Applied) {
        (void)journal.Sync();
        if (!SaveCliDocument(documentPath, document)) {
            // The marks stay in the journal, which the next run or the next open folds in.
            journal.Close();
            return kExitUsage;
        }
    }
    if (!journal.RemoveAndClose(&error))
        PrintError(error);
    return exitCode;
}
