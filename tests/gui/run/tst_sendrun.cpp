// Mailing runs from a document window, end to end: the real main frame and panes, the core send
// loop on its worker thread, and real SMTP peers on 127.0.0.1.

#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>
#include <memory>
#include <unistd.h>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
#include "app/sendcommands.h"
#include "document/documentfile.h"
#include "document/quillerydoc.h"
#include "fileio/wholefile.h"
#include "editor/messageview.h"
#include "guitestsupport.h"
#include "records/destinationsview.h"
#include "records/recordlistbox.h"
#include "run/documentclaim.h"
#include "run/maillock.h"
#include "run/markjournal.h"
#include "run/sendexceptiondlg.h"
#include "run/sendrun.h"
#include "run/sendtexts.h"
#include "sendtestsupport.h"
#include "serverprocess.h"
#include "settings/settingsaccess.h"
#include "transport/mailform.h"
#include "settings/transportsettings.h"

namespace {

const char* const kPython = "/usr/bin/python3";
const int kRunTimeoutMs = 20000;

std::vector<CRecord> Records(std::initializer_list<const char*> texts)
{
    std::vector<CRecord> records;
    for (const char* text : texts)
        records.push_back(CRecord{text, 1, 0});
    return records;
}

QString ToQ(const std::string& text)
{
    return QString::fromLatin1(text.c_str());
}

}  // namespace

class TestSendRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void ThreeRecordsAreDeliveredMarkedAndSaved();
    void MailsPerConnectionCarriesTheRunOverOneSession();
    void FailingServerRetriesThenPromptTakesDefault();
    void StopAtPromptLeavesLaterRecordsActiveAndMarksDurable();
    void AbortBetweenAttemptsLeavesRecordUntouched();
    void AbortWhileServerIsSilentEndsTheAttempt();
    void LockHeldElsewhereDisablesSendAndAbortEndsWait();
    void CloseIsRefusedDuringRun();
    void FrameDestroyedDuringRunEndsWorkerAndKeepsMarks();
    void MissingServerAsksForOptionsThenRefuses();
    void SenderWithALineBreakAsksForOptionsThenRefuses();
    void UncertainRecordsAreSentAgainMarkedSentOrLeft();
    void DocumentMailedByAnotherRunIsRefused();
    void JournalThatCannotBeWrittenStopsTheRunBeforeAnyMail();
    void DocumentReplacedOnDiskSinceOpeningIsNotMailedFrom();
    void WorkerThatCannotStartLeavesDocumentIdle();
    void TypedScriptsWarnOnceInClassicAndArriveIntactInStandard();

private:
    void UseServer(int port);
    bool StartSmtpServer();
    bool StartFailingServer();
    void Send();
    bool WaitForRunEnd(int timeoutMs = kRunTimeoutMs);
    CRecordListBox* RecordList() const;
    std::vector<int> Marks(bool sent) const;
    QString MailFile(int number, const char* suffix) const;
    bool HoldLockElsewhere(QProcess& holder);

    std::unique_ptr<CSettingsSandbox> m_sandbox;
    std::unique_ptr<CTempFolder> m_mailFolder;
    std::unique_ptr<CServerProcess> m_server;
    std::unique_ptr<CMainFrame> m_frame;
    CSendCommands* m_commands = nullptr;
    CChildFrame* m_child = nullptr;
    std::unique_ptr<QSignalSpy> m_finished;
    QStringList m_statuses;
};

void TestSendRun::init()
{
    m_sandbox = std::make_unique<CSettingsSandbox>();
    m_mailFolder = std::make_unique<CTempFolder>();
    m_server = std::make_unique<CServerProcess>();
    QVERIFY(WriteQuickRunSettings(1));

    m_frame = std::make_unique<CMainFrame>();
    m_commands = InstallSendCommands(m_frame.get());
    m_child = m_frame->NewDocument();
    m_frame->show();
    m_finished = std::make_unique<QSignalSpy>(m_commands, &CSendCommands::runFinished);
    m_statuses.clear();
    connect(m_frame->statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            m_statuses.append(text);
    });
    m_child->Panes().message->SetSubject("Hello");
    m_child->Panes().message->SetBody("Body text\r\n");
}

void TestSendRun::cleanup()
{
    // A run a failed test left behind must not outlive its window.
    if (m_commands && m_child)
        if (CSendRun* run = m_commands->RunOf(m_child->Document()))
            run->TearDown();
    m_finished.reset();
    m_frame.reset();
    m_child = nullptr;
    m_commands = nullptr;
    m_server.reset();
    m_mailFolder.reset();
    m_sandbox.reset();
}

