// Prints how long one edit of one record takes in a document window, through the document
// model, for a small and a large document: the text of a record on screen and its active
// mark, then the repaint they cause. The two figures should match whatever the
// record count. Not a test; run offscreen: tools/time-edit.sh.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/childframe.h"
#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"

namespace {

constexpr int kEdits = 200;

std::vector<CRecord> Records(int count)
{
    std::vector<CRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        records.push_back({"Customer " + n + ";customer" + n + "@example.com;Springfield", 1, 0});
    }
    return records;
}

struct Figures {
    double editMicroseconds;    // the two model calls
    double repaintMicroseconds; // the events they cause, painting included
};

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median microseconds of one record edit (text and mark) and of its repaint.
Figures MedianEditMicroseconds(int recordCount)
{
    CChildFrame frame;
    frame.resize(1000, 700);
    frame.show();
    CQuilleryDoc* doc = frame.Document();
    doc->SetFieldNames({"Name", "Email", "City"});
    doc->SetEmailFieldName("Email");
    CRecordListModel* records = doc->RecordModel();
    records->SetRecords(Records(recordCount));
    QApplication::processEvents();

    const int row = 2;
    std::vector<double> edits;
    std::vector<double> repaints;
    for (int i = 0; i < kEdits; ++i) {
        QElapsedTimer timer;
        timer.start();
        records->setData(records->index(row), QStringLiteral("Edited %1;edited@example.com;Rome").arg(i));
        records->ToggleActive(row);
        doc->SetModifiedFlag();
        edits.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        timer.restart();
        QApplication::processEvents();
        repaints.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    return {Median(edits), Median(repaints)};
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    // The program's settings must not land in the user's files.
    qputenv("QUILLERY_SETTINGS_FILE", QFile::encodeName(folder.filePath(QStringLiteral("Quillery.ini"))));
    QApplication application(argc, argv);
    for (int count : {1000, 100000}) {
        const Figures figures = MedianEditMicroseconds(count);
        std::printf("edit one record of %6d (text and mark): median %8.1f us, then events and paint %8.1f us "
                    "(%d edits)\n",
                    count, figures.editMicroseconds, figures.repaintMicroseconds, kEdits);
    }
    return 0;
}
