// The check before a mailing leaves, in the desktop program: the list of findings and its three
// answers, from Send and from the Check Mailing command, against a real SMTP server.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
#include "document/quillerydoc.h"
#include "editor/messageview.h"
#include "fileio/wholefile.h"
#include "guitestsupport.h"
#include "records/destinationsview.h"
#include "records/recordlistbox.h"
#include "run/checkmailingdlg.h"
#include "run/runreportdlg.h"
#include "app/sendcommands.h"
#include "run/sendtexts.h"
#include "sendtestsupport.h"
#include "serverprocess.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"

namespace {

// Every record built here is active (1) and not sent (0). A test that needs other marks, such as
// the test mail one, writes its records out by hand.
std::vector<CRecord> Records(std::initializer_list<const char*> texts)
{
    std::vector<CRecord> records;
    for (const char* text : texts)
        records.push_back(CRecord{text, 1, 0});
    return records;
}

// Presses the named button of the next check list, after handing the list to `inspect`.
CModalWatcher AnswerCheckList(QPushButton* (CCheckMailingDlg::*button)() const,
                              std::function<void(CCheckMailingDlg&)> inspect = {})
{
    // The lambda runs after this function has returned, so it captures the button and `inspect` by
    // value. A window other than the check list is closed unanswered, so that it does not keep its
    // event loop waiting.
    return CModalWatcher([button, inspect](QWidget* window) {
        auto* dialog = qobject_cast<CCheckMailingDlg*>(window);
        if (!dialog) {
            window->close();
            return;
        }
        // The inspection comes before the click because the click answers the dialog; only until
        // then can a test use the open list.
        if (inspect)
            inspect(*dialog);
        (dialog->*button)()->click();
    });
}

}  // namespace

// Each test gets its own settings sandbox, mail folder, SMTP server process and main window, since
// Qt Test calls init() before and cleanup() after every test function. No marks, mails or log
// lines carry over from one test to the next.
class TestCheckMailing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void ListShowsEachFindingAndJumpsToItsRecord();
    void SendReadyHoldsBackTheRecordsWithProblemsAndLogsThem();
    void SendAllAndCancel();
    void CheckMailingCommandSaysWhenAllIsReady();
    void ReportAfterTheRunReactivatesAndSavesTheFailed();
    void SendTestGoesToTheGivenAddressAndLeavesEveryMark();
    void SendTestWithALineBreakInTheSenderAsksForOptionsThenRefuses();
    void SendAsksOnceUnlessTurnedOff();

private:
    // The states are refreshed first because the tests change the records just before they
    // trigger. A command that opens a modal window returns only once that window is answered, so
    // the watcher has to exist before this call. A failing QVERIFY leaves only this helper; the
    // calling test carries on.
    void Trigger(int commandId)
    {
        m_commands->UpdateCommandStates();
        QVERIFY(m_frame->Action(commandId)->isEnabled());
        m_frame->Action(commandId)->trigger();
    }
    CRecordListBox* RecordList() const { return m_child->Panes().destinations->findChild<CRecordListBox*>(); }
    // Fits only the first run of a test: the spy counts from init(), so after a second run the
    // count is 2 and this condition stays false. The wait keeps the event loop running, for 20
    // seconds at most.
    bool WaitForRunEnd() { return QTest::qWaitFor([this] { return m_finished->count() == 1; }, 20000); }
    // Counts the .json envelopes alone, because the server also leaves an .eml file for a mail and
    // counting both would double the figure. The server is a process of its own, so callers that
    // expect mail poll this with QTRY_COMPARE.
    int MailCount() const
    {
        return static_cast<int>(QDir(QString::fromStdString(m_mailFolder->Path()))
                                    .entryList({QStringLiteral("*.json")}, QDir::Files)
                                    .size());
    }

    std::unique_ptr<CSettingsSandbox> m_sandbox;
    std::unique_ptr<CTempFolder> m_mailFolder;
    std::unique_ptr<CServerProcess> m_server;
    std::unique_ptr<CMainFrame> m_frame;
    // This and m_child are plain pointers that the test never deletes; cleanup() clears them once
    // the main window is gone.
    CSendCommands* m_commands = nullptr;
    CChildFrame* m_child = nullptr;
    std::unique_ptr<QSignalSpy> m_finished;
};

