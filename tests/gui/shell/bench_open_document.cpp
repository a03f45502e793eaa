// Prints how long the program takes from File Open of a document with 100,000 records until
// its window has been laid out and painted. Run offscreen: tools/time-open.sh.

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "document/documentdata.h"
#include "document/documentfile.h"
#include "document/quillerydoc.h"
#include "records/destinationsview.h"

namespace {

constexpr int kRecordCount = 100000;
constexpr int kRuns = 5;

bool WriteSample(const QString& path)
{
    CDocumentData data;
    data.subject = "Your order <Name>";
    data.body = "Dear <Name>,\r\n\r\nyour order <Order> has been shipped.\r\n";
    data.separator = ";";
    data.emailFieldName = "Email";
    // The order must match the columns of the record texts below, which are joined with the
    // separator set above.
    data.fieldNames = {"Name", "Email", "Order", "City"};
    std::vector<CRecord> records;
    records.reserve(kRecordCount);
    for (int i = 0; i < kRecordCount; ++i) {
        const std::string n = std::to_string(i);
        records.push_back({"Customer " + n + ";customer" + n + "@example.com;A-" + n + ";Springfield", i % 3 != 0,
                           i % 5 == 0});
    }
    data.records.Assign(std::move(records));
    std::string error;
    if (!SaveDocumentFile(path.toStdString(), data, &error)) {
        std::fprintf(stderr, "cannot write the sample: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    // The program's settings must not land in the user's files.
    qputenv("QUILLERY_SETTINGS_FILE", QFile::encodeName(folder.filePath(QStringLiteral("Quillery.ini"))));
    QApplication application(argc, argv);
    const QString path = folder.filePath(QStringLiteral("100000-records.qlr"));
    if (!WriteSample(path))
        return 1;

    CMainFrame frame;
    frame.resize(1280, 900);
    frame.show();
    // The empty main window is shown and painted before the clock starts, so its cost stays out of
    // the figures.
    QApplication::processEvents();

    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        CChildFrame* child = frame.OpenDocumentFile(path);
        if (!child)
            return 1;
        // A figure is only worth something when the records really arrived in the list.
        if (child->Panes().destinations->Records().size() != static_cast<size_t>(kRecordCount)) {
            std::fprintf(stderr, "the window shows %zu records, not %d\n",
                         child->Panes().destinations->Records().size(), kRecordCount);
            return 1;
        }
        // Pending layout and paint events are handled first; repaint() then paints at once instead
        // of queuing, so the painting falls inside the measured time.
        QApplication::processEvents();
        frame.repaint();
        times.push_back(clock.nsecsElapsed() / 1e6);
        // Each run has to open the document anew, so the window is closed again, outside the
        // measured time.
        frame.MdiArea()->closeAllSubWindows();
        QApplication::processEvents();
        // processEvents() does not carry out deferred deletions when called outside an event loop,
        // so they are sent explicitly. Otherwise closed windows could pile up from run to run.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // After sorting, the front is the minimum, index 5 / 2 = 2 the median and the back the
    // maximum.
    std::sort(times.begin(), times.end());
    std::printf("open %d records and show the window: min %.1f ms, median %.1f ms, max %.1f ms (%d runs)\n",
                kRecordCount, times.front(), times[times.size() / 2], times.back(), kRuns);
    // The exit code is 0 for a median below one second and 2 for a slower one; 1 stands for a
    // failed run.
    return times[times.size() / 2] < 1000.0 ? 0 : 2;
}
