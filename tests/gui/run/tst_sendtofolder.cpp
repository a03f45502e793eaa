// Send to Folder: the desktop's dry run writes each active record's mail into a chosen folder
// and marks the records as a run does; no server is needed and nothing is logged.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>
#include <memory>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
#include "app/sendcommands.h"
#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"
#include "editor/messageview.h"
#include "guitestsupport.h"
#include "records/destinationsview.h"
#include "records/recordlistbox.h"
#include "sendtestsupport.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"

namespace {

// Types `folder` into the next file dialog, which must be a folder chooser, and accepts it.
CModalWatcher ChooseFolder(const QString& folder, QString* title)
{
    // The handler runs later, from the watcher's timer, while the dialog is open. So `folder` is
    // captured by copy, and `title` must point to a string that outlives the dialog.
    return CModalWatcher([folder, title](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        *title = dialog->windowTitle();
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        // Qt's own file dialog names its input field "fileNameEdit". A dialog without such a child
        // gets the folder through selectFile() instead.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(folder);
        else
            dialog->selectFile(folder);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own checks still run.
        static_cast<QDialog*>(dialog)->accept();
    });
}

}  // namespace

// QtTest runs these slots in the order of declaration. Each one builds its own sandbox and main
// frame, so no test depends on what another left behind.
class TestSendToFolder : public QObject {
    Q_OBJECT
private slots:
    void WritesEveryActiveMailAndMarksLikeARun();
    void WithoutASenderNothingIsWritten();
    void WithSeveralConnectionsOneWriterNumbersTheMailsInOrder();
};

void TestSendToFolder::WritesEveryActiveMailAndMarksLikeARun()
{
    // The sandbox must exist before the first setting is written, or the values would go to the
    // settings file in use outside the test. Being declared first, it is also destroyed last,
    // after the frame.
    CSettingsSandbox sandbox;
    QVERIFY(WriteInt(settings::kRetryCount, 1));
    QVERIFY(WriteInt(settings::kSleepTime, 0));
    // No server: a dry run reaches none.
    QCOMPARE(SaveTransportSettings("", "sender@example.com"), kTransportOk);
    // The target folder lies inside the sandbox, so the mails vanish together with the sandbox's
    // temporary directory.
    const QString folder = sandbox.FilePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));

    CMainFrame frame;
    CSendCommands* commands = InstallSendCommands(&frame);
    CChildFrame* child = frame.NewDocument();
    frame.show();
    // The spy has to be connected before the command is triggered, since a signal emitted earlier
    // would not be counted.
    QSignalSpy finished(commands, &CSendCommands::runFinished);
    child->Panes().message->SetSubject("Hello");
    child->Panes().message->SetBody("Body text\r\n");
    // The two numbers are the active and the sent mark. Only the first and the third record are
    // active, so two mails are expected from three records.
    child->Panes().destinations->RecordList()->SetRecords(
        {{"a@example.com", 1, 0}, {"skipped@example.com", 0, 0}, {"c@example.com", 1, 0}});
    // This marks the inactive middle record as sent and puts one command on the undo stack.
    // Without it, the empty stack checked after the run would prove nothing.
    child->Document()->RecordModel()->ToggleSent(1);
    QCOMPARE(child->Document()->UndoStack()->count(), 1);

    QString title;
    // The watcher must be set up before the trigger, because the modal dialog keeps trigger() from
    // returning until somebody answers it.
    CModalWatcher chooser = ChooseFolder(folder, &title);
    // The action's enabled state is brought up to date first, as a disabled action ignores
    // trigger().
    commands->UpdateCommandStates();
    QVERIFY(frame.Action(command::kSendToFolder)->isEnabled());
    {
        CModalResponder responder;
        frame.Action(command::kSendToFolder)->trigger();
        QVERIFY(chooser.Seen());
        // The wait keeps the event loop turning for up to 20 seconds, because the run may go on
        // after trigger() has returned. If the signal has already come, it ends at once.
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
        QCOMPARE(responder.messages, (QStringList{"Message Sent!"}));
    }
    QCOMPARE(title, QStringLiteral("Send to Folder"));

    // The names are padded to five digits, so sorting by name is also sorting by number.
    const QStringList mails = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The inactive record uses up no number: records 1 and 3 become 00001.eml and 00002.eml, with
    // no gap for record 2.
    QCOMPARE(mails, (QStringList{"00001.eml", "00002.eml"}));
    const QByteArray first = ReadWholeFileForTest(QDir(folder).filePath(mails[0]));
    const QByteArray second = ReadWholeFileForTest(QDir(folder).filePath(mails[1]));
    QVERIFY(first.contains("To: a@example.com\r\n"));
    QVERIFY(first.contains("Subject: Hello\r\n"));
    QVERIFY(second.contains("To: c@example.com\r\n"));

    // Marked as a run marks a delivered record; the run's marks cannot be undone.
    const std::vector<CRecord> records = child->Panes().destinations->Records();
    QCOMPARE(records.size(), std::size_t{3});
    QCOMPARE(records[0].sent, 1);
    QCOMPARE(records[0].active, 0);
    // This mark comes from ToggleSent(1) above and not from the run, which wrote no mail for the
    // record.
    QCOMPARE(records[1].sent, 1);
    QCOMPARE(records[1].active, 0);
    QCOMPARE(records[2].sent, 1);
    // The count was 1 before the run, so the run has emptied the stack.
    QCOMPARE(child->Document()->UndoStack()->count(), 0);
    // The run log is for mail that left.
    QVERIFY(!QFile::exists(sandbox.FilePath(QStringLiteral("Quillery.log"))));
    child->Document()->SetModifiedFlag(false);
}