void TestCheckMailing::init()
{
    // The sandbox must exist before the first WriteInt, so that the settings below are written
    // inside it.
    m_sandbox = std::make_unique<CSettingsSandbox>();
    m_mailFolder = std::make_unique<CTempFolder>();
    m_server = std::make_unique<CServerProcess>();
    // One attempt and no pause keep a failing record quick, and the reports and log lines below
    // expect an attempt count of 1. The question before Send is off here;
    // SendAsksOnceUnlessTurnedOff turns it on again.
    QVERIFY(WriteInt(settings::kRetryCount, 1));
    QVERIFY(WriteInt(settings::kSleepTime, 0));
    QVERIFY(WriteInt(settings::kConfirmSend, 0));
    std::string error;
    QVERIFY2(m_server->Start({"/usr/bin/python3", std::string(QUILLERY_TEST_SUPPORT_DIR) + "/smtp_server.py",
                              m_mailFolder->Path(), "--lifetime", "60"},
                             10000, &error),
             error.c_str());
    // Has to follow Start(), because the address contains the port of the running server.
    QCOMPARE(SaveTransportSettings("127.0.0.1:" + std::to_string(m_server->Port()), "sender@example.com"), kTransportOk);
    m_frame = std::make_unique<CMainFrame>();
    m_commands = InstallSendCommands(m_frame.get());
    m_child = m_frame->NewDocument();
    m_frame->show();
    m_finished = std::make_unique<QSignalSpy>(m_commands, &CSendCommands::runFinished);
    // An empty subject is itself a finding, so the message is filled in here and the records alone
    // decide what the check reports. Filling it this way leaves the document unmodified, which the
    // test mail test relies on.
    m_child->Panes().message->SetSubject("Hello");
    m_child->Panes().message->SetBody("Body text\r\n");
}

// Takes things down in the reverse order of init(): the spy and the window go while the server,
// the mail folder and the settings sandbox still exist.
void TestCheckMailing::cleanup()
{
    m_finished.reset();
    m_frame.reset();
    m_child = nullptr;
    m_commands = nullptr;
    m_server.reset();
    m_mailFolder.reset();
    m_sandbox.reset();
}

// Feeds the dialog a result made by hand, so the check itself and the server play no part here.
void TestCheckMailing::ListShowsEachFindingAndJumpsToItsRecord()
{
    MailingCheckResult result;
    result.checkedCount = 4;
    // Record indexes count from 0 while the list shows them from 1: index 1 appears as "2" and
    // index 3 as "4". Three findings concern two different records, so of 4 checked records 4 - 2
    // = 2 are ready.
    result.findings = {{1, CheckProblem::MalformedAddress, "malformed address (no \"@\"): \"bob\""},
                       {3, CheckProblem::EmptySubject, "empty subject"},
                       {3, CheckProblem::UnexpandedTag, "unknown field \"Nmae\" in the body"}};
    CCheckMailingDlg dialog(m_frame.get(), result);
    QTreeWidget* list = dialog.FindingList();
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("2"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("malformed address (no \"@\"): \"bob\""));
    QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("4"));
    QCOMPARE(dialog.SendReadyButton()->text(), QStringLiteral("Send the 2 ready records"));
    QVERIFY(dialog.CancelButton()->isDefault());
    QSignalSpy requested(&dialog, &CCheckMailingDlg::recordRequested);
    // The second list row belongs to record index 3. The signal must carry that index, neither the
    // row number 1 nor the displayed number 4.
    emit list->itemActivated(list->topLevelItem(1), 0);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), 3);

    // With 2 records checked and 2 having problems, 2 - 2 = 0 are ready: that button is disabled,
    // while sending all remains possible.
    result.checkedCount = 2;
    CCheckMailingDlg noneReady(m_frame.get(), result);
    QVERIFY(!noneReady.SendReadyButton()->isEnabled());
    QVERIFY(noneReady.SendAllButton()->isEnabled());
}