void TestSendRun::UseServer(int port)
{
    QCOMPARE(SaveTransportSettings("127.0.0.1:" + std::to_string(port), "sender@example.com"), kTransportOk);
}

bool TestSendRun::StartSmtpServer()
{
    std::string error;
    if (!m_server->Start({kPython, std::string(QUILLERY_TEST_SUPPORT_DIR) + "/smtp_server.py", m_mailFolder->Path(),
                          "--lifetime", "60"},
                         10000, &error)) {
        qWarning("%s", error.c_str());
        return false;
    }
    UseServer(m_server->Port());
    return true;
}

bool TestSendRun::StartFailingServer()
{
    // Refuses the greeting for now (a temporary 421, so the run retries), then goes away: the
    // first attempt fails at once and later ones find nobody listening, which fails just as fast.
    std::string error;
    if (!m_server->Start({kPython, std::string(QUILLERY_TEST_SUPPORT_DIR) + "/scripted_smtp_server.py",
                          m_mailFolder->File("transcript"), "--lifetime", "30", "send:421 Service not available, try later\\r\\n",
                          "close"},
                         10000, &error)) {
        qWarning("%s", error.c_str());
        return false;
    }
    UseServer(m_server->Port());
    return true;
}

void TestSendRun::Send()
{
    m_commands->UpdateCommandStates();
    QVERIFY(m_frame->Action(command::kSend)->isEnabled());
    m_frame->Action(command::kSend)->trigger();
}

bool TestSendRun::WaitForRunEnd(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_finished->count() == 1; }, timeoutMs);
}

CRecordListBox* TestSendRun::RecordList() const
{
    return RecordListOf(m_child);
}

std::vector<int> TestSendRun::Marks(bool sent) const
{
    return RecordMarks(m_child, sent);
}

QString TestSendRun::MailFile(int number, const char* suffix) const
{
    return QString::fromStdString(m_mailFolder->Path()) + QStringLiteral("/mail-%1.%2").arg(number, 4, 10, QLatin1Char('0')).arg(QLatin1String(suffix));
}

bool TestSendRun::HoldLockElsewhere(QProcess& holder)
{
    // One process that holds the lock until it is killed (or a minute has passed).
    const char* const script = "import fcntl, sys, time\n"
                               "f = open(sys.argv[1], 'a')\n"
                               "fcntl.flock(f, fcntl.LOCK_EX)\n"
                               "time.sleep(60)\n";
    holder.start(QString::fromLatin1(kPython), {QStringLiteral("-c"), QString::fromLatin1(script),
                                                QFile::decodeName(DefaultMailLockPath().c_str())});
    if (!holder.waitForStarted(5000))
        return false;
    return QTest::qWaitFor([] { return !TryMailLockFree(); }, 5000);
}

void TestSendRun::ThreeRecordsAreDeliveredMarkedAndSaved()
{
    QVERIFY(StartSmtpServer());
    RecordList()->SetRecords(Records({"a@example.com", "b@example.com", "c@example.com"}));
    const QString path = QDir(m_sandbox->Folder()).filePath(QStringLiteral("mailing.qlr"));
    QVERIFY(m_child->SaveTo(path));
    CModalResponder responder;
    responder.mainWindow = m_frame.get();

    Send();
    QCOMPARE(m_child->Document()->m_bIdle.load(), 0);
    QVERIFY(m_frame->Action(command::kAbortSend)->isEnabled());
    QVERIFY(WaitForRunEnd());

    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kMessageSent)});
    QCOMPARE(responder.captions, QStringList{QStringLiteral("Quillery")});
    QVERIFY(responder.allOverMainWindow);
    QVERIFY(responder.prompts.isEmpty());
    QCOMPARE(Marks(true), (std::vector<int>{1, 1, 1}));
    QCOMPARE(Marks(false), (std::vector<int>{0, 0, 0}));
    QCOMPARE(m_statuses.last(), ToQ(FormatSendStatus("c@example.com", 3, 0, 0)));
    QVERIFY(m_statuses.contains(ToQ(FormatSendStatus("a@example.com", 0, 0, 0))));
    for (int i = 1; i <= 3; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(MailFile(i, "json")), 5000);
        const QByteArray envelope = ReadWholeFileForTest(MailFile(i, "json"));
        QVERIFY2(envelope.contains(QByteArray(1, char('a' + i - 1)) + "@example.com"), envelope.constData());
        QVERIFY(ReadWholeFileForTest(MailFile(i, "eml")).contains("Subject: Hello\r\n"));
    }
    // The marks left the modified flag alone; the unmodified document was saved with them and
    // the journal is gone.
    QVERIFY(!m_child->Document()->IsModified());
    const LoadedRecords onDisk = LoadRecordMarks(QFile::encodeName(path).toStdString(), false);
    QVERIFY(onDisk.ok);
    QCOMPARE(onDisk.sent, (std::vector<int>{1, 1, 1}));
    QCOMPARE(onDisk.active, (std::vector<int>{0, 0, 0}));
    QVERIFY(!QFile::exists(path + QStringLiteral(".marks")));
    QCOMPARE(m_child->Document()->m_bSending.load(), 0);
    QCOMPARE(m_child->Document()->m_bIdle.load(), 1);
    QVERIFY(m_commands->ProgressBar()->isHidden());
    QCOMPARE(m_commands->ProgressBar()->value(), 3);
    QCOMPARE(m_commands->ProgressBar()->maximum(), 3);
    QTRY_VERIFY(m_frame->Action(command::kSend)->isEnabled());
    QVERIFY(!m_frame->Action(command::kAbortSend)->isEnabled());
}

