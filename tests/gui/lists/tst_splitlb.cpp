/*
 * Drives a CSplitLB header directly: captions cut into columns, column positions read from and
 * written back to the settings, and dividers dragged with the mouse. The two data-driven slots
 * take their rows from the matching _data slot, and the other tests build one fixed case. Tests
 * that touch the settings open a CSettingsSandbox first, then give the header a list and a key
 * name, add the columns, and load the positions last.
 */
#include <QListView>
#include <QTest>

#include "controls/splitlb.h"
#include "guitestsupport.h"
#include "settings/settingsaccess.h"

class TestSplitLB : public QObject {
    Q_OBJECT

private slots:
    void ColumnsFromCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("two_lines") << "Destination\nField" << true << QStringList{"Destination", "Field"};
        QTest::newRow("trailing_line_feed") << "A\n" << true << QStringList{"A"};
        // A line feed at the very start ends the split at once: the call still returns true, yet
        // makes no column, whereas an empty caption returns false.
        QTest::newRow("leading_line_feed_stops") << "\nA" << true << QStringList{};
        QTest::newRow("empty_text") << "" << false << QStringList{};
    }
    void ColumnsFromCaption()
    {
        QFETCH(QString, caption);
        QFETCH(bool, result);
        QFETCH(QStringList, columns);
        CSplitLB header;
        header.SetCaptionText(caption);
        QCOMPARE(header.ColumnsFromCaption(), result);
        QStringList made;
        for (const QString& column : header.Captions())
            made << column;
        QCOMPARE(made, columns);
    }

    void LoadPositions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("stored_two") << "0,120" << 2 << QList<int>{0, 120};
        // One stored number for three columns: the missing ones follow at steps of 5, not at the
        // 0, 100, 200 that AddColumn gives a header 300 wide.
        QTest::newRow("too_few_numbers") << "0" << 3 << QList<int>{0, 5, 10};
        QTest::newRow("nothing_stored") << "" << 2 << QList<int>{0, 100};
        // " -3x" reads as -3 and " +40" as 40, so a negative position survives loading.
        QTest::newRow("blanks_signs_junk") << " -3x, +40" << 2 << QList<int>{-3, 40};
        QTest::newRow("surplus_ignored") << "0,50,90" << 2 << QList<int>{0, 50};
    }
    void LoadPositions()
    {
        QFETCH(QString, stored);
        QFETCH(int, columns);
        QFETCH(QList<int>, positions);
        CSettingsSandbox sandbox;
        // An empty row leaves the key unwritten, so it covers a missing entry and not a stored
        // empty text.
        if (!stored.isEmpty())
            QVERIFY(WriteString("SplitLB", "Test", stored.toStdString()));
        QListView list;
        CSplitLB header;
        header.resize(300, 18);
        header.SetList(&list, "Test");
        for (int i = 0; i < columns; ++i)
            header.AddColumn(QString::number(i));
        header.LoadPositions();
        QCOMPARE(QList<int>(header.Positions().begin(), header.Positions().end()), positions);
        // Loading stores the positions as they now are.
        QStringList expected;
        for (int p : positions)
            expected << QString::number(p);
        // The text is written back in its normal form: " -3x, +40" becomes "-3,40", and "0,50,90"
        // loses its surplus number.
        QCOMPARE(QString::fromStdString(ReadString("SplitLB", "Test", "")), expected.join(','));
    }

    void AddColumn_SpreadsTheColumnsEvenly()
    {
        CSplitLB header;
        header.resize(300, 18);
        header.AddColumn("a");
        header.AddColumn("b");
        header.AddColumn("c");
        QCOMPARE(header.Positions(), (std::vector<int>{0, 100, 200}));
    }

    void Drag_ClampsBetweenTheNeighboursAndStores()
    {
        CSettingsSandbox sandbox;
        QWidget window;
        auto* header = new CSplitLB(&window);
        auto* list = new QListView(&window);
        header->setGeometry(0, 0, 300, 18);
        list->setGeometry(0, 18, 300, 100);
        header->SetList(list, "FieldPreviewDlg");
        header->SetCaptionText("A\nB\nC");
        QVERIFY(header->ColumnsFromCaption());
        QVERIFY(WriteString("SplitLB", "FieldPreviewDlg", "0,100,200"));
        header->LoadPositions();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A divider is caught from its left side: 98 hits the one at 100, while 100 itself misses.
        // The presses below therefore aim at 99 and 198.
        QCOMPARE(header->HitTest(98), 1);
        QCOMPARE(header->HitTest(100), -1);
        QCOMPARE(header->HitTest(-1), 0);  // the first divider lies outside the header

        // Past the previous divider: stops 1 pixel right of it.
        QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(99, 9));
        QTest::mouseMove(header, QPoint(-20, 9));
        QCOMPARE(header->Positions()[1], 1);
        QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(-20, 9));
        QCOMPARE(header->Positions(), (std::vector<int>{0, 1, 200}));

        // The last divider stops 2 pixels from the right edge.
        QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(198, 9));
        // No separate move is sent, so the release position itself has to place the divider: 400
        // is cut back to 300 - 2 = 298.
        QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(400, 9));
        QCOMPARE(header->Positions()[2], 298);
        QCOMPARE(QString::fromStdString(ReadString("SplitLB", "FieldPreviewDlg", "")), QStringLiteral("0,1,298"));

        // A press away from every divider moves nothing.
        QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(150, 9));
        QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(20, 9));
        QCOMPARE(header->Positions(), (std::vector<int>{0, 1, 298}));
    }
};

QTEST_MAIN(TestSplitLB)
#include "tst_splitlb.moc"
