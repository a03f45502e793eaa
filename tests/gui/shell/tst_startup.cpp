/*
 * Starts the whole application object inside the test process and checks the state that
 * InitInstance leaves behind. Successful starts are judged by the main frame, its child frames and
 * the settings file; failed ones by the message box and the false result. Every test makes its
 * sandbox before the application, because settings and files must be in place when the start reads
 * them.
 */
#include <QMdiSubWindow>
#include <QtTest>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
#include "app/quilleryapp.h"
#include "common/tooltipsetting.h"
#include "document/documentdata.h"
#include "document/documentfile.h"
#include "document/quillerydoc.h"
#include "editor/messageview.h"
#include "guitestsupport.h"
#include "recordfiles/databaseview.h"
#include "settings/settingsaccess.h"

// Each test makes its own application object as a local, so windows from one start do not carry
// over into the next.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void NoArgument_ShowsMaximisedMessage1();
    void EveryStart_WritesMailMutexTimeout();
    void DocumentPath_OpensThatDocumentOnly();
    void BadDocumentPath_EndsTheProgramWithMessage_data();
    void BadDocumentPath_EndsTheProgramWithMessage();
    void MailLockUnavailable_EndsTheProgram();
};

void TestStartup::NoArgument_ShowsMaximisedMessage1()
{
    CSettingsSandbox sandbox;
    CQuilleryApp app;
    QVERIFY(app.InitInstance({}));
    CMainFrame* frame = app.MainFrame();
    QVERIFY(frame->isMaximized());
    const QList<CChildFrame*> children = frame->ChildFrames();
    QCOMPARE(children.size(), 1);
    QCOMPARE(children.constFirst()->Document()->Title(), QStringLiteral("Message1"));
    // The child frame sits inside an MDI subwindow, and it is that parent which carries the
    // maximised state.
    QVERIFY(qobject_cast<QMdiSubWindow*>(children.constFirst()->parentWidget())->isMaximized());
    QCOMPARE(frame->windowTitle(), QStringLiteral("Quillery - [Message1]"));
    QCOMPARE(frame->MenuId(), kMenuDocument);
}

void TestStartup::EveryStart_WritesMailMutexTimeout()
{
    CSettingsSandbox sandbox;
    // Stores a different value first, so finding 30000 afterwards proves that the start overwrote
    // it and did not just fill in a missing key.
    QVERIFY(WriteInt(settings::kMailMutexTimeout, 5));
    CQuilleryApp app;
    QVERIFY(app.InitInstance({}));
    QVERIFY(sandbox.SettingsText().contains(QStringLiteral("[MailMutex]\nTimeout=30000")));
}

void TestStartup::DocumentPath_OpensThatDocumentOnly()
{
    CSettingsSandbox sandbox;
    const QString path = sandbox.FilePath(QStringLiteral("autumn.qlr"));
    {
        // The file is written with the program's own save function, so the start has a valid
        // document to open. The block drops the data, leaving the file as the only source.
        CDocumentData data;
        data.subject = "Autumn letter";
        data.separator = ",";
        QVERIFY(SaveDocumentFile(path.toStdString(), data));
    }
    CQuilleryApp app;
    QVERIFY(app.InitInstance({path}));
    const QList<CChildFrame*> children = app.MainFrame()->ChildFrames();
    // Exactly one child means that the empty "Message1" document is not opened beside the given
    // one.
    QCOMPARE(children.size(), 1);
    CQuilleryDoc* doc = children.constFirst()->Document();
    QCOMPARE(doc->PathName(), path);
    QCOMPARE(doc->Title(), QStringLiteral("autumn.qlr"));
    // Filling the panes from the file must not count as an edit.
    QVERIFY(!doc->IsModified());
    QCOMPARE(children.constFirst()->Panes().message->Subject(), std::string("Autumn letter"));
    QCOMPARE(children.constFirst()->Panes().database->Separator(), std::string(","));
}

void TestStartup::BadDocumentPath_EndsTheProgramWithMessage_data()
{
    QTest::addColumn<QByteArray>("contents");  // empty: no file at all
    QTest::addColumn<QString>("message");
    // The literal is split because a hex escape takes every hex digit after it, and "a" and "b"
    // are such digits. The length of 3 is given explicitly.
    QTest::newRow("too_short") << QByteArray("\x05" "ab", 3) << QStringLiteral("Unexpected file format.");
    // For a missing file only its name is required in the message, not the exact wording.
    QTest::newRow("missing_file") << QByteArray() << QStringLiteral("missing.qlr");
}

void TestStartup::BadDocumentPath_EndsTheProgramWithMessage()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    CSettingsSandbox sandbox;
    const QString path = sandbox.FilePath(contents.isEmpty() ? QStringLiteral("missing.qlr") : QStringLiteral("bad.qlr"));
    if (!contents.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // InitInstance shows the box and waits for it, so the watcher has to be there before the call.
    CMessageBoxWatcher box;
    CQuilleryApp app;
    QVERIFY(!app.InitInstance({path}));
    QVERIFY(box.Seen());
    QCOMPARE(box.Caption(), QStringLiteral("Quillery"));
    QVERIFY2(box.Text().contains(message), qPrintable(box.Text()));
    // A failed start must leave no main frame behind.
    QVERIFY(!app.MainFrame());
}

void TestStartup::MailLockUnavailable_EndsTheProgram()
{
    CSettingsSandbox sandbox;
    // A folder where the lock file should be: the lock can be neither opened nor made.
    QVERIFY(QDir().mkpath(sandbox.FilePath(QStringLiteral("lockdir"))));
    // Set before the application starts, since the lock is made during InitInstance. The test does
    // not unset the variable; its slot is declared last, so no later test here runs with it.
    qputenv("QUILLERY_LOCK_FILE", QFile::encodeName(sandbox.FilePath(QStringLiteral("lockdir"))));
    CMessageBoxWatcher box;
    CQuilleryApp app;
    QVERIFY(!app.InitInstance({}));
    QVERIFY(box.Seen());
    QCOMPARE(box.Text(), QStringLiteral("Could not initialize the mail mutex."));
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    InstallToolTipSwitch(&application);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