void TestSendRun::MailsPerConnectionCarriesTheRunOverOneSession()
{
    // The scripted server takes one connection only: a second one would find no greeting.
    std::vector<std::string> argv = {kPython, std::string(QUILLERY_TEST_SUPPORT_DIR) + "/scripted_smtp_server.py",
                                     m_mailFolder->File("transcript"), "--lifetime", "30",
                                     "send:220 hi\\r\\n", "line", "send:250 hi\\r\\n"};
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            argv.insert(argv.end(), {"line", "send:250 reset\\r\\n"});
        argv.insert(argv.end(), {"line", "send:250 ok\\r\\n", "line", "send:250 ok\\r\\n", "line",
                                 "send:354 go\\r\\n", "data", "send:250 queued\\r\\n"});
    }
    QVERIFY(m_server->Start(argv));
    UseServer(m_server->Port());
    QVERIFY(WriteInt(settings::kMailsPerConnection, 5));
    RecordList()->SetRecords(Records({"a@example.com", "b@example.com", "c@example.com"}));
    CModalResponder responder;
    responder.mainWindow = m_frame.get();

    Send();
    QVERIFY(WaitForRunEnd());
    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kMessageSent)});
    QCOMPARE(Marks(true), (std::vector<int>{1, 1, 1}));
    // The end of the run ends the session.
    QVERIFY(m_server->WaitForExit(5000));
    const std::string transcript = ReadWholeFile(m_mailFolder->File("transcript"));
    const auto count = [&transcript](const std::string& what) {
        int n = 0;
        for (std::size_t at = transcript.find(what); at != std::string::npos; at = transcript.find(what, at + 1))
            ++n;
        return n;
    };
    QCOMPARE(count("EHLO "), 1);
    QCOMPARE(count("RSET\r\n"), 2);
    QCOMPARE(count("\r\n.\r\n"), 3);
    QVERIFY(transcript.size() >= 6 && transcript.compare(transcript.size() - 6, 6, "QUIT\r\n") == 0);
}

void TestSendRun::FailingServerRetriesThenPromptTakesDefault()
{
    QVERIFY(StartFailingServer());
    QVERIFY(WriteInt(settings::kRetryCount, 2));
    RecordList()->SetRecords(Records({"x@example.com"}));
    CModalResponder responder(CModalResponder::Prompt::CountDown);
    responder.mainWindow = m_frame.get();
    QString secondsAtPrompt;
    responder.onPrompt = [&](CSendExceptionDlg& prompt) {
        secondsAtPrompt = prompt.TimeLeftLabel()->text();
        QVERIFY(prompt.isModal());
    };

    Send();
    QVERIFY(WaitForRunEnd());

    const std::string x = "x@example.com";
    // Each failed attempt's reason shows through the pause that follows it.
    const QString refused =
        QStringLiteral("greeting failed: the server answered 421, expected 220: \"421 Service not available, try later\"");
    // The second attempt finds the server gone or going: either way it fails with a reason.
    QCOMPARE(m_statuses.size(), 6);
    const QString gone = m_statuses.at(3);
    QVERIFY2(gone.startsWith(QStringLiteral("cannot connect to 127.0.0.1: ")) ||
                 gone.startsWith(QStringLiteral("greeting failed: ")),
             qPrintable(gone));
    QCOMPARE(m_statuses, QStringList({ToQ(FormatSendStatus(x, 0, 0, 0)), refused, ToQ(FormatSendStatus(x, 0, 0, 1)), gone,
                                      ToQ(FormatSendStatus(x, 0, 0, 2)), ToQ(FormatSendStatus(x, 0, 1, 2))}));
    QVERIFY(m_statuses.at(2).endsWith(QStringLiteral(" 1st retry")));
    QVERIFY(m_statuses.at(4).endsWith(QStringLiteral(" 2nd retry")));
    // The prompt names the last attempt's failure on a line under its text.
    QCOMPARE(responder.prompts, QStringList{QStringLiteral("Error while sending to 'x@example.com'.\n") + gone});
    QCOMPARE(secondsAtPrompt, QStringLiteral("1"));
    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kMessageSentNotToAll)});
    QVERIFY(responder.allOverMainWindow);
    // Skipped after the prompt's default: deactivated, not sent.
    QCOMPARE(Marks(false), std::vector<int>{0});
    QCOMPARE(Marks(true), std::vector<int>{0});
    // The last retry text does not outlive the run.
    QTRY_VERIFY(m_frame->statusBar()->currentMessage().isEmpty());
}

