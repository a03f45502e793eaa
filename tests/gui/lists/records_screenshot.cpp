// Draws docs/screenshots/records.png: the main window with one document of 20 records (some
// inactive, some sent, the e-mail column in blue), an open Message Preview and an open Field
// Preview. Run under Xvfb: records_screenshot OUTPUT.png. Not a test.

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/childframe.h"
#include "app/quilleryapp.h"
#include "app/mainframe.h"
#include "common/programicon.h"
#include "editor/messageview.h"
#include "recordfiles/databaseview.h"
#include "recordfiles/fieldpreviewdlg.h"
#include "records/destinationsview.h"
#include "records/messagepreviewdlg.h"
#include "records/recordlistbox.h"
#include "settings/transportsettings.h"

namespace {

// The record loop reads entries 0 to 19, so this table must keep at least 20 names.
const char* const kPeople[] = {"Ada Lovelace", "Alan Turing", "Grace Hopper", "Edsger Dijkstra", "Barbara Liskov",
                               "Donald Knuth", "Frances Allen", "John Backus", "Niklaus Wirth", "Ken Thompson",
                               "Dennis Ritchie", "Margaret Hamilton", "Tony Hoare", "Leslie Lamport",
                               "Radia Perlman", "Bjarne Stroustrup", "Hedy Lamarr", "Claude Shannon",
                               "Katherine Johnson", "Linus Torvalds"};
const char* const kCities[] = {"London", "Paris", "Rome", "Oslo", "Vienna"};

// Returns the first visible top-level window of type T, or null when there is none, so callers
// check the result before moving it.
template <class T>
T* FindTopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillery"));
    QApplication::setWindowIcon(ProgramIcon());
    // Checked before the settings are written, so a call without a file name changes nothing. Exit
    // code 2 means wrong usage, 1 a failure.
    if (argc < 2) {
        std::fprintf(stderr, "usage: records_screenshot OUTPUT.png\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    (void)SaveTransportSettings("mail.example.org", "newsletter@example.org");

    CQuilleryApp app;
    if (!app.InitInstance({}))
        return 1;
    CMainFrame* frame = app.MainFrame();
    // Leaves any maximized or full-screen state first, so that the fixed geometry below applies.
    frame->showNormal();
    frame->setGeometry(0, 0, 1280, 900);
    CChildFrame* child = frame->ActiveChildFrame();
    if (!child)
        return 1;
    if (QMdiSubWindow* sub = frame->MdiArea()->activeSubWindow())
        sub->showMaximized();

    const CPaneSet& panes = child->Panes();
    panes.message->SetSubject("Our spring meeting, <%FIELD_Name%>");
    panes.message->SetBody("Dear <%FIELD_Name%>,\r\n\r\nthe spring meeting takes place in <%FIELD_City%> on "
                           "the 12th of May. We would be glad to see you there.\r\n\r\nKind regards,\r\nThe "
                           "organisers\r\n");
    panes.database->SetFieldNames({"Name", "Mail", "City"});
    panes.database->SetEmailFieldName("Mail");
    std::vector<CRecord> records;
    for (int i = 0; i < 20; ++i) {
        std::string name = kPeople[i];
        std::string mail;
        // Builds the mail name from the person's name: a space becomes a dot and the rest lower
        // case. The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        for (char c : name)
            mail += c == ' ' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Records 4, 10 and 16 are inactive and records 0 to 4 are marked sent, so record 4 is
        // both. Cities repeat after five: record 6 gets kCities[1].
        records.push_back(CRecord{name + ";" + mail + "@example.org;" + kCities[i % 5], i % 6 == 4 ? 0 : 1,
                                  i < 5 ? 1 : 0});
    }
    panes.destinations->SetRecords(std::move(records));
    CRecordListBox* list = panes.destinations->RecordList();
    list->SetCaretRow(6, true);

    // The message preview is modal: the field preview opens from inside it, and the picture
    // is taken from inside that one.
    QTimer::singleShot(800, [&] {
        // Each timer is set before the call that blocks in a modal dialog, and fires in that
        // dialog's event loop. Counted from the start of the loop, the steps come at about 800 ms
        // (message preview), 1200 (move it, open the field preview), 1800 (move that) and 2400
        // (take the picture).
        QTimer::singleShot(400, [&] {
            if (auto* message = FindTopLevel<CMessagePreviewDlg>())
                message->move(60, 572);
            QTimer::singleShot(600, [&] {
                if (auto* field = FindTopLevel<CFieldPreviewDlg>())
                    field->move(760, 380);
                QTimer::singleShot(600, [&] {
                    // Window 0 stands for the whole screen, so the picture holds the main window
                    // and both dialogs, which are separate top-level windows.
                    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
                    const bool saved = shot.save(output);
                    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(output));
                    QApplication::exit(saved ? 0 : 1);
                    // Both preview calls are still on the stack here. exit() above only asks the
                    // event loops to end, while std::exit() ends the process at once with the
                    // result of the save.
                    std::exit(saved ? 0 : 1);
                });
            });
            panes.database->PreviewField(2);
        });
        list->SetPreviewedIndex(6);
        // Blocks until the message preview closes, so the 400 ms timer above has to be running
        // already.
        panes.destinations->PreviewRecord(6);
    });
    return application.exec();
}
