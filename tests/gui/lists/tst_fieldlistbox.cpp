/*
 * Exercises the field name list through keys, clicks and painted pixels. Make() puts the list
 * beside a plain line edit in one window, so a test can move the focus away and see the open
 * editor commit. Tests then compare the names, the selected row and the number of change signals.
 * Throughout, the list must keep at least one row, even if its name is empty.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "guitestsupport.h"
#include "listtestsupport.h"
#include "records/fieldlistbox.h"
#include "records/inplaceedit.h"

using Names = std::vector<std::string>;

class TestFieldListBox : public QObject {
    Q_OBJECT

private:
    // Owns the list and the line edit as child widgets; the two raw pointers below dangle once
    // cleanup() resets it.
    std::unique_ptr<QWidget> m_window;
    CFieldListBox* m_list = nullptr;
    QLineEdit* m_other = nullptr;

    void Make(const Names& names)
    {
        m_window = std::make_unique<QWidget>();
        m_list = new CFieldListBox(m_window.get());
        m_other = new QLineEdit(m_window.get());
        // The list ends at y 119 and the line edit starts at 130, so a click on one cannot land on
        // the other.
        m_list->setGeometry(0, 0, 200, 120);
        m_other->setGeometry(0, 130, 200, 20);
        m_list->SetFieldNames(names);
        QVERIFY(ShowActive(*m_window, 200, 160));
        // Comes after the window is shown and active, because keyboard focus takes effect only in
        // an active window.
        m_list->setFocus();
    }

private slots:
    void cleanup() { m_window.reset(); }

    void FocusLoss_CommitsTheName()
    {
        Make({"A", "B"});
        // Created after Make(), so filling the list is not counted.
        QSignalSpy changed(m_list, &CFieldListBox::fieldsChanged);
        m_list->SelectRow(1);
        m_list->BeginEdit();
        // Opening the editor selects the whole name, so the typed text replaces "B" and does not
        // extend it.
        QTest::keyClicks(m_list->Editor(), "Mail");
        QTest::mouseClick(m_other, Qt::LeftButton);
        QTRY_VERIFY(!m_list->IsEditing());
        QCOMPARE(m_list->FieldNames(), (Names{"A", "Mail"}));
        QCOMPARE(changed.count(), 1);
    }

    void Commit_OfAnEmptyName_data()
    {
        QTest::addColumn<Names>("names");
        QTest::addColumn<Names>("after");
        // An emptied name removes its row, except when it is the last one left: then the row stays
        // with an empty name.
        QTest::newRow("two_rows_deletes") << Names{"A", "B"} << Names{"A"};
        QTest::newRow("one_row_keeps_empty") << Names{"A"} << Names{""};
    }
    void Commit_OfAnEmptyName()
    {
        QFETCH(Names, names);
        QFETCH(Names, after);
        Make(names);
        m_list->SelectRow(static_cast<int>(names.size()) - 1);
        m_list->BeginEdit();
        m_list->Editor()->clear();
        m_list->CommitEdit();
        QCOMPARE(m_list->FieldNames(), after);
        // The selection ends on the last remaining row, which is row 0 in both cases: 1 - 1 = 0.
        QCOMPARE(m_list->SelectedRow(), static_cast<int>(after.size()) - 1);
    }

    void DeleteKey_DeletesTheSelectedRowAndSelectsItsPlace()
    {
        Make({"A", "B", "C"});
        QSignalSpy changed(m_list, &CFieldListBox::fieldsChanged);
        // Row 2 is the last, so after its deletion the selection has to step back to row 1. Two
        // more presses remove "B" and empty "A", and each of the three presses signals one change.
        m_list->SelectRow(2);
        QTest::keyClick(m_list, Qt::Key_Delete);
        QCOMPARE(m_list->FieldNames(), (Names{"A", "B"}));
        QCOMPARE(m_list->SelectedRow(), 1);
        QTest::keyClick(m_list, Qt::Key_Delete);
        QTest::keyClick(m_list, Qt::Key_Delete);
        QCOMPARE(m_list->FieldNames(), (Names{""}));
        QCOMPARE(changed.count(), 3);
    }

    // Keys the editor does not take climb back to the list; each must be handled once, not
    // handed back and forth until the stack overflows.
    void IgnoredKeys_WhileEditing_data()
    {
        // The shared helper must add the int columns "key" and "modifiers" that the test fetches.
        AddIgnoredKeyRows();
    }
    void IgnoredKeys_WhileEditing()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Make({"Name"});
        m_list->BeginEdit();
        // Position 4 is the end of "Name". The final "NameX" therefore also proves that no ignored
        // key moved the cursor or changed the text.
        m_list->Editor()->setCursorPosition(4);
        QTest::keyClick(m_list->Editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Also when the list itself has the focus while the editor is open.
        m_list->setFocus();
        QTest::keyClick(m_list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(m_list->IsEditing());
        QTest::keyClicks(m_list->Editor(), "X");
        QCOMPARE(m_list->Editor()->text(), QStringLiteral("NameX"));
    }

    void Enter_SplitsIntoANewSelectedName()
    {
        Make({"NameMail"});
        m_list->BeginEdit();
        // Splits after four characters: "Name" stays in row 0, and "Mail" becomes row 1 with the
        // editor open on it.
        m_list->Editor()->setCursorPosition(4);
        QTest::keyClick(m_list->Editor(), Qt::Key_Return);
        QCOMPARE(m_list->FieldNames(), (Names{"Name", "Mail"}));
        QCOMPARE(m_list->SelectedRow(), 1);
        QCOMPARE(m_list->EditRow(), 1);
    }

    void PreviewMark_PostsTheRowWithoutChangingTheSelection()
    {
        Make({"A", "B"});
        m_list->SelectRow(0);
        QSignalSpy spy(m_list, &CFieldListBox::previewRequested);
        // In this list the preview mark lies 8 pixels from the right edge, not 40 as in the record
        // list.
        ClickRow(*m_list, 1, -8);
        QCOMPARE(m_list->PreviewedIndex(), 1);
        QCOMPARE(m_list->SelectedRow(), 0);
        QVERIFY(!m_list->IsEditing());
        // The row counts as previewed right after the click, but the signal arrives later through
        // the event loop, so it has to be waited for.
        QVERIFY(spy.wait(1000));
        QCOMPARE(spy.takeFirst().at(0).toInt(), 1);
    }

    void Painting_OnlyTheExactEmailNameIsBlue()
    {
        const std::string email = "Mail";
        // The third name differs from the email name only in case, so it must not be taken for a
        // match.
        Make({"WWWW", "Mail", "mail"});
        m_list->SetEmailFieldName(&email);
        // Selection and focus are removed so that highlight colours cannot hide the text colour.
        m_list->clearSelection();
        m_list->clearFocus();
        const QImage image = m_list->viewport()->grab().toImage();
        // Rows are 16 pixels high, so row 1 covers y 16 to 31. One pixel of pure blue is enough,
        // since smoothed glyph edges have mixed colours.
        auto hasBlue = [&](int row) {
            for (int x = 2; x < 60; ++x)
                for (int y = row * 16; y < row * 16 + 16; ++y)
                    if (image.pixelColor(x, y) == QColor(0, 0, 255))
                        return true;
            return false;
        };
        QVERIFY(!hasBlue(0));
        QVERIFY(hasBlue(1));
        QVERIFY(!hasBlue(2));
    }
};

QTEST_MAIN(TestFieldListBox)
#include "tst_fieldlistbox.moc"