void TestSendRun::StopAtPromptLeavesLaterRecordsActiveAndMarksDurable()
{
    QVERIFY(StartSmtpServer());
    QVERIFY(WriteInt(settings::kExceptionDialogTimeout, 30));
    // The server refuses the mistyped address of the second record.
    RecordList()->SetRecords(Records({"a@example.com", "defer-b@example.com", "c@example.com"}));
    const QString path = QDir(m_sandbox->Folder()).filePath(QStringLiteral("stop.qlr"));
    QVERIFY(m_child->SaveTo(path));
    const std::string nativePath = QFile::encodeName(path).toStdString();
    const QString copy = QDir(m_sandbox->Folder()).filePath(QStringLiteral("copy.qlr"));
    CModalResponder responder(CModalResponder::Prompt::No);
    LoadedRecords atPrompt;
    responder.onPrompt = [&](CSendExceptionDlg&) {
        // While the worker waits for the answer, the first record's marks are already on disk:
        // a crash now would not lose them. (The run holds its journal; a copy is read.)
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral(".marks"));
        QVERIFY(QFile::copy(path, copy));
        QVERIFY(QFile::copy(path + QStringLiteral(".marks"), copy + QStringLiteral(".marks")));
        atPrompt = LoadRecordMarks(QFile::encodeName(copy).toStdString(), true);
        // The window stays editable during the run; the edit does not reach the run.
        QTest::keyClicks(m_child->Panes().message->SubjectEdit(), QStringLiteral(" again"));
    };

    Send();
    QVERIFY(WaitForRunEnd());

    QVERIFY(atPrompt.ok);
    QCOMPARE(atPrompt.sent, (std::vector<int>{1, 0, 0}));
    QCOMPARE(atPrompt.active, (std::vector<int>{0, 1, 1}));
    QCOMPARE(responder.prompts, QStringList{QStringLiteral("Error while sending to 'defer-b@example.com'.\nRCPT failed: the "
                                                           "server answered 451, expected 250: \"451 4.3.0 Try again "
                                                           "later\"")});
    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kErrorWhileSending)});
    QCOMPARE(Marks(true), (std::vector<int>{1, 0, 0}));
    QCOMPARE(Marks(false), (std::vector<int>{0, 1, 1}));
    QCOMPARE(RecordList()->List().Cursor(), CRecordList::kBeforeFirst);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(MailFile(1, "json")), 5000);
    QVERIFY(!QFile::exists(MailFile(2, "json")));
    QVERIFY(ReadWholeFileForTest(MailFile(1, "eml")).contains("Subject: Hello\r\n"));
    // The document was edited, so it is not written behind the user's back: the journal keeps
    // the marks for the next open.
    QVERIFY(m_child->Document()->IsModified());
    QVERIFY(QFile::exists(path + QStringLiteral(".marks")));
    QCOMPARE(LoadRecordMarks(nativePath, true).sent, (std::vector<int>{1, 0, 0}));
    QCOMPARE(LoadRecordMarks(nativePath, false).sent, (std::vector<int>{0, 0, 0}));

    // Opening the file with its journal (here: a copy of both, as a killed program leaves them)
    // folds the marks into the document and its file.
    const QString reopened = QDir(m_sandbox->Folder()).filePath(QStringLiteral("reopened.qlr"));
    QVERIFY(QFile::copy(path, reopened));
    QVERIFY(QFile::copy(path + QStringLiteral(".marks"), reopened + QStringLiteral(".marks")));
    CChildFrame* other = m_frame->OpenDocumentFile(reopened);
    QVERIFY(other);
    std::vector<int> reopenedSent;
    for (const CRecord& record : other->Panes().destinations->findChild<CRecordListBox*>()->List().Records())
        reopenedSent.push_back(record.sent);
    QCOMPARE(reopenedSent, (std::vector<int>{1, 0, 0}));
    QVERIFY(!other->Document()->IsModified());
    QVERIFY(!QFile::exists(reopened + QStringLiteral(".marks")));
    QCOMPARE(LoadRecordMarks(QFile::encodeName(reopened).toStdString(), false).sent, (std::vector<int>{1, 0, 0}));

    // Saving the edited document puts the marks into its file and ends the journal.
    QVERIFY(m_child->SaveTo(path));
    QVERIFY(!QFile::exists(path + QStringLiteral(".marks")));
    QCOMPARE(LoadRecordMarks(nativePath, false).sent, (std::vector<int>{1, 0, 0}));
}

