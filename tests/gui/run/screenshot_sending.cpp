// Not a test: under Xvfb, shows a mailing run in progress and the Send Exception prompt counting
// down, and saves both as pictures (tools: xvfb-run -a -s '-screen 0 1280x900x24 -nolisten tcp'
// screenshot_sending OUTDIR). The server refuses the third record's mistyped address, so its
// attempts fail and the prompt follows.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
#include "app/sendcommands.h"
#include "editor/messageview.h"
#include "guitestsupport.h"
#include "records/destinationsview.h"
#include "records/recordlistbox.h"
#include "run/sendexceptiondlg.h"
#include "run/sendtexts.h"
#include "serverprocess.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"

#include <QAction>
#include <QMessageBox>

namespace {

// Window id 0 stands for the whole screen, so a modal prompt above the main window gets into the
// picture too.
bool SaveScreen(const QString& path)
{
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    return saved;
}

}  // namespace

// Sets up server, settings and five records, then leaves the work to timers: one triggers Send,
// one polls for the two moments to picture, and one ends the program if they do not come. The
// result is 0 only when both pictures were saved.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshot_sending OUTDIR\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    CSettingsSandbox sandbox;
    using namespace settings;
    (void)WriteInt(kRetryCount, 2);
    (void)WriteInt(kSleepTime, 5);
    (void)WriteInt(kExceptionDialogDefault, 0);
    (void)WriteInt(kExceptionDialogTimeout, 10);
    (void)WriteInt(kConfirmSend, 0);

    CTempFolder mails;
    CServerProcess server;
    // The port is known only once the server has started, so the transport settings are saved
    // after this. Its lifetime of 60 seconds outlasts the 50-second limit set further down.
    if (!server.Start({"/usr/bin/python3", std::string(QUILLERY_TEST_SUPPORT_DIR) + "/smtp_server.py", mails.Path(),
                       "--lifetime", "60"})) {
        std::fprintf(stderr, "the SMTP server did not start\n");
        return 1;
    }
    (void)SaveTransportSettings("127.0.0.1:" + std::to_string(server.Port()), "newsletter@example.com");

    CMainFrame frame;
    CSendCommands* commands = InstallSendCommands(&frame);
    CChildFrame* child = frame.NewDocument();
    child->Panes().message->SetSubject("Autumn newsletter");
    child->Panes().message->SetBody("Dear reader,\r\n\r\nthe autumn issue is out.\r\n");
    std::vector<CRecord> records;
    for (const char* address : {"anna@example.com", "ben@example.com", "carla@example..com", "dev@example.com",
                                "eve@example.com"})
        records.push_back(CRecord{address, 1, 0});
    child->Panes().destinations->findChild<CRecordListBox*>()->SetRecords(records);
    frame.setGeometry(0, 0, 1280, 900);
    frame.showMaximized();

    // The poll compares the status bar with this whole text, so it has to be built by the
    // formatter and not typed out.
    const QString inProgress = QString::fromLatin1(FormatSendStatus("carla@example..com", 2, 0, 0).c_str());
    bool sendingSaved = false;
    bool promptSaved = false;
    int exitCode = 1;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Message boxes are accepted whenever they appear, so none can hold up the run. The first
        // one after the prompt's picture ends the program.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->accept();
            if (promptSaved) {
                exitCode = sendingSaved ? 0 : 1;
                application.quit();
            }
            return;
        }
        if (!sendingSaved && frame.statusBar()->currentMessage() == inProgress) {
            // Let the marks and the progress repaint before the picture.
            QTimer::singleShot(700, [&] { sendingSaved = SaveScreen(outDir + QStringLiteral("/sending.png")); });
            // Set at once, or each 50 ms tick during the 700 ms delay would schedule another
            // picture. The delayed call then replaces it with the real outcome of the save.
            sendingSaved = true;
        }
        auto* prompt = qobject_cast<CSendExceptionDlg*>(modal);
        // The countdown starts at 10, so "8" shows a prompt that has visibly been running. A tick
        // every 50 ms is frequent enough to catch a label that lasts a second.
        if (prompt && !promptSaved && prompt->TimeLeftLabel()->text() == QStringLiteral("8")) {
            promptSaved = SaveScreen(outDir + QStringLiteral("/send-exception.png"));
            prompt->NoButton()->click();
        }
    });
    poll.start();
    // Runs from the event loop, after the window has had half a second to appear. The command
    // states are refreshed first so that the Send action matches the records just set.
    QTimer::singleShot(500, [&] {
        commands->UpdateCommandStates();
        frame.Action(command::kSend)->trigger();
        std::fprintf(stderr, "send %s\n", commands->HasRuns() ? "started" : "did not start");
    });
    // The last resort when an expected window never shows: exitCode is then still 1 unless the
    // poll has already set it.
    QTimer::singleShot(50000, [&] { application.quit(); });
    application.exec();
    return exitCode;
}
