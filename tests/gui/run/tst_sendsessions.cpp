// Mailing runs over several SMTP sessions at once ("Send Options"/"Connections"), and over one
// kept session that sends each next envelope ahead: real runs from a document window against
// aiosmtpd, and the run's marks journal when the calls of different sessions interleave.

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
#include <functional>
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

// r01@example.com to rNN@example.com, the `deferred`-th (1-based, 0 for none) as
// defer-rNN@example.com, which the server refuses for now at RCPT.
QStringList Addresses(int count, int deferred = 0)
{
    QStringList addresses;
    for (int i = 1; i <= count; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        addresses << (i == deferred ? QStringLiteral("defer-r") : QStringLiteral("r")) + number + QStringLiteral("@example.com");
    }
    return addresses;
}

// The prompt after the server refused `address` at RCPT.
QString RefusedPrompt(const QString& address)
{
    return QStringLiteral("Error while sending to '") + address +
           QStringLiteral("'.\nRCPT failed: the server answered 451, expected 250: \"451 4.3.0 Try again later\"");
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
    void StopAtPromptLetsTheRecordsInFlightFinishAndTakesNoMore();
    void AbortEndsEverySessionAndLeavesOnlyTheRecordsInFlightUncertain();
    void InterleavedSessionsLeaveExactlyTheRecordsInFlightUncertain();
    void KeptSessionSendingAheadMarksEachRecordItMailed();

private:
    bool StartServer(const char* dataDelay = "0.2", bool pipelining = false);
    bool RunToEnd(const std::function<void()>& whileRunning = {});
    QStringList Received() const;
    CRecordListBox* RecordList() const;
    std::vector<int> Marks(bool sent) const;
    QString SaveDocument(const QString& name);
    QString SaveEditedMailing(const QStringList& addresses, const QString& name);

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
    QVERIFY(WriteQuickRunSettings(30));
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
    return RecordListOf(m_child);
}

std::vector<int> TestSendSessions::Marks(bool sent) const
{
    return RecordMarks(m_child, sent);
}

QString TestSendSessions::SaveDocument(const QString& name)
{
    const QString path = QDir(m_sandbox->Folder()).filePath(name);
    return m_child->SaveTo(path) ? path : QString();
}

// A mailing to addresses saved as name, then edited by typing into the subject: an edited
// document is not saved behind the user's back, so the journal keeps the run's marks. The path,
// or empty when it could not be saved.
QString TestSendSessions::SaveEditedMailing(const QStringList& addresses, const QString& name)
{
    RecordList()->SetRecords(Records(addresses));
    const QString path = SaveDocument(name);
    if (!path.isEmpty())
        QTest::keyClicks(m_child->Panes().message->SubjectEdit(), QStringLiteral("!"));
    return path;
}

bool TestSendSessions::StartServer(const char* dataDelay, bool pipelining)
{
    // The server answers DATA after a moment, so sessions that deliver at once overlap there.
    std::vector<std::string> command = {kPython, std::string(QUILLERY_TEST_SUPPORT_DIR) + "/session_counting_smtp_server.py",
                                        m_mailFolder->Path(), "--lifetime", "60", "--data-delay", dataDelay};
    if (pipelining)
        command.push_back("--pipelining");
    std::string error;
    if (!m_server->Start(command, 10000, &error)) {
        qWarning("%s", error.c_str());
        return false;
    }
    return SaveTransportSettings("127.0.0.1:" + std::to_string(m_server->Port()), "sender@example.com") ==
           kTransportOk;
}

bool TestSendSessions::RunToEnd(const std::function<void()>& whileRunning)
{
    QSignalSpy finished(m_commands, &CSendCommands::runFinished);
    m_commands->UpdateCommandStates();
    m_frame->Action(command::kSend)->trigger();
    if (whileRunning)
        whileRunning();
    return QTest::qWaitFor([&finished] { return finished.count() == 1; }, 60000);
}