void TestSendRun::AbortBetweenAttemptsLeavesRecordUntouched()
{
    QVERIFY(StartFailingServer());
    QVERIFY(WriteInt(settings::kRetryCount, 3));
    // Long enough that only the abort can end the pause within the wait below.
    QVERIFY(WriteInt(settings::kSleepTime, 60));
    RecordList()->SetRecords(Records({"x@example.com", "y@example.com"}));
    CModalResponder responder;

    Send();
    // The scripted server ends once the first attempt has failed; the worker is then pausing.
    // Polled, so the UI thread keeps serving the worker's requests meanwhile.
    QVERIFY(QTest::qWaitFor([this] { return m_server->WaitForExit(0); }, 10000));
    QTest::qWait(200);
    m_frame->Action(command::kAbortSend)->trigger();
    QCOMPARE(m_child->Document()->m_bSending.load(), 0);
    QVERIFY(!m_frame->Action(command::kAbortSend)->isEnabled());
    QVERIFY(WaitForRunEnd(10000));

    QCOMPARE(responder.messages, QStringList({QString::fromLatin1(kSendAborted), QString::fromLatin1(kMessageSent)}));
    QVERIFY(responder.prompts.isEmpty());
    QCOMPARE(Marks(false), (std::vector<int>{1, 1}));
    QCOMPARE(Marks(true), (std::vector<int>{0, 0}));
    for (const QString& status : m_statuses)
        QVERIFY2(!status.contains(QStringLiteral("y@example.com")), qPrintable(status));
}

void TestSendRun::AbortWhileServerIsSilentEndsTheAttempt()
{
    // A server that greets, takes HELO and then never answers: only the abort can end the wait
    // long before the socket time-out.
    std::string error;
    QVERIFY(m_server->Start({kPython, std::string(QUILLERY_TEST_SUPPORT_DIR) + "/scripted_smtp_server.py",
                             m_mailFolder->File("transcript"), "--lifetime", "30", "send:220 ready\\r\\n", "line",
                             "hang"},
                            10000, &error));
    UseServer(m_server->Port());
    // Attempts left: the aborted record counts neither as sent nor as failed.
    QVERIFY(WriteInt(settings::kRetryCount, 2));
    QVERIFY(WriteInt(settings::kSleepTime, 60));
    QVERIFY(WriteInt(settings::kSocketTimeout, 60));
    RecordList()->SetRecords(Records({"x@example.com"}));
    CModalResponder responder;

    Send();
    QTRY_VERIFY_WITH_TIMEOUT(m_statuses.contains(ToQ(FormatSendStatus("x@example.com", 0, 0, 0))), 10000);
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    m_frame->Action(command::kAbortSend)->trigger();
    QVERIFY(WaitForRunEnd(10000));
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(responder.prompts.isEmpty());
    QCOMPARE(Marks(false), (std::vector<int>{1}));
    QCOMPARE(Marks(true), (std::vector<int>{0}));
}

void TestSendRun::LockHeldElsewhereDisablesSendAndAbortEndsWait()
{
    QVERIFY(WriteInt(settings::kMailMutexTimeout, 30000));
    UseServer(9);  // never reached: the run ends before any record
    RecordList()->SetRecords(Records({"a@example.com"}));
    QProcess holder;
    QVERIFY(HoldLockElsewhere(holder));
    // The refresh notices another program's run without any action here.
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->Action(command::kSend)->isEnabled(), 3000);

    // Chosen just before the refresh caught up: the worker waits for the lock.
    CModalResponder responder;
    m_commands->Send();
    QVERIFY(m_commands->RunOf(m_child->Document()));
    QTest::qWait(300);
    QCOMPARE(m_finished->count(), 0);
    QVERIFY(m_frame->Action(command::kAbortSend)->isEnabled());
    m_frame->Action(command::kAbortSend)->trigger();
    QVERIFY(WaitForRunEnd(5000));
    QCOMPARE(responder.messages, QStringList({QString::fromLatin1(kSendAborted), QString::fromLatin1(kMessageSent)}));
    QVERIFY(m_statuses.isEmpty());
    QCOMPARE(Marks(false), std::vector<int>{1});

    holder.kill();
    QVERIFY(holder.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(m_frame->Action(command::kSend)->isEnabled(), 3000);
}

