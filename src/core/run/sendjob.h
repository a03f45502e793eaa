#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSendHost;
class CMailDelivery;
class CTemplateFileSource;

// Everything one mailing run needs, filled completely before the run starts and not touched by
// anyone else afterwards. Built by the front end's Send command; SendWorker takes it over.
struct SendJob {
    // The front end (status, records, prompts, messages); not owned, outlives the run.
    CSendHost* pHost = nullptr;
    // Where mails go; not owned, outlives the run.
    CMailDelivery* pDelivery = nullptr;
    // "Send Options"/"Connections": sessions delivering at once, each taking the next record.
    // Above 1 it needs makeDelivery and a host whose run cursor can go back (RunCursor); a run
    // with a pace (nPauseBetweenMails, nMailsPerHour) keeps to one session, as the pace asks.
    int nConnections = 1;
    // Makes the delivery of each further session (the first delivers through pDelivery).
    std::function<std::unique_ptr<CMailDelivery>()> makeDelivery;
    // Files named by tags; not owned; null for the real file system.
    CTemplateFileSource* pFiles = nullptr;

    int nRetryCount = 3;     // "Send Options"/"Retry Count": attempts per record
    int nSleepTime = 10;     // "Send Options"/"Sleep Time": pause after each failed attempt, in seconds
    int nCharsPerLine = 72;  // "Formatting"/"CharsPerLine"
    // "Send Options"/"Pause Between Mails": milliseconds between the end of one record and the
    // first attempt of the next; 0 or less for none.
    int nPauseBetweenMails = 0;
    // "Send Options"/"Mails Per Hour": the first attempts of two records are at least an hour
    // divided by this apart; 0 or less for no limit.
    int nMailsPerHour = 0;
    std::string strBody;
    // When set, the body template of the run, in place of strBody (not owned; outlives the run,
    // unchanged): a front end whose document cannot change during the run holds a large body once.
    const std::string* pBodyTemplate = nullptr;
    std::string strSubject;
    // The Cc, Bcc and Reply-To templates (CMailingExtras); empty ones add nothing to the mails.
    std::string strCc;
    std::string strBcc;
    std::string strReplyTo;
    // "Send as HTML too" (CMailingExtras::sendHtml): the standard form adds an HTML part.
    bool bSendHtml = false;
    std::string strEmailField;
    std::string strSeparator;
    // The document's non-empty field names, copied when Send runs, so the front end may rebuild
    // its own list while the run proceeds.
    std::vector<std::string> fieldNames;

    // The document's run flags (see CDocumentData); not owned. The loop goes on only while
    // *pSending is 1; anyone (a UI thread, a signal handler) may set it to 0 to abort.
    std::atomic<int>* pSending = nullptr;
    std::atomic<int>* pIdle = nullptr;

    // False: settings are read without writing missing keys back (a run that must leave every
    // file as it found it).
    bool bWriteBackSettings = true;

    // The mail lock file; empty for DefaultMailLockPath().
    std::string strLockPath;
    // The length of one unit of nSleepTime. Seconds, as the Options dialog labels the value;
    // tests shorten it.
    std::chrono::milliseconds pauseUnit{1000};
};