// The recipients of every mail the server stored, sorted.
QStringList TestSendSessions::Received() const
{
    QStringList received;
    const QDir folder(QString::fromStdString(m_mailFolder->Path()));
    for (const QString& name : folder.entryList({QStringLiteral("mail-*.json")}, QDir::Files))
        for (const QJsonValue& to : ReadJson(folder.filePath(name).toStdString()).value(QStringLiteral("rcpt_tos")).toArray())
            received << to.toString();
    received.sort();
    return received;
}

void TestSendSessions::FourConnectionsDeliverEveryRecordOnceAndJournalEveryMark()
{
    QVERIFY(StartServer());
    QVERIFY(WriteInt(settings::kConnections, 4));
    const QStringList addresses = Addresses(12);
    const QString path = SaveEditedMailing(addresses, QStringLiteral("sessions.qlr"));
    QVERIFY(!path.isEmpty());
    QVERIFY(m_child->Document()->IsModified());
    const std::string subjectLine = "Subject: " + m_child->Document()->Subject() + "\r\n";
    CModalResponder responder;
    responder.mainWindow = m_frame.get();

    QVERIFY(RunToEnd());

    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kMessageSent)});
    QVERIFY(responder.prompts.isEmpty());
    QCOMPARE(Marks(true), std::vector<int>(12, 1));
    QCOMPARE(Marks(false), std::vector<int>(12, 0));
    QCOMPARE(m_commands->ProgressBar()->value(), 12);
    QCOMPARE(m_commands->ProgressBar()->maximum(), 12);

    // Every record arrived exactly once (a mail is stored before its 250 goes out).
    QCOMPARE(Received(), addresses);
    for (int i = 1; i <= 12; ++i) {
        const std::string eml = m_mailFolder->File(QStringLiteral("mail-%1.eml").arg(i, 4, 10, QLatin1Char('0')).toStdString());
        QVERIFY(ReadWholeFile(eml).find(subjectLine) != std::string::npos);
    }
    // The sessions did overlap, and never more than four at once.
    const QJsonObject sessions = ReadJson(m_mailFolder->File("sessions.json"));
    const int peak = sessions.value(QStringLiteral("peak")).toInt();
    QVERIFY2(peak >= 2 && peak <= 4, qPrintable(QString::number(peak)));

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

void TestSendSessions::StopAtPromptLetsTheRecordsInFlightFinishAndTakesNoMore()
{
    QVERIFY(StartServer());
    QVERIFY(WriteInt(settings::kConnections, 4));
    // The server refuses the third record's address at once, while the others are in flight.
    const QStringList addresses = Addresses(12, 3);
    const QString path = SaveEditedMailing(addresses, QStringLiteral("stop.qlr"));
    QVERIFY(!path.isEmpty());
    CModalResponder responder(CModalResponder::Prompt::No);
    responder.mainWindow = m_frame.get();

    QVERIFY(RunToEnd());

    QCOMPARE(responder.prompts, QStringList{RefusedPrompt(QStringLiteral("defer-r03@example.com"))});
    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kErrorWhileSending)});
    // A record is sent (and deactivated) exactly when it arrived; the refused one and those no
    // session had taken stay as they were, and the stop left the later records alone.
    QStringList received = Received();
    QCOMPARE(received.removeDuplicates(), qsizetype{0});
    const std::vector<int> sent = Marks(true);
    const std::vector<int> active = Marks(false);
    for (int i = 0; i < 12; ++i) {
        const bool arrived = received.contains(addresses[i]);
        QVERIFY2(sent[i] == (arrived ? 1 : 0) && active[i] == (arrived ? 0 : 1), qPrintable(addresses[i]));
    }
    QCOMPARE(sent[2], 0);
    QVERIFY(received.size() >= 1 && received.size() <= 6);
    QCOMPARE(RecordList()->List().Cursor(), CRecordList::kBeforeFirst);
    // The journal gives the same marks and leaves nothing uncertain.
    const FoldedJournal folded = FoldJournal(QFile::encodeName(path).toStdString());
    QCOMPARE(folded.status, JournalStatus::Applied);
    QCOMPARE(folded.sent, sent);
    QCOMPARE(folded.active, active);
    QVERIFY(folded.uncertain.empty());
}

