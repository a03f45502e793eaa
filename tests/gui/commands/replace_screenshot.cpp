// A main window with one document of 50 records imported from a file with a header, and the
// Replace dialog open over it. With a file name as argument it saves a picture of the whole
// screen there after a moment and quits; run it under Xvfb so the settings stay in a sandbox
// (QUILLERY_SETTINGS_FILE and friends).

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <string>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/editcommands.h"
#include "app/mainframe.h"
#include "app/replacedlg.h"
#include "common/tooltipsetting.h"
#include "recordfiles/recordfilecommands.h"

namespace {

std::string FiftyRecords()
{
    const char* const cities[] = {"Lyon", "Porto", "Graz", "Turku", "Split"};
    std::string text = "Delimiter:;\r\nEmail:Email\r\nHeadings:Name;Email;City\r\n";
    for (int i = 1; i <= 50; ++i) {
        const std::string n = std::to_string(i);
        text += "Member " + n + ";member" + n + "@example.org;" + cities[i % 5];
        if (i < 50)
            text += "\r\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    InstallToolTipSwitch(&application);

    CMainFrame frame;
    ConnectDocumentCommands(&frame);
    frame.resize(1100, 720);
    frame.move(0, 0);
    frame.show();
    CChildFrame* child = frame.NewDocument();
    ImportRecordsFromText(child->Document(), FiftyRecords());

    frame.Action(command::kEditReplace)->trigger();
    if (CReplaceDlg* dialog = CEditCommands::Of(&frame)->ReplaceDialog()) {
        dialog->FindCombo()->setEditText(QStringLiteral("example.org"));
        dialog->ReplaceEdit()->setText(QStringLiteral("example.com"));
        dialog->TargetCombo()->setCurrentText(QStringLiteral("Records"));
    }

    if (argc > 1) {
        const QString path = QString::fromLocal8Bit(argv[1]);
        QTimer::singleShot(1500, &application, [path] {
            const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return application.exec();
}