void TestSendRun::CloseIsRefusedDuringRun()
{
    UseServer(9);
    QProcess holder;
    QVERIFY(HoldLockElsewhere(holder));
    m_commands->Send();
    QCOMPARE(m_child->Document()->m_bIdle.load(), 0);

    {
        CModalResponder responder;
        auto* window = qobject_cast<QMdiSubWindow*>(m_child->parentWidget());
        QVERIFY(window);
        window->close();
        QTRY_COMPARE(responder.messages.size(), 1);
        QCOMPARE(responder.messages.first(), QString::fromLatin1(kWaitUntilSendTerminates));
        QCOMPARE(m_frame->ChildFrames().size(), 1);
        // Exit asks every document the same way and leaves the program running.
        m_frame->Action(command::kAppExit)->trigger();
        QTRY_COMPARE(responder.messages.size(), 2);
        QCOMPARE(responder.messages.last(), QString::fromLatin1(kWaitUntilSendTerminates));
        QCOMPARE(m_frame->ChildFrames().size(), 1);
        QVERIFY(m_frame->isVisible());
    }

    CModalResponder responder;
    m_frame->Action(command::kAbortSend)->trigger();
    QVERIFY(WaitForRunEnd(5000));
    QPointer<CChildFrame> child = m_child;
    qobject_cast<QMdiSubWindow*>(m_child->parentWidget())->close();
    QTRY_VERIFY(child.isNull());
    m_child = nullptr;
    holder.kill();
    QVERIFY(holder.waitForFinished(5000));
}

void TestSendRun::FrameDestroyedDuringRunEndsWorkerAndKeepsMarks()
{
    // A forced quit (the close is refused, so nothing else gets here): the window goes while the
    // worker pauses between attempts. It must end at once, with the delivered mark kept.
    QVERIFY(StartSmtpServer());
    QVERIFY(WriteInt(settings::kRetryCount, 2));
    QVERIFY(WriteInt(settings::kSleepTime, 60));
    RecordList()->SetRecords(Records({"a@example.com", "defer-b@example.com"}));
    const QString path = QDir(m_sandbox->Folder()).filePath(QStringLiteral("quit.qlr"));
    QVERIFY(m_child->SaveTo(path));
    QTest::keyClicks(m_child->Panes().message->SubjectEdit(), QStringLiteral("!"));
    CModalResponder responder;
    Send();
    QTRY_VERIFY_WITH_TIMEOUT(m_statuses.contains(ToQ(FormatSendStatus("defer-b@example.com", 1, 0, 0))), 10000);
    QTest::qWait(300);

    QElapsedTimer clock;
    clock.start();
    m_frame.reset();
    m_child = nullptr;
    m_commands = nullptr;
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(TryMailLockFree());
    QVERIFY(responder.messages.isEmpty());
    const LoadedRecords marks = LoadRecordMarks(QFile::encodeName(path).toStdString(), true);
    QVERIFY(marks.ok);
    QCOMPARE(marks.sent, (std::vector<int>{1, 0}));
    QCOMPARE(marks.active, (std::vector<int>{0, 1}));
}

void TestSendRun::MissingServerAsksForOptionsThenRefuses()
{
    CModalResponder responder;
    Send();
    QCOMPARE(responder.otherDialogs, QStringList{QStringLiteral("COptionsDlg")});
    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kProvideRequiredInformation)});
    QVERIFY(!m_commands->HasRuns());
    QCOMPARE(m_child->Document()->m_bSending.load(), 0);
    QCOMPARE(m_child->Document()->m_bIdle.load(), 1);
}

// The transport file can hold a CR inside the sender (no dialog writes one): the run is refused
// once, before it starts, instead of failing every attempt of every record.
void TestSendRun::SenderWithALineBreakAsksForOptionsThenRefuses()
{
    QVERIFY(WriteFileAtomically(MachineTransportPath(),
                                "[SOFTWARE\\Orvel\\Dispatcher]\nSMTP server=127.0.0.1:9\nSender=me@x\rRCPT TO:<e@x>\n"));
    std::string server;
    std::string sender;
    QCOMPARE(LoadTransportSettings(server, sender), kTransportOk);
    QCOMPARE(sender, std::string("me@x\rRCPT TO:<e@x>"));
    CModalResponder responder;
    Send();
    QCOMPARE(responder.otherDialogs, QStringList{QStringLiteral("COptionsDlg")});
    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kSenderHoldsLineBreak)});
    QVERIFY(!m_commands->HasRuns());
    QCOMPARE(m_child->Document()->m_bIdle.load(), 1);
}