void TestSendSessions::AbortEndsEverySessionAndLeavesOnlyTheRecordsInFlightUncertain()
{
    QVERIFY(StartServer("0.5"));
    QVERIFY(WriteInt(settings::kConnections, 4));
    const QStringList addresses = Addresses(16);
    const QString path = SaveEditedMailing(addresses, QStringLiteral("abort.qlr"));
    QVERIFY(!path.isEmpty());
    CModalResponder responder;
    responder.mainWindow = m_frame.get();

    // Aborted once the first four mails are in, while the next ones wait for their DATA replies.
    QVERIFY(RunToEnd([this] {
        // Polled, so the UI thread keeps serving the sessions' requests meanwhile.
        const QString fourth = QString::fromStdString(m_mailFolder->File("mail-0004.json"));
        QVERIFY(QTest::qWaitFor([&fourth] { return QFile::exists(fourth); }, 20000));
        QTest::qWait(250);
        m_frame->Action(command::kAbortSend)->trigger();
    }));

    QCOMPARE(responder.messages.value(0), QString::fromLatin1(kSendAborted));
    QVERIFY(responder.prompts.isEmpty());
    QStringList received = Received();
    QCOMPARE(received.removeDuplicates(), qsizetype{0});
    QVERIFY2(received.size() < addresses.size(), qPrintable(received.join(' ')));
    // Sent means arrived. A record that arrived is marked sent, or uncertain when the abort cut
    // its session short before the server's reply; nothing else is uncertain.
    const FoldedJournal folded = FoldJournal(QFile::encodeName(path).toStdString());
    QCOMPARE(folded.status, JournalStatus::Applied);
    QCOMPARE(folded.sent, Marks(true));
    QCOMPARE(folded.active, Marks(false));
    QVERIFY(folded.uncertain.size() <= 4);
    for (int i = 0; i < addresses.size(); ++i) {
        const bool arrived = received.contains(addresses[i]);
        const bool uncertain = std::count(folded.uncertain.begin(), folded.uncertain.end(), std::size_t(i)) > 0;
        const bool sent = folded.sent[i] != 0;
        QVERIFY2(!sent || arrived, qPrintable(addresses[i]));
        QVERIFY2(!arrived || sent || uncertain, qPrintable(addresses[i]));
        QVERIFY2(!(sent && uncertain), qPrintable(addresses[i]));
        QCOMPARE(folded.active[i], sent ? 0 : 1);
    }
}

