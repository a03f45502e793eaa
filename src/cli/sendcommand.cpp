#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "clicommon.h"
#include "clisendhost.h"
#include "dryrundelivery.h"
#include "run/documentclaim.h"
#include "run/maildelivery.h"
#include "run/markjournal.h"
#include "run/sendtexts.h"
#include "run/sendworker.h"
#include "settings/settingsaccess.h"
#include "settings/settingsstore.h"
#include "settings/transportsettings.h"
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

// The settings and transport files are read whole: a device or a pipe in their place is refused
// before the run rather than read without end.
bool IsPlainFileOrMissing(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return true;
    PrintError(path + ": not a regular file");
    return false;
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
    const std::vector<OptionSpec> options = {{"server", true},           {"sender", true},
                                             {"dry-run", true},          {"on-failure", true},
                                             {"no-save", false},         {"resend-uncertain", false},
                                             {"mark-uncertain-sent", false}};
    if (!ParseOrReport("send", args, options, 1, 1, parsed))
        return kExitUsage;
    const std::string& documentPath = parsed.positional[0];
    const std::optional<std::string> dryRunFolder = parsed.Value("dry-run");
    const bool save = !parsed.Has("no-save");
    const bool resendUncertain = parsed.Has("resend-uncertain");
    const bool markUncertainSent = parsed.Has("mark-uncertain-sent");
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
    if (resendUncertain && markUncertainSent)
        return UsageError("send", "'--resend-uncertain' and '--mark-uncertain-sent' exclude each other");
    // A dry run that saves nothing must change nothing but its folder: not even missing keys.
    const bool writeBack = !(dryRunFolder && !save);
    const auto readInt = [writeBack](const IntSetting& setting) {
        return writeBack ? ReadIntWriteBack(setting) : ReadInt(setting);
    };
    for (const std::string& path : {DefaultSettingsPath(), MachineTransportPath(), UserTransportPath()}) {
        if (!IsPlainFileOrMissing(path))
            return kExitUsage;
    }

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
    if (SenderHoldsLineBreak(sender)) {
        PrintError(kSenderHoldsLineBreak);
        return kExitUsage;
    }
    std::string error;
    CServerAddress address;
    if (!dryRunFolder && !ParseServerSetting(server, &address, &error)) {
        PrintError(server + ": " + error);
        return kExitUsage;
    }

    // The run owns its document before it reads anything of it: no other run, through whatever
    // name, can then change the marks it is about to read. The journal is locked before the
    // document is read, so a run that ends meanwhile (it saves the document, then removes the
    // journal) is either still seen holding the journal or has already saved.
    CDocumentClaim claim;
    if (!claim.Claim(documentPath, &error)) {
        PrintError(error);
        return kExitUsage;
    }
    CMarkJournal journal;
    if (save && !journal.Open(documentPath, &error)) {
        PrintError(error);
        return kExitUsage;
    }
    const auto giveUp = [&journal] {
        journal.Discard();
        return kExitUsage;
    };
    CDocumentData document;
    if (!LoadCliDocument(documentPath, document, false))
        return giveUp();
    // Marks of an earlier run that never saved them: a record it delivered is not mailed again.
    std::vector<std::size_t> uncertain;
    const JournalStatus journalStatus =
        save ? journal.ApplyTo(document.records, nullptr, &uncertain, &error)
             : ApplyMarkJournal(documentPath, document.records, nullptr, &error, &uncertain);
    if (journalStatus == JournalStatus::Busy || journalStatus == JournalStatus::Error) {
        PrintError(error);
        return giveUp();
    }
    if (dryRunFolder && !EnsureFolder(*dryRunFolder))
        return giveUp();

    // Records whose mail was in flight when an earlier run died: mailed again, marked sent, or
    // (by default) left alone and listed, since they may have arrived.
    std::set<std::size_t> leftOut;
    bool markedUncertain = false;
    for (const std::size_t index : uncertain) {
        const std::string line = "Record " + std::to_string(index + 1) + " (" + document.records.GetRecord(index).text +
                                 ") may have been mailed by a run that was cut short: ";
        if (resendUncertain) {
            PrintError(line + "mailing it again");
        } else if (markUncertainSent) {
            document.records.SetSent(index, 1);
            document.records.SetActive(index, 0);
            markedUncertain = true;
            if (save && !journal.Append(index, document.records.GetRecord(index).text, true, true)) {
                PrintError(journal.LastError());
                return giveUp();
            }
            PrintError(line + "marked sent");
        } else {
            leftOut.insert(index);
            PrintError(line + "left out (--resend-uncertain mails it again, --mark-uncertain-sent marks it sent)");
        }
    }

    auto job = std::make_unique<SendJob>();
    job->nRetryCount = readInt(settings::kRetryCount);
    job->nSleepTime = readInt(settings::kSleepTime);
    job->nCharsPerLine = readInt(settings::kCharsPerLine);
    job->bWriteBackSettings = writeBack;
    const int socketTimeout = readInt(settings::kSocketTimeout);
    if (!afterFailure)
        afterFailure = readInt(settings::kExceptionDialogDefault) == 0 ? FailureAnswer::Continue : FailureAnswer::Stop;

    CCliSendHost host(document.records, save ? &journal : nullptr, *afterFailure, stderr);
    host.LeaveOut(leftOut);
    std::unique_ptr<CMailDelivery> delivery;
    if (dryRunFolder) {
        delivery = std::make_unique<CDryRunDelivery>(*dryRunFolder, sender);
    } else {
        CTransportConfig config;
        config.server = server;
        config.sender = sender;
        config.timeout = std::chrono::seconds(socketTimeout);
        // Ctrl-C must not leave the user waiting on a silent server: the attempt in flight ends
        // within a second and its record keeps its marks (at most that one may have arrived).
        config.abortRequested = [&document] { return document.m_bSending.load() == 0; };
        delivery = std::make_unique<CSmtpDelivery>(std::move(config), false);
    }

    job->pHost = &host;
    job->pDelivery = delivery.get();
    job->strBody = document.body;
    job->strSubject = document.subject;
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

    int exitCode = result.failedCount > 0 || !host.JournalOk() ? kExitFailed : kExitOk;
    if (result.end == SendRunEnd::LockTimedOut || result.end == SendRunEnd::LockError)
        exitCode = kExitNoLock;
    std::vector<std::size_t> stillUncertain(leftOut.begin(), leftOut.end());
    if (const std::optional<std::size_t> cut = host.OpenAttempt()) {
        PrintError("Record " + std::to_string(*cut + 1) + " (" + document.records.GetRecord(*cut).text +
                   ") may have been mailed: its attempt was cut short");
        stillUncertain.insert(std::lower_bound(stillUncertain.begin(), stillUncertain.end(), *cut), *cut);
    }
    if (!save)
        return exitCode;
    if (host.RecordsChanged() || journalStatus == JournalStatus::Applied || markedUncertain) {
        (void)journal.Sync();
        if (!SaveCliDocument(documentPath, document)) {
            // The marks stay in the journal, which the next run or the next open folds in.
            journal.Close();
            return kExitUsage;
        }
    }
    // Only now that the document holds the marks may the journal go (or shrink to the records
    // still uncertain).
    if (!journal.Finish(document.records, stillUncertain, &error))
        PrintError(error);
    return exitCode;
}