// A record whose mail was in flight when an earlier run died: Send asks once, and the answer
// decides whether it is mailed, marked sent or left out (and stays uncertain).
void TestSendRun::UncertainRecordsAreSentAgainMarkedSentOrLeft()
{
    QVERIFY(StartSmtpServer());
    const QString path = QDir(m_sandbox->Folder()).filePath(QStringLiteral("uncertain.qlr"));
    const std::string nativePath = QFile::encodeName(path).toStdString();
    struct Round {
        const char* button;
        int mails;
        int sentOfB;
        int activeOfB;
        bool journalStays;
    };
    const Round rounds[] = {{"Leave", 2, 0, 1, true}, {"Mark sent", 2, 1, 0, false}, {"Send again", 3, 1, 0, false}};
    int mails = 0;
    for (const Round& round : rounds) {
        RecordList()->SetRecords(Records({"a@example.com", "b@example.com", "c@example.com"}));
        QVERIFY(m_child->SaveTo(path));
        {
            CMarkJournal journal;
            QVERIFY(journal.Open(nativePath));
            QVERIFY(journal.AppendAttemptStart(1, "b@example.com"));
        }
        CModalResponder responder;
        responder.onMessageBox = [&round](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == QLatin1String(round.button)) {
                    button->click();
                    return true;
                }
            }
            return false;
        };
        m_finished->clear();
        Send();
        QVERIFY(WaitForRunEnd());
        QVERIFY2(!responder.messages.isEmpty() && responder.messages.first().contains(QStringLiteral("\nb@example.com\n")),
                 qPrintable(responder.messages.join(QStringLiteral("|"))));
        mails += round.mails;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(MailFile(mails, "json")), 5000);
        QTest::qWait(100);
        QVERIFY2(!QFile::exists(MailFile(mails + 1, "json")), round.button);
        QCOMPARE(Marks(true), (std::vector<int>{1, round.sentOfB, 1}));
        QCOMPARE(Marks(false), (std::vector<int>{0, round.activeOfB, 0}));
        QCOMPARE(QFile::exists(path + QStringLiteral(".marks")), round.journalStays);
        QCOMPARE(m_commands->ProgressBar()->maximum(), round.mails);
    }
}

// Another run (here: a hold through a hard link, as the command line takes) owns the file: Send
// says so and starts nothing; once it is free, Send runs.
void TestSendRun::DocumentMailedByAnotherRunIsRefused()
{
    QVERIFY(StartSmtpServer());
    RecordList()->SetRecords(Records({"a@example.com"}));
    const QString path = QDir(m_sandbox->Folder()).filePath(QStringLiteral("claimed.qlr"));
    QVERIFY(m_child->SaveTo(path));
    const std::string other = QFile::encodeName(path).toStdString() + "-link";
    QCOMPARE(::link(QFile::encodeName(path).constData(), other.c_str()), 0);
    auto elsewhere = std::make_unique<CDocumentClaim>();
    QVERIFY(elsewhere->Claim(other));
    {
        CModalResponder responder;
        Send();
        QCOMPARE(responder.messages, QStringList{path + QStringLiteral(": in use by another mailing run")});
        QVERIFY(!m_commands->HasRuns());
        QCOMPARE(m_child->Document()->m_bIdle.load(), 1);
    }
    elsewhere.reset();
    CModalResponder responder;
    Send();
    QVERIFY(WaitForRunEnd());
    QCOMPARE(Marks(true), std::vector<int>{1});
}

// Marks that could not be kept would let the next run mail again: the run stops at the first
// journal write that fails (here the journal is held elsewhere), before any mail goes out.
void TestSendRun::JournalThatCannotBeWrittenStopsTheRunBeforeAnyMail()
{
    QVERIFY(StartSmtpServer());
    RecordList()->SetRecords(Records({"a@example.com", "b@example.com"}));
    const QString path = QDir(m_sandbox->Folder()).filePath(QStringLiteral("stuck.qlr"));
    QVERIFY(m_child->SaveTo(path));
    const std::string nativePath = QFile::encodeName(path).toStdString();
    CMarkJournal elsewhere;
    QVERIFY(elsewhere.Open(nativePath));
    CModalResponder responder;
    Send();
    QVERIFY(WaitForRunEnd());
    const QString expected = QFile::decodeName(MarkJournalPath(nativePath).c_str()) +
                             QStringLiteral(": in use by another mailing run: no further mark can be kept, so the run stops");
    QVERIFY2(responder.messages.contains(expected), qPrintable(responder.messages.join(QStringLiteral("|"))));
    QTest::qWait(200);
    QVERIFY(!QFile::exists(MailFile(1, "json")));
    QCOMPARE(Marks(true), (std::vector<int>{0, 0}));
    QCOMPARE(Marks(false), (std::vector<int>{1, 1}));
}

