// Prints how long the record list takes with 100,000 records: filling and showing the list,
// scrolling to the end, typing in the in-place editor, a search that finds nothing, deleting
// every record, and filling the field preview. Not a test: tools/bench_records_gui.sh runs it.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>

#include "app/childframe.h"
#include "document/quillerydoc.h"
#include "recordfiles/databaseview.h"
#include "recordfiles/fieldpreviewdlg.h"
#include "records/destinationsview.h"
#include "records/inplaceedit.h"
#include "records/recordlistbox.h"

namespace {

// The report labels spell this number out as text, so a new value here needs new labels as well.
constexpr int kRecordCount = 100000;

// Works from nanoseconds to keep fractions: 2,500,000 ns gives 2.50, where whole milliseconds
// would drop the half.
double Milliseconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void Report(const char* what, double ms)
{
    std::printf("%-48s %10.2f ms\n", what, ms);
}

std::vector<CRecord> MakeRecords()
{
    std::vector<CRecord> records;
    records.reserve(kRecordCount);
    for (int i = 0; i < kRecordCount; ++i)
        records.push_back(CRecord{"Person " + std::to_string(i) + ";person" + std::to_string(i) + "@example.org;City",
                                  i % 7 != 0, i % 5 == 0});
    return records;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CChildFrame frame;
    frame.resize(1000, 700);
    frame.Panes().database->SetFieldNames({"Name", "Mail", "City"});
    frame.Panes().database->SetEmailFieldName("Mail");
    frame.show();
    // Handles the events queued by show(), so that this work does not land in the first
    // measurement.
    QCoreApplication::processEvents();
    CRecordListBox* list = frame.Panes().destinations->RecordList();

    std::vector<CRecord> records = MakeRecords();
    QElapsedTimer timer;
    timer.start();
    frame.Panes().destinations->SetRecords(std::move(records));
    // repaint() paints before it returns; update() would only queue the painting and the timer
    // would miss it.
    list->viewport()->repaint();
    Report("open: set 100,000 records and paint", Milliseconds(timer));

    timer.restart();
    list->scrollToBottom();
    list->viewport()->repaint();
    Report("scroll to the end and paint", Milliseconds(timer));

    timer.restart();
    for (int step = 0; step < 100; ++step) {
        // Steps of 1,000 from 0 to 99,000; the bar limits values beyond its maximum.
        list->verticalScrollBar()->setValue(step * (kRecordCount / 100));
        list->viewport()->repaint();
    }
    Report("scroll through the list, 100 pages (each)", Milliseconds(timer) / 100);

    list->SetCaretRow(kRecordCount - 1, true);
    list->BeginEdit();
    // Started after BeginEdit(), so opening the editor is not counted.
    timer.restart();
    constexpr int kKeys = 200;
    for (int i = 0; i < kKeys; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        // sendEvent() delivers straight to the editor and returns once the key is handled, so each
        // pass covers press, release and paint.
        QApplication::sendEvent(list->Editor(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(list->Editor(), &release);
        list->Editor()->repaint();
    }
    Report("type one key in the editor (each)", Milliseconds(timer) / kKeys);
    timer.restart();
    list->CommitEdit();
    Report("commit the editor", Milliseconds(timer));

    // A search that finds nothing walks every record, then says so: close that box.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    list->SetCaretRow(0, false);
    timer.restart();
    // The message box runs its own event loop inside this call, which is where the zero timer
    // fires. The timer must therefore be set beforehand, and the time includes showing and closing
    // the box.
    list->FindInRecords("no such text", true);
    Report("find in 100,000 records (not found)", Milliseconds(timer));

    {
        CFieldPreviewDlg dialog("City", "Mail", ";", {"Name", "Mail", "City"}, list->List(), {}, &frame);
        // Restarted after the constructor, so that only Fill() is measured.
        timer.restart();
        dialog.Fill();
        Report("field preview: fill from 100,000 records", Milliseconds(timer));
        std::printf("%-48s %10zu\n", "field preview entries", dialog.Entries().size());
    }

    timer.restart();
    list->selectAll();
    list->DeleteSelected();
    list->viewport()->repaint();
    Report("select all and delete 100,000 records", Milliseconds(timer));
    return 0;
}
