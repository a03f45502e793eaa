#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>

#include "cliaccount.h"
#include "clicommon.h"
#include "clipreflight.h"
#include "clisendhost.h"
#include "run/dryrundelivery.h"
#include "mailformoption.h"
#include "testsendcommand.h"
#include "check/preflight.h"
#include "run/documentclaim.h"
#include "run/maildelivery.h"
#include "run/markjournal.h"
#include "run/runlog.h"
#include "run/sendtexts.h"
#include "run/sendworker.h"
#include "settings/settingsaccess.h"
#include "settings/settingsstore.h"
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

// What a test mail and a run's mails share on their way to the server.
CTransportConfig ServerConfig(const std::string& server, const std::string& sender, MailFormat mailFormat,
                              CSmtpAccount account, int socketTimeout)
{
    CTransportConfig config;
    config.server = server;
    config.sender = sender;
    config.mailFormat = mailFormat;
    config.account = std::move(account);
    config.timeout = std::chrono::seconds(socketTimeout);
    return config;
}

class CStderrNotices : public CTransportHost {
public:
    void ShowTransportNotice(const std::string& text) override { PrintError(text); }
};

}  // namespace

int RunSend(const std::vector<std::string>& args)
{
    CliArguments parsed;
    std::vector<OptionSpec> options = {
        {"server", true}, {"sender", true},  {"dry-run", true}, {"on-failure", true}, {"no-save", false},
        {"force", false}, {"log", true},     {"pause", true},   {"per-hour", true},   {"max-size", true},
        {"per-connection", true}, {"connections", true},
        {"test-to", true}, {"record", true}, {"mail-format", true}, {"resend-uncertain", false},
        {"mark-uncertain-sent", false}};
    options.insert(options.end(), kAccountOptions.begin(), kAccountOptions.end());
    if (!ParseOrReport("send", args, options, 1, 1, parsed))
        return kExitUsage;
    const bool force = parsed.Has("force");
    std::optional<std::uint64_t> pause;
    std::optional<std::uint64_t> perHour;
    std::optional<std::uint64_t> perConnection;
    std::optional<std::uint64_t> connections;
    std::optional<std::uint64_t> maxSize;
    std::optional<std::uint64_t> recordNumber;
    if (!ParseNumberOption(parsed, "pause", "send", 0, pause) || !ParseNumberOption(parsed, "per-hour", "send", 0, perHour) ||
        !ParseNumberOption(parsed, "max-size", "send", 1, maxSize) ||
        !ParseNumberOption(parsed, "per-connection", "send", 1, perConnection) ||
        !ParseNumberOption(parsed, "connections", "send", 1, connections) ||
        !ParseNumberOption(parsed, "record", "send", 1, recordNumber))
        return kExitUsage;
    const std::optional<std::string> testTo = parsed.Value("test-to");
    if (recordNumber && !testTo)
        return UsageError("send", "'--record' goes with '--test-to'");
    if (testTo && testTo->empty())
        return UsageError("send", "'--test-to' needs an address");
    constexpr std::uint64_t kIntLimit = 2147483647;
    if ((pause && *pause > kIntLimit) || (perHour && *perHour > kIntLimit))
        return UsageError("send", "'--pause' and '--per-hour' take at most 2147483647");
    if ((perConnection && *perConnection > kIntLimit) || (connections && *connections > kIntLimit))
        return UsageError("send", "'--per-connection' and '--connections' take at most 2147483647");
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
    if (!CheckMailFormatOption("send", parsed))
        return kExitUsage;
    if (resendUncertain && markUncertainSent)
        return UsageError("send", "'--resend-uncertain' and '--mark-uncertain-sent' exclude each other");
    // A dry run that saves nothing must change nothing but its folder: not even missing keys.
    const bool writeBack = !(dryRunFolder && !save);
    const auto readInt = [writeBack](const IntSetting& setting) {
        return ReadInt(setting, WriteBack{writeBack});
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
    // A dry run logs in nowhere, so it asks for no secret.
    CSmtpAccount account;
    if (!dryRunFolder && !BuildCliAccount(parsed, &account, &error))
        return UsageError("send", error);

    if (testTo) {
        // A test send reads the document and changes nothing of it, so it claims nothing.
        CDocumentData document;
        if (!LoadCliDocument(documentPath, document, false))
            return kExitUsage;
        (void)ApplyMarkJournal(documentPath, document.records);
        const int socketTimeout = ReadIntWriteBack(settings::kSocketTimeout);
        const std::optional<MailFormat> mailFormat = ChosenMailFormat(parsed);
        if (!mailFormat)
            return kExitUsage;
        std::unique_ptr<CMailDelivery> delivery;
        if (dryRunFolder) {
            if (!EnsureFolder(*dryRunFolder))
                return kExitUsage;
            delivery = std::make_unique<CDryRunDelivery>(*dryRunFolder, sender, *mailFormat);
        } else {
            // The test mail goes out as the run's mails would: same form, same account.
            delivery = std::make_unique<CSmtpDelivery>(
                ServerConfig(server, sender, *mailFormat, std::move(account), socketTimeout), false);
        }
        CStderrNotices notices;
        return RunTestSend(document, MakeCheckInput(document, sender, maxSize), *testTo,
                           static_cast<std::size_t>(recordNumber.value_or(0)), force, *delivery, notices);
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
    journal.SetSynced(!dryRunFolder);
    const auto giveUp = [&journal] {
        journal.Discard();
        return kExitUsage;
    };
    CDocumentData document;
    if (!LoadCliDocument(documentPath, document, false))
        return giveUp();
    // The file's bytes are gone once the document is read; the heap would keep their pages for a
    // reuse that a large body's buffers, a little larger, never make.
    (void)malloc_trim(0);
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

    // Mail cannot be called back: the records the check finds fault with stay behind.
    const MailingCheckInput checkInput = MakeCheckInput(document, sender, maxSize, writeBack);
    const MailingCheckResult check = CheckMailing(document.records.Records(), checkInput);
    PrintFindings(stderr, check.findings);
    std::map<std::size_t, HeldBackRecord> heldBack;
    if (!check.findings.empty()) {
        const std::size_t problems = check.ProblemRecords().size();
        if (force) {
            PrintError("Sending " + std::to_string(problems) + " records with problems anyway (--force).");
        } else {
            PrintError(std::to_string(problems) + " records with problems are not sent (--force sends them anyway).");
            heldBack = CollectHeldBack(document.records.Records(), checkInput, check);
        }
    }

    // A dry run sends nothing, so it logs only when asked to.
    CRunLog runLog;
    std::string logPath;
    if (const auto given = parsed.Value("log"))
        logPath = *given;
    else if (!dryRunFolder)
        logPath = ResolveRunLogPath(ReadString(settings::kLogFileName, WriteBack{writeBack}), documentPath);
    if (!logPath.empty() && !runLog.Open(logPath, &error)) {
        PrintError(error);
        return giveUp();
    }

    auto job = std::make_unique<SendJob>();
    job->nRetryCount = readInt(settings::kRetryCount);
    job->nSleepTime = readInt(settings::kSleepTime);
    job->nCharsPerLine = readInt(settings::kCharsPerLine);
    job->nPauseBetweenMails = pause ? static_cast<int>(*pause) : readInt(settings::kPauseBetweenMails);
    job->nMailsPerHour = perHour ? static_cast<int>(*perHour) : readInt(settings::kMailsPerHour);
    job->bWriteBackSettings = writeBack;
    const int socketTimeout = readInt(settings::kSocketTimeout);
    const std::optional<MailFormat> chosenFormat = ChosenMailFormat(parsed, writeBack);
    if (!chosenFormat)
        return giveUp();
    const MailFormat mailFormat = *chosenFormat;
    if (!afterFailure)
        afterFailure = readInt(settings::kExceptionDialogDefault) == 0 ? FailureAnswer::Continue : FailureAnswer::Stop;

    if (mailFormat == MailFormat::Classic)
        WarnAboutClassicForm(document, sender);
    if (mailFormat == MailFormat::Classic && document.extras.sendHtml)
        PrintError(std::string("Warning: ") + kHtmlNeedsStandardForm);
    // A dry run delivers nothing, so a mark it loses when killed costs only writing that file
    // again: its marks go into the document at the end, with no journal entry per mail, and its
    // statuses are written in batches. Three system calls per mail remain: the file's open,
    // write and close. The journal stays open (and locked) all the same, so the run is seen.
    CCliSendHost host(document.records, save && !dryRunFolder ? &journal : nullptr, *afterFailure, stderr);
    host.LeaveOut(leftOut);
    host.HoldBack(std::move(heldBack));
    if (runLog.IsOpen())
        host.SetRunLog(&runLog);
    std::unique_ptr<CMailDelivery> delivery;
    if (dryRunFolder) {
        host.HoldStatusLines(std::chrono::milliseconds(200));
        delivery = std::make_unique<CDryRunDelivery>(*dryRunFolder, sender, mailFormat);
    } else {
        CTransportConfig config = ServerConfig(server, sender, mailFormat, std::move(account), socketTimeout);
        // Ctrl-C must not leave the user waiting on a silent server: the attempt in flight ends
        // within a second and its record keeps its marks (at most that one may have arrived).
        config.abortRequested = [&document] { return document.m_bSending.load() == 0; };
        config.mailsPerConnection =
            perConnection ? static_cast<int>(*perConnection) : readInt(settings::kMailsPerConnection);
        job->nConnections = connections ? static_cast<int>(*connections) : readInt(settings::kConnections);
        job->makeDelivery = [config] { return std::make_unique<CSmtpDelivery>(config, false); };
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
    const bool locked = result.end != SendRunEnd::LockTimedOut && result.end != SendRunEnd::LockError;
    if (locked) {
        host.ReportHeldBackLeft();
        for (const std::string& line : host.Report().SummaryLines(document.records.Records()))
            PrintError(line);
    }
    if (!host.RunLogOk())
        PrintError(runLog.Path() + ": a line of the run log could not be written");
    // The last mail's buffers go before the document is stored, which takes its size once more.
    delivery.reset();
    (void)malloc_trim(0);

    int exitCode = result.failedCount > 0 || !host.JournalOk()                    ? kExitFailed
                   : host.Report().Count(CRunReport::Kind::Skipped) > 0 ? kExitProblems
                                                                         : kExitOk;
    if (!locked)
        exitCode = kExitNoLock;
    std::vector<std::size_t> stillUncertain(leftOut.begin(), leftOut.end());
    for (const std::size_t cut : host.OpenAttempts()) {
        PrintError("Record " + std::to_string(cut + 1) + " (" + document.records.GetRecord(cut).text +
                   ") may have been mailed: its attempt was cut short");
        stillUncertain.insert(std::lower_bound(stillUncertain.begin(), stillUncertain.end(), cut), cut);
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
