/*
 * Shared helpers for the list tests: they build records, read their texts back, turn a row into a
 * viewport point, click it, and show or render a widget. Row clicks go through RowPoint(), so the
 * row geometry is kept in one place.
 */
#include "listtestsupport.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include "records/recordlistbox.h"

std::vector<CRecord> Records(std::initializer_list<const char*> texts)
{
    std::vector<CRecord> records;
    for (const char* text : texts)
        records.push_back(CRecord{text, 1, 0});
    return records;
}

std::vector<std::string> Texts(const CRecordListBox& list)
{
    std::vector<std::string> texts;
    for (const CRecord& record : list.List().Records())
        texts.push_back(record.text);
    return texts;
}

QPoint RowPoint(const CEditableListView& list, int row, int x)
{
    const int width = list.viewport()->width();
    // Rows count as 16 pixels high and y is the middle of one, with the list scrolled to the top:
    // row 2 gives y = 40. In a viewport 200 wide, x = -8 gives 192.
    return QPoint(x < 0 ? width + x : x, row * 16 + 8);
}

void ClickRow(CEditableListView& list, int row, int x)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(list, row, x));
}

bool ShowActive(QWidget& widget, int width, int height)
{
    widget.resize(width, height);
    widget.show();
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
}

QImage Render(QWidget& widget)
{
    return widget.grab().toImage();
}

void AddIgnoredKeyRows()
{
        // Columns must exist before the first row is added, and each row streams its values in
        // column order.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("shift") << int(Qt::Key_Shift) << int(Qt::ShiftModifier);
        QTest::newRow("control") << int(Qt::Key_Control) << int(Qt::ControlModifier);
        QTest::newRow("alt") << int(Qt::Key_Alt) << int(Qt::AltModifier);
        QTest::newRow("meta") << int(Qt::Key_Meta) << int(Qt::MetaModifier);
        QTest::newRow("ctrl_s") << int(Qt::Key_S) << int(Qt::ControlModifier);
        QTest::newRow("f13") << int(Qt::Key_F13) << int(Qt::NoModifier);
}
