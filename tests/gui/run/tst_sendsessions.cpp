// Mailing runs over several SMTP sessions at once ("Send Options"/"Connections"): a real run
// from a document window against aiosmtpd, and the run's marks journal when the calls of
// different sessions interleave.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
#include "app/sendcommands.h"
#include "document/documentdata.h"
#include "document/documentfile.h"
#include "document/quillerydoc.h"
#include "editor/messageview.h"
#include "fileio/wholefile.h"
#include "guitestsupport.h"
#include "records/destinationsview.h"
#include "records/recordlistbox.h"
#include "run/markjournal.h"
#include "run/sendrun.h"
#include "run/sendtexts.h"
#include "sendtestsupport.h"
#include "serverprocess.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"

namespace {

const char* const kPython = "/usr/bin/python3";

std::vector<CRecord> Records(const QStringList& texts)
{
    std::vector<CRecord> records;
    for (const QString& text : texts)
        records.push_back(CRecord{text.toStdString(), 1, 0});
    return records;
}

QJsonObject ReadJson(const std::string& path)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadWholeFile(path))).object();
}

// The document file at `path` as it is on disk, with its marks journal applied.
struct FoldedJournal {
    JournalStatus status = JournalStatus::Error;
    std::vector<int> sent;
    std::vector<int> active;
    std::vector<std::size_t> uncertain;
};

FoldedJournal FoldJournal(const std::string& path)
{
    FoldedJournal folded;
    CDocumentData data;
    if (!LoadDocumentFile(path, data))
        return folded;
    data.records.TakeLoadedRecords();
    folded.status = ApplyMarkJournal(path, data.records, nullptr, nullptr, &folded.uncertain);
    for (const CRecord& record : data.records.Records()) {
        folded.sent.push_back(record.sent);
        folded.active.push_back(record.active);
    }
    return folded;
}

}  // namespace

class TestSendSessions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void FourConnectionsDeliverEveryRecordOnceAndJournalEveryMark();
    void InterleavedSessionsLeaveExactlyTheRecordsInFlightUncertain();

private:
    CRecordListBox* RecordList() const;
    std::vector<int> Marks(bool sent) const;
    QString SaveDocument(const QString& name);

    std::unique_ptr<CSettingsSandbox> m_sandbox;
    std::unique_ptr<CTempFolder> m_mailFolder;
    std::unique_ptr<CServerProcess> m_server;
    std::unique_ptr<CMainFrame> m_frame;
    CSendCommands* m_commands = nullptr;
    CChildFrame* m_child = nullptr;
};

void TestSendSessions::init()
{
    m_sandbox = std::make_unique<CSettingsSandbox>();
    m_mailFolder = std::make_unique<CTempFolder>();
    m_server = std::make_unique<CServerProcess>();
    using namespace settings;
    QVERIFY(WriteInt(kRetryCount, 1));
    QVERIFY(WriteInt(kSleepTime, 0));
    QVERIFY(WriteInt(kExceptionDialogDefault, 0));
    QVERIFY(WriteInt(kExceptionDialogTimeout, 30));
    QVERIFY(WriteInt(kSocketTimeout, 10));
    QVERIFY(WriteInt(kConfirmSend, 0));
    m_frame = std::make_unique<CMainFrame>();
    m_commands = InstallSendCommands(m_frame.get());
    m_child = m_frame->NewDocument();
    m_frame->show();
    m_child->Panes().message->SetSubject("Hello");
    m_child->Panes().message->SetBody("Body text\r\n");
}

void TestSendSessions::cleanup()
{
    if (m_commands && m_child)
        if (CSendRun* run = m_commands->RunOf(m_child->Document()))
            run->TearDown();
    m_frame.reset();
    m_child = nullptr;
    m_commands = nullptr;
    m_server.reset();
    m_mailFolder.reset();
    m_sandbox.reset();
}

CRecordListBox* TestSendSessions::RecordList() const
{
    return m_child->Panes().destinations->findChild<CRecordListBox*>();
}