void TestCheckMailing::SendReadyHoldsBackTheRecordsWithProblemsAndLogsThem()
{
    RecordList()->SetRecords(Records({"a@example.com", "not-an-address", "c@example.com"}));
    int jumped = -1;
    const CModalWatcher answer = AnswerCheckList(&CCheckMailingDlg::SendReadyButton, [&](CCheckMailingDlg& dialog) {
        QTreeWidget* list = dialog.FindingList();
        // Activating a finding moves the caret in the record list while the dialog is still open.
        // The first finding concerns the second record, hence the expected row 1.
        emit list->itemActivated(list->topLevelItem(0), 0);
        jumped = RecordList()->currentIndex().row();
    });
    Trigger(command::kSend);
    QVERIFY(answer.Seen());
    // The run's closing message comes after the list has gone.
    CModalResponder responder;
    QCOMPARE(jumped, 1);
    QVERIFY(WaitForRunEnd());
    QTRY_COMPARE(MailCount(), 2);
    const std::vector<CRecord>& records = RecordList()->List().Records();
    QCOMPARE(records[0].sent, 1);
    // A record held back keeps its active mark and is not marked as sent, so a later run can still
    // include it.
    QCOMPARE(records[1].active, 1);
    QCOMPARE(records[1].sent, 0);
    QCOMPARE(records[2].sent, 1);

    // A document without a file logs beside the settings.
    const QList<QByteArray> lines = ReadWholeFileForTest(m_sandbox->FilePath(QStringLiteral("Quillery.log"))).split('\n');
    QCOMPARE(lines.size(), 4);  // three lines and the empty rest after the last LF
    // The fields are separated by tabs: record number from 1, address, outcome, attempts, then the
    // server's reply code or the reason. The skipped record shows 0 attempts because it never
    // reached the server.
    QVERIFY2(lines[0].contains("\t1\ta@example.com\tsent\t1\t250"), lines[0].constData());
    QVERIFY2(lines[1].contains("\t2\tnot-an-address\tskipped\t0\tmalformed address"), lines[1].constData());
    QVERIFY2(lines[2].contains("\t3\tc@example.com\tsent\t1\t250"), lines[2].constData());
}

void TestCheckMailing::SendAllAndCancel()
{
    // The same address twice: a finding, but both can be delivered.
    RecordList()->SetRecords(Records({"a@example.com", "a@example.com"}));
    {
        // The block ends this watcher before the second Send, so that only the Send All watcher
        // answers the next list.
        const CModalWatcher cancel = AnswerCheckList(&CCheckMailingDlg::CancelButton);
        Trigger(command::kSend);
        QVERIFY(cancel.Seen());
        // Gives a run started by mistake time to show up before the checks that nothing ran.
        QTest::qWait(200);
        QCOMPARE(m_finished->count(), 0);
        QVERIFY(!m_commands->HasRuns());
        QCOMPARE(RecordList()->List().Records()[1].active, 1);
    }
    const CModalWatcher sendAll = AnswerCheckList(&CCheckMailingDlg::SendAllButton);
    Trigger(command::kSend);
    QVERIFY(sendAll.Seen());
    CModalResponder responder;
    QVERIFY(WaitForRunEnd());
    QTRY_COMPARE(MailCount(), 2);
    QCOMPARE(RecordList()->List().Records()[1].sent, 1);
}

void TestCheckMailing::CheckMailingCommandSaysWhenAllIsReady()
{
    RecordList()->SetRecords(Records({"a@example.com", "b@example.com"}));
    CMessageBoxWatcher box;
    Trigger(command::kCheckMailing);
    QVERIFY(box.Seen());
    QCOMPARE(box.Text(), QStringLiteral("All 2 active records are ready to be sent."));
    // The command only checks when there are no findings; the pause would let an unwanted run
    // appear.
    QTest::qWait(200);
    QVERIFY(!m_commands->HasRuns());

    // With a finding the list opens, and "Send the N ready records" starts the run from there.
    RecordList()->SetRecords(Records({"a@example.com", "b@"}));
    const CModalWatcher sendReady = AnswerCheckList(&CCheckMailingDlg::SendReadyButton);
    Trigger(command::kCheckMailing);
    QVERIFY(sendReady.Seen());
    CModalResponder responder;
    QVERIFY(WaitForRunEnd());
    QTRY_COMPARE(MailCount(), 1);
    QCOMPARE(RecordList()->List().Records()[1].active, 1);
}