void TestSendSessions::InterleavedSessionsLeaveExactlyTheRecordsInFlightUncertain()
{
    // The calls of sessions delivering at once, in an order they can come in. The run is then
    // killed, leaving only its journal.
    RecordList()->SetRecords(Records({"a@example.com", "b@example.com", "c@example.com", "d@example.com"}));
    const QString path = SaveDocument(QStringLiteral("interleaved.qlr"));
    QVERIFY(!path.isEmpty());
    CModalResponder responder(CModalResponder::Prompt::Yes);
    responder.mainWindow = m_frame.get();
    auto run = std::make_unique<CSendRun>(m_frame.get(), m_child->Document(), nullptr, CTransportConfig{});
    CSendHost& host = run->HostForTesting();

    // As the worker calls: records are taken with the cursor on the newest one taken (the
    // front); a call about a record puts the cursor on it and then back on the front.
    std::ptrdiff_t front = CRecordList::kBeforeFirst;
    auto take = [&host, &front](const char* expected) {
        const std::optional<std::string> record = host.GetNextActiveRecord(false);
        front = host.RunCursor().value_or(-2);
        return record == std::optional<std::string>(expected) ? front : -2;
    };
    auto at = [&host, &front](std::ptrdiff_t cursor, const std::function<bool()>& call) {
        host.SetRunCursor(cursor);
        const bool result = call();
        host.SetRunCursor(front);
        return result;
    };
    const auto begin = [&host] { return host.BeginAttempt(); };
    const auto failed = [&host] { return host.AttemptFailed(); };
    auto mark = [&host](RecordMark which) {
        return [&host, which] {
            host.MarkCurrentRecord(which, 1);
            return true;
        };
    };

    const std::ptrdiff_t a = take("a@example.com");
    QCOMPARE(a, std::ptrdiff_t{0});
    QVERIFY(at(a, begin));
    const std::ptrdiff_t b = take("b@example.com");
    QCOMPARE(b, std::ptrdiff_t{1});
    QVERIFY(at(b, begin));
    // a's attempt fails while b's is still in flight; its reason comes with the cursor on b.
    QVERIFY(at(a, failed));
    host.ShowAttemptError("a refused");
    const std::ptrdiff_t c = take("c@example.com");
    QCOMPARE(c, std::ptrdiff_t{2});
    QVERIFY(at(c, begin));
    QVERIFY(at(c, failed));
    host.ShowAttemptError("c dropped");
    // a's prompt names a's failure, not the one reported since.
    QVERIFY(at(a, [&host] {
        return host.AskAfterFailure("a@example.com") == FailureAnswer::Continue;
    }));
    QVERIFY(at(a, mark(RecordMark::Active)));
    // c's retry delivers; d's attempt begins between c's two marks.
    QVERIFY(at(c, begin));
    QVERIFY(at(c, mark(RecordMark::Sent)));
    const std::ptrdiff_t d = take("d@example.com");
    QCOMPARE(d, std::ptrdiff_t{3});
    QVERIFY(at(d, begin));
    QVERIFY(at(c, mark(RecordMark::Active)));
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

// One session kept for up to ten mails by a server that announces PIPELINING: each mail's end
// of data carries the next one's envelope, so the run takes every record one ahead. A recipient
// refused in an envelope sent ahead fails its record as ever, and the next goes over a fresh
// session; every mark lands on the record it belongs to.
void TestSendSessions::KeptSessionSendingAheadMarksEachRecordItMailed()
{
    QVERIFY(StartServer("0.02", true));
    QVERIFY(WriteInt(settings::kMailsPerConnection, 10));
    const QStringList addresses = Addresses(12, 5);
    const QString path = SaveEditedMailing(addresses, QStringLiteral("ahead.qlr"));
    QVERIFY(!path.isEmpty());
    CModalResponder responder(CModalResponder::Prompt::Yes);
    responder.mainWindow = m_frame.get();

    QVERIFY(RunToEnd());

    QCOMPARE(responder.prompts, QStringList{RefusedPrompt(QStringLiteral("defer-r05@example.com"))});
    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kMessageSentNotToAll)});
    QStringList expected = addresses;
    expected.removeAt(4);
    QCOMPARE(Received(), expected);
    std::vector<int> sent(12, 1);
    sent[4] = 0;
    QCOMPARE(Marks(true), sent);
    QCOMPARE(Marks(false), std::vector<int>(12, 0));  // continue deactivates the refused record
    // Records 1 to 4 over the first session; the refusal ends it, 6 to 12 go over a second. Every
    // mail but each session's last had the next envelope behind its end of data.
    const QJsonObject sessions = ReadJson(m_mailFolder->File("sessions.json"));
    QCOMPARE(sessions.value(QStringLiteral("total")).toInt(), 2);
    QCOMPARE(sessions.value(QStringLiteral("ahead")).toInt(), 4 + 6);
    QCOMPARE(RecordList()->List().Cursor(), CRecordList::kBeforeFirst);
    const FoldedJournal folded = FoldJournal(QFile::encodeName(path).toStdString());
    QCOMPARE(folded.status, JournalStatus::Applied);
    QCOMPARE(folded.sent, sent);
    QCOMPARE(folded.active, std::vector<int>(12, 0));
    QVERIFY(folded.uncertain.empty());
}

QTEST_MAIN(TestSendSessions)
#include "tst_sendsessions.moc"