// Another run mailed from the file and saved its marks after the window read it: the window's
// marks are stale, and a run from them would mail those recipients again.
void TestSendRun::DocumentReplacedOnDiskSinceOpeningIsNotMailedFrom()
{
    QVERIFY(StartSmtpServer());
    RecordList()->SetRecords(Records({"a@example.com", "b@example.com"}));
    const QString path = QDir(m_sandbox->Folder()).filePath(QStringLiteral("replaced.qlr"));
    QVERIFY(m_child->SaveTo(path));
    CDocumentData mailed;
    QVERIFY(LoadDocumentFile(QFile::encodeName(path).toStdString(), mailed));
    mailed.records.TakeLoadedRecords();
    mailed.records.SetSent(0, 1);
    mailed.records.SetActive(0, 0);
    QVERIFY(SaveDocumentFile(QFile::encodeName(path).toStdString(), mailed));

    {
        CModalResponder responder;
        Send();
        QCOMPARE(responder.messages.size(), 1);
        QVERIFY2(responder.messages.first().startsWith(path + QStringLiteral(": changed on disk since it was opened")),
                 qPrintable(responder.messages.first()));
        QVERIFY(!m_commands->HasRuns());
        QTest::qWait(100);
        QVERIFY(!QFile::exists(MailFile(1, "json")));
    }
    // Saved again from the window (the user's choice), it is the window's file once more.
    QVERIFY(m_child->SaveTo(path));
    CModalResponder responder;
    Send();
    QVERIFY(WaitForRunEnd());
    QCOMPARE(Marks(true), (std::vector<int>{1, 1}));
}

void TestSendRun::WorkerThatCannotStartLeavesDocumentIdle()
{
    UseServer(9);
    CModalResponder responder;
    CSendRun::FailNextThreadStartForTesting();
    Send();
    QCOMPARE(responder.messages, QStringList{QStringLiteral("The send process could not be started.")});
    QVERIFY(!m_commands->HasRuns());
    QCOMPARE(m_child->Document()->m_bSending.load(), 0);
    QCOMPARE(m_child->Document()->m_bIdle.load(), 1);
    QVERIFY(m_frame->Action(command::kSend)->isEnabled());
    QVERIFY(TryMailLockFree());
}

QTEST_MAIN(TestSendRun)
// Text typed in the editor outside ISO-8859-1: the classic form warns once before the run; the
// standard form sends it as typed, and Python's email package reads it back.
void TestSendRun::TypedScriptsWarnOnceInClassicAndArriveIntactInStandard()
{
    QVERIFY(StartSmtpServer());
    const QString subject = QString::fromUtf8("\u039A\u03B1\u03BB\u03B7 \u041F\u0440\u0438 \u4F60\u597D \u0645\u0631 \U0001F600");
    m_child->Panes().message->SubjectEdit()->setText(subject);
    RecordList()->SetRecords(Records({"a@example.com"}));
    {
        CModalResponder responder;
        responder.mainWindow = m_frame.get();
        Send();
        QVERIFY(WaitForRunEnd());
        QCOMPARE(responder.messages,
                 QStringList({QString::fromUtf8(kClassicFormWarning), QString::fromLatin1(kMessageSent)}));
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(MailFile(1, "json")), 5000);
    QVERIFY(ReadWholeFileForTest(MailFile(1, "eml")).contains("Subject: ???? ??? ?? ?? ?\r\n"));

    QVERIFY(WriteInt(settings::kMailFormat, 1));
    RecordList()->SetRecords(Records({"b@example.com"}));
    m_finished->clear();
    CModalResponder responder;
    responder.mainWindow = m_frame.get();
    Send();
    QVERIFY(WaitForRunEnd());
    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kMessageSent)});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(MailFile(2, "json")), 5000);
    const int checked = RunProcess({kPython, std::string(QUILLERY_TEST_SUPPORT_DIR) + "/check_standard_mail.py",
                                    MailFile(2, "eml").toStdString(), "--subject", subject.toStdString(), "--body",
                                    "Body text\n", "--charset", "us-ascii"});
    QCOMPARE(checked, 0);
}

#include "tst_sendrun.moc"