void TestCheckMailing::ReportAfterTheRunReactivatesAndSavesTheFailed()
{
    QVERIFY(WriteInt(settings::kExceptionDialogDefault, 0));
    QVERIFY(WriteInt(settings::kExceptionDialogTimeout, 1));
    RecordList()->SetRecords(Records({"a@example.com", "defer-b@example.com"}));
    {
        // The responder rejects any dialog it does not know, so it has to be gone before the file
        // chooser for the report opens.
        CModalResponder responder(CModalResponder::Prompt::Yes);
        Trigger(command::kSend);
        QVERIFY(WaitForRunEnd());
        // The report comes after the closing message box.
        QCOMPARE(responder.messages, QStringList{QStringLiteral("Message sent, but not to all selected destinations.")});
    }
    CRunReportDlg* report = nullptr;
    // The report appears some time after runFinished, so the search is repeated until the window
    // exists.
    QTRY_VERIFY((report = m_frame->findChild<CRunReportDlg*>()) != nullptr);
    QVERIFY(report->isVisible());
    QVERIFY(!report->isModal());
    QCOMPARE(report->SummaryLabel()->text(), QStringLiteral("1 sent, 1 failed, 0 skipped, 0 left"));
    // The table lists the failed record only; the sent one appears in the summary and in the saved
    // file.
    QCOMPARE(report->RecordTable()->topLevelItemCount(), 1);
    QCOMPARE(report->RecordTable()->topLevelItem(0)->text(1), QStringLiteral("defer-b@example.com"));
    QCOMPARE(report->RecordTable()->topLevelItem(0)->text(3),
             QStringLiteral("RCPT failed: the server answered 451, expected 250: \"451 4.3.0 Try again later\""));

    const QString path = m_sandbox->FilePath(QStringLiteral("report.csv"));
    const CModalWatcher chooser = ChooseFileInDialog(path);
    report->SaveButton()->click();
    QVERIFY(chooser.Seen());
    // The reason contains a comma and quotes, so the whole field is quoted and its inner quotes
    // are doubled. A sent record has an empty reason, which leaves a trailing comma.
    QCOMPARE(ReadWholeFileForTest(path), QByteArray("record,address,outcome,attempts,reason\r\n"
                                                    "1,a@example.com,sent,1,\r\n"
                                                    "2,defer-b@example.com,failed,1,"
                                                    "\"RCPT failed: the server answered 451, expected 250: \"\"451 4.3.0 Try again later\"\"\"\r\n"));

    // The failure took the active mark away. Reactivating restores it for the failed record only,
    // marks the document as modified and disables the button.
    QCOMPARE(RecordList()->List().Records()[1].active, 0);
    QVERIFY(report->ReactivateButton()->isEnabled());
    report->ReactivateButton()->click();
    QCOMPARE(RecordList()->List().Records()[1].active, 1);
    QCOMPARE(RecordList()->List().Records()[0].active, 0);
    QVERIFY(m_child->Document()->IsModified());
    QVERIFY(!report->ReactivateButton()->isEnabled());
}