std::vector<int> TestSendSessions::Marks(bool sent) const
{
    std::vector<int> marks;
    for (const CRecord& record : RecordList()->List().Records())
        marks.push_back(sent ? record.sent : record.active);
    return marks;
}

QString TestSendSessions::SaveDocument(const QString& name)
{
    const QString path = QDir(m_sandbox->Folder()).filePath(name);
    return m_child->SaveTo(path) ? path : QString();
}

void TestSendSessions::FourConnectionsDeliverEveryRecordOnceAndJournalEveryMark()
{
    // The server answers DATA after a moment, so sessions that deliver at once overlap there.
    std::string error;
    QVERIFY2(m_server->Start({kPython, std::string(QUILLERY_TEST_SUPPORT_DIR) + "/session_counting_smtp_server.py",
                              m_mailFolder->Path(), "--lifetime", "60", "--data-delay", "0.2"},
                             10000, &error),
             error.c_str());
    QCOMPARE(SaveTransportSettings("127.0.0.1:" + std::to_string(m_server->Port()), "sender@example.com"),
             kTransportOk);
    QVERIFY(WriteInt(settings::kConnections, 4));
    QStringList addresses;
    for (int i = 1; i <= 12; ++i)
        addresses << QStringLiteral("r%1@example.com").arg(i, 2, 10, QLatin1Char('0'));
    RecordList()->SetRecords(Records(addresses));
    const QString path = SaveDocument(QStringLiteral("sessions.qlr"));
    QVERIFY(!path.isEmpty());
    // An edited document is not saved behind the user's back: the journal keeps the marks.
    QTest::keyClicks(m_child->Panes().message->SubjectEdit(), QStringLiteral("!"));
    QVERIFY(m_child->Document()->IsModified());
    const std::string subjectLine = "Subject: " + m_child->Document()->Subject() + "\r\n";
    CModalResponder responder;
    responder.mainWindow = m_frame.get();
    QSignalSpy finished(m_commands, &CSendCommands::runFinished);

    m_commands->UpdateCommandStates();
    m_frame->Action(command::kSend)->trigger();
    QVERIFY(QTest::qWaitFor([&finished] { return finished.count() == 1; }, 60000));

    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kMessageSent)});
    QVERIFY(responder.prompts.isEmpty());
    QCOMPARE(Marks(true), std::vector<int>(12, 1));
    QCOMPARE(Marks(false), std::vector<int>(12, 0));
    QCOMPARE(m_commands->ProgressBar()->value(), 12);
    QCOMPARE(m_commands->ProgressBar()->maximum(), 12);

    // Every record arrived exactly once.
    QStringList received;
    for (int i = 1; i <= 12; ++i) {
        const std::string stem = m_mailFolder->File(QStringLiteral("mail-%1").arg(i, 4, 10, QLatin1Char('0')).toStdString());
        QVERIFY(WaitForFile(stem + ".json", 5000));
        for (const QJsonValue& to : ReadJson(stem + ".json").value(QStringLiteral("rcpt_tos")).toArray())
            received << to.toString();
        QVERIFY(ReadWholeFile(stem + ".eml").find(subjectLine) != std::string::npos);
    }
    QVERIFY(!QFile::exists(QString::fromStdString(m_mailFolder->File("mail-0013.json"))));
    received.sort();
    QCOMPARE(received, addresses);
    // Never more than four sessions at once.
    const QJsonObject sessions = ReadJson(m_mailFolder->File("sessions.json"));
    const int peak = sessions.value(QStringLiteral("peak")).toInt();
    QVERIFY2(peak >= 1 && peak <= 4, qPrintable(QString::number(peak)));

    // The journal alone, folded into the file as it was before the run, gives the same marks,
    // with no record left uncertain.
    const std::string nativePath = QFile::encodeName(path).toStdString();
    QVERIFY(QFile::exists(path + QStringLiteral(".marks")));
    QCOMPARE(LoadRecordMarks(nativePath, false).sent, std::vector<int>(12, 0));
    const FoldedJournal folded = FoldJournal(nativePath);
    QCOMPARE(folded.status, JournalStatus::Applied);
    QCOMPARE(folded.sent, std::vector<int>(12, 1));
    QCOMPARE(folded.active, std::vector<int>(12, 0));
    QVERIFY(folded.uncertain.empty());
}