void TestSendToFolder::WithoutASenderNothingIsWritten()
{
    // No transport settings are saved here, so the fresh sandbox holds no sender address.
    CSettingsSandbox sandbox;
    CMainFrame frame;
    CSendCommands* commands = InstallSendCommands(&frame);
    CChildFrame* child = frame.NewDocument();
    frame.show();
    child->Panes().destinations->RecordList()->SetRecords({{"a@example.com", 1, 0}});
    commands->UpdateCommandStates();
    // The Options dialog opens for the missing sender; cancelled, the command says what is
    // missing and asks for no folder.
    CModalResponder responder;
    frame.Action(command::kSendToFolder)->trigger();
    // The results are compared straight after trigger() without any waiting, so both the dialog
    // and the message must have come and gone inside the call.
    QCOMPARE(responder.otherDialogs, (QStringList{"COptionsDlg"}));
    QCOMPARE(responder.messages, (QStringList{"Please provide the required information!"}));
    QCOMPARE(child->Panes().destinations->Records()[0].sent, 0);
}

void TestSendToFolder::WithSeveralConnectionsOneWriterNumbersTheMailsInOrder()
{
    // Writers of their own would each start at 00001.eml and overwrite one another.
    CSettingsSandbox sandbox;
    QVERIFY(WriteInt(settings::kRetryCount, 1));
    // Four connections share six mails, so at least one of them would have to handle more than
    // one.
    QVERIFY(WriteInt(settings::kConnections, 4));
    QCOMPARE(SaveTransportSettings("", "sender@example.com"), kTransportOk);
    const QString folder = sandbox.FilePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    CMainFrame frame;
    CSendCommands* commands = InstallSendCommands(&frame);
    CChildFrame* child = frame.NewDocument();
    frame.show();
    QSignalSpy finished(commands, &CSendCommands::runFinished);
    child->Panes().message->SetSubject("Hello");
    std::vector<CRecord> records;
    // The addresses run from r1 to r6 in list order, which lets the number in a file name be
    // matched with the record it came from.
    for (int i = 1; i <= 6; ++i)
        records.push_back({"r" + std::to_string(i) + "@example.com", 1, 0});
    child->Panes().destinations->RecordList()->SetRecords(records);

    QString title;
    CModalWatcher chooser = ChooseFolder(folder, &title);
    commands->UpdateCommandStates();
    {
        CModalResponder responder;
        frame.Action(command::kSendToFolder)->trigger();
        QVERIFY(chooser.Seen());
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
        QCOMPARE(responder.messages, (QStringList{"Message Sent!"}));
    }
    const QStringList mails = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(mails, (QStringList{"00001.eml", "00002.eml", "00003.eml", "00004.eml", "00005.eml", "00006.eml"}));
    for (int i = 1; i <= 6; ++i) {
        const QByteArray mail = ReadWholeFileForTest(QDir(folder).filePath(mails[i - 1]));
        QVERIFY2(mail.contains("To: r" + QByteArray::number(i) + "@example.com\r\n"), mail.constData());
    }
    for (const CRecord& record : child->Panes().destinations->Records())
        QCOMPARE(record.sent, 1);
    child->Document()->SetModifiedFlag(false);
}

// The macro supplies main() with a QApplication. The moc output is included below it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSendToFolder)
#include "tst_sendtofolder.moc"