void TestCheckMailing::SendTestGoesToTheGivenAddressAndLeavesEveryMark()
{
    // The second record is inactive and already sent, which shows that a test mail goes by the
    // caret row and not by the marks.
    RecordList()->SetRecords({{"a@example.com", 1, 0}, {"b@example.com", 0, 1}});
    RecordList()->SetCaretRow(1, false);
    // Answers the address question and records the closing message; the progress window in
    // between is left alone.
    QString proposed;
    QStringList messages;
    QTimer answers;
    // Trigger() does not return while the address question is open, so a timer firing inside that
    // modal loop gives the answers. The local variables captured by reference outlive it, as it is
    // stopped right after Trigger().
    connect(&answers, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            proposed = input->textValue();
            input->setTextValue(QStringLiteral("tester@example.com"));
            input->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages.append(box->text());
            box->accept();
        }
    });
    answers.start(10);
    Trigger(command::kSendTest);
    answers.stop();
    QCOMPARE(proposed, QStringLiteral("sender@example.com"));
    QCOMPARE(messages, QStringList{QStringLiteral("The test mail of record 2 was sent to tester@example.com.")});
    QTRY_COMPARE(MailCount(), 1);
    const QByteArray envelope = ReadWholeFileForTest(QString::fromStdString(m_mailFolder->File("mail-0001.json")));
    QVERIFY2(envelope.contains("\"rcpt_tos\": [\"tester@example.com\"]"), envelope.constData());
    QVERIFY(ReadWholeFileForTest(QString::fromStdString(m_mailFolder->File("mail-0001.eml"))).contains("Subject: Hello\r\n"));
    const std::vector<CRecord>& records = RecordList()->List().Records();
    QCOMPARE(records[0].active, 1);
    QCOMPARE(records[0].sent, 0);
    QCOMPARE(records[1].active, 0);
    QCOMPARE(records[1].sent, 1);
    QVERIFY(!m_child->Document()->IsModified());
    QVERIFY(!QFile::exists(m_sandbox->FilePath(QStringLiteral("Quillery.log"))));
    QVERIFY(!m_commands->HasRuns());
}

// The test mail reads the server and sender as Send does: a sender with a line break (which
// only a hand-edited transport file holds) opens the Options dialog once and is then refused
// with Send's own message, before any connection.
void TestCheckMailing::SendTestWithALineBreakInTheSenderAsksForOptionsThenRefuses()
{
    QVERIFY(WriteFileAtomically(MachineTransportPath(), "[SOFTWARE\\Orvel\\Dispatcher]\nSMTP server=127.0.0.1:" +
                                                            std::to_string(m_server->Port()) +
                                                            "\nSender=me@x\rRCPT TO:<e@x>\n"));
    RecordList()->SetRecords({{"a@example.com", 1, 0}});
    CModalResponder responder;
    Trigger(command::kSendTest);
    // The responder rejects the Options dialog, so the sender stays as it was and the refusal
    // follows. Comparing whole lists also proves that each window came up just once.
    QCOMPARE(responder.otherDialogs, QStringList{QStringLiteral("COptionsDlg")});
    QCOMPARE(responder.messages, QStringList{QString::fromLatin1(kSenderHoldsLineBreak)});
    QTest::qWait(200);
    QCOMPARE(MailCount(), 0);
}

void TestCheckMailing::SendAsksOnceUnlessTurnedOff()
{
    QVERIFY(WriteInt(settings::kConfirmSend, 1));
    RecordList()->SetRecords(Records({"a@example.com", "b@example.com"}));
    const std::string server = "127.0.0.1:" + std::to_string(m_server->Port());
    const QString question = QStringLiteral("Send 2 mails through %1 from sender@example.com?").arg(QString::fromStdString(server));
    {
        CMessageBoxWatcher no(QMessageBox::No);
        Trigger(command::kSend);
        QVERIFY(no.Seen());
        QCOMPARE(no.Text(), question);
        QVERIFY(!m_commands->HasRuns());
    }
    {
        CMessageBoxWatcher yes(QMessageBox::Yes);
        Trigger(command::kSend);
        QVERIFY(yes.Seen());
    }
    {
        // Created only after the question has been answered, since it closes every message box
        // with OK and would otherwise compete with the watcher for Yes.
        CModalResponder responder;
        QVERIFY(WaitForRunEnd());
    }
    QTRY_COMPARE(MailCount(), 2);

    // With findings the check list is the only question.
    RecordList()->SetRecords(Records({"c@example.com", "c@example.com"}));
    const CModalWatcher sendAll = AnswerCheckList(&CCheckMailingDlg::SendAllButton);
    Trigger(command::kSend);
    QVERIFY(sendAll.Seen());
    CModalResponder responder;
    // This is the second run of the test, so the spy must reach 2 and WaitForRunEnd() would not
    // do. The mail count adds up in the same way: 2 + 2 = 4.
    QTRY_COMPARE(m_finished->count(), 2);
    QCOMPARE(responder.messages, QStringList{QStringLiteral("Message Sent!")});
    QTRY_COMPARE(MailCount(), 4);
}

QTEST_MAIN(TestCheckMailing)
#include "tst_checkmailing.moc"