void TestSendSessions::InterleavedSessionsLeaveExactlyTheRecordsInFlightUncertain()
{
    // The calls three sessions make, in an order they can come in: each call about a record is
    // made with the cursor put back on it. The run is then killed, leaving only its journal.
    RecordList()->SetRecords(Records({"a@example.com", "b@example.com", "c@example.com", "d@example.com"}));
    const QString path = SaveDocument(QStringLiteral("interleaved.qlr"));
    QVERIFY(!path.isEmpty());
    CModalResponder responder(CModalResponder::Prompt::Yes);
    responder.mainWindow = m_frame.get();
    auto run = std::make_unique<CSendRun>(m_frame.get(), m_child->Document(), nullptr, CTransportConfig{});
    CSendHost& host = run->HostForTesting();

    QCOMPARE(host.GetNextActiveRecord(false), std::optional<std::string>("a@example.com"));
    const std::optional<std::ptrdiff_t> a = host.RunCursor();
    QCOMPARE(a, std::optional<std::ptrdiff_t>(0));
    QVERIFY(host.BeginAttempt());
    QCOMPARE(host.GetNextActiveRecord(false), std::optional<std::string>("b@example.com"));
    const std::ptrdiff_t b = *host.RunCursor();
    QVERIFY(host.BeginAttempt());
    // a's attempt fails while b's is still in flight.
    host.SetRunCursor(*a);
    QVERIFY(host.AttemptFailed());
    host.ShowAttemptError("a refused");
    host.SetRunCursor(b);
    QCOMPARE(host.GetNextActiveRecord(false), std::optional<std::string>("c@example.com"));
    const std::ptrdiff_t c = *host.RunCursor();
    QVERIFY(host.BeginAttempt());
    QVERIFY(host.AttemptFailed());
    host.ShowAttemptError("c dropped");
    // a's prompt names a's failure, not the one reported since.
    host.SetRunCursor(*a);
    QCOMPARE(host.AskAfterFailure("a@example.com"), FailureAnswer::Continue);
    host.MarkCurrentRecord(RecordMark::Active, 1);
    // c's retry delivers; d's attempt begins between c's two marks.
    host.SetRunCursor(c);
    QVERIFY(host.BeginAttempt());
    host.MarkCurrentRecord(RecordMark::Sent, 1);
    QCOMPARE(host.GetNextActiveRecord(false), std::optional<std::string>("d@example.com"));
    QVERIFY(host.BeginAttempt());
    host.SetRunCursor(c);
    host.MarkCurrentRecord(RecordMark::Active, 1);
    run.reset();

    QCOMPARE(responder.prompts, QStringList{QStringLiteral("Error while sending to 'a@example.com'.\na refused")});
    const std::string nativePath = QFile::encodeName(path).toStdString();
    const std::string journal = ReadWholeFile(nativePath + ".marks");
    // c's two marks went into one entry.
    QVERIFY2(journal.find("\n2 SA ") != std::string::npos, journal.c_str());
    const FoldedJournal folded = FoldJournal(nativePath);
    QCOMPARE(folded.status, JournalStatus::Applied);
    // b and d were in flight: each may have arrived. a failed and c was delivered.
    QCOMPARE(folded.uncertain, (std::vector<std::size_t>{1, 3}));
    QCOMPARE(folded.sent, (std::vector<int>{0, 0, 1, 0}));
    QCOMPARE(folded.active, (std::vector<int>{0, 1, 0, 1}));
}

QTEST_MAIN(TestSendSessions)
#include "tst_sendsessions.moc"
