/*
 * Tests the record list on its own: editing, splitting, deleting, marks, painting, search and
 * replace. Most tests fill the list through Make(), open an editor with EditRow() or a click, send
 * input, and compare the stored records with the editor's text. The two differ while an edit is
 * open, because typed text reaches the record only on commit. The document serves as a witness:
 * its modified flag is cleared before a step and read after it to see whether that step counts as
 * a change.
 */
#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"
#include "guitestsupport.h"
#include "listtestsupport.h"
#include "records/inplaceedit.h"
#include "records/recordlistbox.h"

using Texts_t = std::vector<std::string>;

class TestRecordListBox : public QObject {
    Q_OBJECT

private:
    // Settings, document and list are created in this order and released in reverse, because the
    // list is built on the document.
    std::unique_ptr<CSettingsSandbox> m_sandbox;
    std::unique_ptr<CQuilleryDoc> m_doc;
    std::unique_ptr<CRecordListBox> m_list;

    // A shown list with these records, the document unmodified.
    void Make(std::initializer_list<const char*> texts)
    {
        m_list = std::make_unique<CRecordListBox>(m_doc.get());
        m_list->SetRecords(Records(texts));
        QVERIFY(ShowActive(*m_list, 400, 200));
        m_list->setFocus();
        // Cleared last, so that setting up the list cannot be mistaken for a change made by the
        // test.
        m_doc->SetModifiedFlag(false);
    }

    CInPlaceEdit* EditRow(int row)
    {
        // Makes the row both the caret row and the selection; BeginEdit() then works on the caret
        // row. The returned editor starts with its whole text selected. It can be replaced when
        // editing moves to another row, so tests fetch Editor() again after such steps.
        m_list->SetCaretRow(row, true);
        m_list->BeginEdit();
        return m_list->Editor();
    }

private slots:
    void init()
    {
        m_sandbox = std::make_unique<CSettingsSandbox>();
        m_doc = std::make_unique<CQuilleryDoc>();
    }
    void cleanup()
    {
        m_list.reset();
        m_doc.reset();
        m_sandbox.reset();
    }

    // Keys the editor does not take climb back to the list; each must be handled once, not
    // handed back and forth until the stack overflows.
    void IgnoredKeys_WhileEditing_data()
    {
        AddIgnoredKeyRows();
    }
    void IgnoredKeys_WhileEditing()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Make({"one", "two"});
        CInPlaceEdit* editor = EditRow(1);
        // The cursor stands behind the last letter, so an X typed at the end shows that the
        // ignored keys neither moved it nor changed the text.
        editor->setCursorPosition(3);
        QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        m_list->setFocus();
        QTest::keyClick(m_list.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(m_list->IsEditing());
        QTest::keyClicks(m_list->Editor(), "X");
        QCOMPARE(m_list->Editor()->text(), QStringLiteral("twoX"));
        // The record still reads "two" while the editor holds "twoX", so none of the keys caused a
        // commit.
        QCOMPARE(Texts(*m_list), (Texts_t{"one", "two"}));
    }

    void Enter_AtStartInsertsEmptyRecordAboveAndEditsIt()
    {
        Make({"one", "two"});
        CInPlaceEdit* editor = EditRow(1);
        // Everything is to the right of the cursor, so the empty left part becomes record 1 and
        // "two" moves down to 2. The editor stays at row 1, on the new empty record.
        editor->setCursorPosition(0);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(Texts(*m_list), (Texts_t{"one", "", "two"}));
        QCOMPARE(m_list->EditRow(), 1);
        QCOMPARE(m_list->Editor()->text(), QString());
        QVERIFY(m_doc->IsModified());
    }

    void Enter_InTheMiddleSplitsAndDropsTheSelection()
    {
        Make({"alpha;beta"});
        CInPlaceEdit* editor = EditRow(0);
        // The selected character is removed before the split, so ';' ends up in neither half:
        // "alpha" and "beta" remain.
        editor->setSelection(5, 1);  // the ';'
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(Texts(*m_list), (Texts_t{"alpha", "beta"}));
        QCOMPARE(m_list->EditRow(), 1);
        QCOMPARE(m_list->Editor()->text(), QStringLiteral("beta"));
        // The editor on the second half opens with all its text selected, as after any normal
        // start of editing.
        QCOMPARE(m_list->Editor()->selectedText(), QStringLiteral("beta"));
    }

    void Enter_SplitMovesTheCaretAndLeavesTheSelection()
    {
        Make({"one", "alpha;beta", "three"});
        ClickRow(*m_list, 1, 20);  // selects the row
        ClickRow(*m_list, 1, 20);  // opens the editor on it
        QVERIFY(m_list->IsEditing());
        // Nothing is selected this time, so the character at the cursor is kept and starts the new
        // record: ";beta".
        m_list->Editor()->setCursorPosition(5);
        QTest::keyClick(m_list->Editor(), Qt::Key_Return);
        QCOMPARE(Texts(*m_list), (Texts_t{"one", "alpha", ";beta", "three"}));
        // The caret follows the editor to the new record, while the selection stays on row 1. Code
        // that acts on the selection and code that acts on the caret see different rows here.
        QCOMPARE(m_list->CaretRow(), 2);
        QCOMPARE(m_list->EditRow(), 2);
        const QModelIndexList selected = m_list->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 1);
    }

    // The list itself may hold the focus while the editor is open (a click on a mark takes it):
    // its keys then follow the editing rules, and never delete records.
    void Keys_OnTheListWhileEditingFollowTheEditorRules()
    {
        Make({"abc", "def"});
        CInPlaceEdit* editor = EditRow(0);
        editor->setCursorPosition(0);
        // Hits the active mark of the other row. That gives the list the focus but leaves the
        // editor open on row 0.
        ClickRow(*m_list, 1, -24);
        QVERIFY(m_list->hasFocus());
        // The click on the mark has changed the document, so the flag is cleared to observe the
        // key alone.
        m_doc->SetModifiedFlag(false);
        // Acts on the character after the cursor in the editor, "abc" becoming "bc", though the
        // list received the key and has a row selected.
        QTest::keyClick(m_list.get(), Qt::Key_Delete);
        QCOMPARE(Texts(*m_list), (Texts_t{"abc", "def"}));
        QCOMPARE(m_list->Editor(), editor);
        QCOMPARE(editor->text(), QStringLiteral("bc"));
        QVERIFY(m_doc->IsModified());

        m_list->setFocus();
        // The text is now "bc"; a split at 1 gives "b" and "c" and carries the editor on to row 1.
        editor->setCursorPosition(1);
        QTest::keyClick(m_list.get(), Qt::Key_Return);
        QCOMPARE(Texts(*m_list), (Texts_t{"b", "c", "def"}));
        QCOMPARE(m_list->EditRow(), 1);

        m_list->setFocus();
        QTest::keyClick(m_list.get(), Qt::Key_Escape);
        QVERIFY(!m_list->IsEditing());
    }

    void Enter_WithAllSelectedEmptiesTheEditorAndAddsNothing()
    {
        Make({"one", "two"});
        CInPlaceEdit* editor = EditRow(0);
        QCOMPARE(editor->selectedText(), QStringLiteral("one"));
        // Enter first deletes the selection. Nothing is left to split after that, so no record is
        // added and the same editor remains, now empty.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(m_list->List().GetCount(), 2u);
        QCOMPARE(m_list->Editor(), editor);
        QCOMPARE(editor->text(), QString());
    }

    void Enter_InAnEmptyRecordDoesNothing()
    {
        Make({"", "two"});
        CInPlaceEdit* editor = EditRow(0);
        // An empty record cannot be split, so repeated Enter does not pile up empty records.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(Texts(*m_list), (Texts_t{"", "two"}));
        QCOMPARE(m_list->Editor(), editor);
    }

    void Enter_WithoutEditorOpensItAndMarksModified()
    {
        Make({"one"});
        // The caret is never set in this test, so filling the list must already have placed it on
        // a record.
        QTest::keyClick(m_list.get(), Qt::Key_Return);
        QVERIFY(m_list->IsEditing());
        QCOMPARE(m_list->Editor()->selectedText(), QStringLiteral("one"));
        // Opening the editor alone marks the document, before anything is typed.
        QVERIFY(m_doc->IsModified());
    }

    void Escape_WritesTheTypedTextBackWithoutMarkingByItself()
    {
        Make({"one", "two"});
        CInPlaceEdit* editor = EditRow(1);
        QTest::keyClicks(editor, "new");
        // Typing has marked the document; clearing the flag leaves Escape as the only possible
        // cause of a new mark.
        m_doc->SetModifiedFlag(false);
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!m_list->IsEditing());
        // Escape does not discard the input. It closes the editor and keeps the typed text, so
        // "two" has become "new".
        QCOMPARE(Texts(*m_list), (Texts_t{"one", "new"}));
        QVERIFY(!m_doc->IsModified());
        // Escape without an editor does nothing.
        QTest::keyClick(m_list.get(), Qt::Key_Escape);
        QVERIFY(!m_list->IsEditing());
        QVERIFY(!m_doc->IsModified());
    }

    void Commit_KeepsARecordLongerThanTheLineEditDefaultLimit()
    {
        // QLineEdit cuts its text at 32767 characters by default, so without a raised limit
        // opening and committing this record would shorten it.
        const std::string longText(40000, 'x');
        Make({longText.c_str()});
        CInPlaceEdit* editor = EditRow(0);
        QCOMPARE(editor->text().size(), qsizetype(40000));
        editor->setCursorPosition(40000);
        QTest::keyClick(editor, Qt::Key_Y);
        // CommitEdit() returns false both here and for the emptied single record below, and in
        // both cases no record was removed.
        QVERIFY(!m_list->CommitEdit());
        QCOMPARE(m_list->List().GetRecord(0).text, longText + "y");
    }

    void Commit_OfTheOnlyRecordEmptiedKeepsIt()
    {
        Make({"only"});
        // An emptied record normally disappears on commit, but the list must never be without a
        // record, so this one stays empty.
        EditRow(0)->clear();
        QVERIFY(!m_list->CommitEdit());
        QCOMPARE(Texts(*m_list), (Texts_t{""}));
    }

    void UpDown_WhileEditingAnEmptiedRecord_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("editedText");
        QTest::addColumn<int>("editedRow");
        // The emptied record goes; the editor opens on the neighbour in the key's direction,
        // and on the new last record when the last one went.
        QTest::newRow("up_on_last") << 3 << int(Qt::Key_Up) << "c" << 2;
        // Nothing lies below the last record, so Down falls back to "c", which is the last one at
        // index 2 after "d" has gone.
        QTest::newRow("down_on_last") << 3 << int(Qt::Key_Down) << "c" << 2;
        // Once "a" is gone, "b" moves up into index 0, so the editor keeps its row number although
        // it shows the next record.
        QTest::newRow("down_on_first") << 0 << int(Qt::Key_Down) << "b" << 0;
        QTest::newRow("down_in_middle") << 1 << int(Qt::Key_Down) << "c" << 1;
        // The record above keeps its index when "c" goes, so the editor lands on "b" at row 1.
        QTest::newRow("up_in_middle") << 2 << int(Qt::Key_Up) << "b" << 1;
        QTest::newRow("up_on_first") << 0 << int(Qt::Key_Up) << "b" << 0;
    }
    void UpDown_WhileEditingAnEmptiedRecord()
    {
        QFETCH(int, row);
        QFETCH(int, key);
        QFETCH(QString, editedText);
        QFETCH(int, editedRow);
        Make({"a", "b", "c", "d"});
        CInPlaceEdit* editor = EditRow(row);
        // Opening the editor selected the text, so one Backspace empties it. The record is removed
        // only when the arrow key commits.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(m_list->Editor(), static_cast<Qt::Key>(key));
        QCOMPARE(m_list->List().GetCount(), 3u);
        QVERIFY(m_list->IsEditing());
        QCOMPARE(m_list->EditRow(), editedRow);
        QCOMPARE(m_list->Editor()->text(), editedText);
    }

    void UpDown_WhileEditingMovesWithTheEditor()
    {
        Make({"a", "b", "c"});
        CInPlaceEdit* editor = EditRow(1);
        QTest::keyClicks(editor, "B");
        // Leaving the row commits the typed "B" before the editor opens on row 2.
        QTest::keyClick(editor, Qt::Key_Down);
        QCOMPARE(Texts(*m_list), (Texts_t{"a", "B", "c"}));
        QCOMPARE(m_list->EditRow(), 2);
        // Two presses go from row 2 over 1 to 0; the editor is fetched anew each time because it
        // may be a different object by then.
        QTest::keyClick(m_list->Editor(), Qt::Key_Up);
        QTest::keyClick(m_list->Editor(), Qt::Key_Up);
        QCOMPARE(m_list->EditRow(), 0);
        QCOMPARE(m_list->Editor()->text(), QStringLiteral("a"));
    }

    void Delete_RemovesTheSelectionAndKeepsTheCaretIndex()
    {
        Make({"r0", "r1", "r2", "r3", "r4", "r5"});
        m_list->SetCaretRow(1, true);
        // Ctrl adds rows 3 and 5 to the selected row 1, and the caret goes along to the row
        // clicked last.
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(*m_list, 3, 20));
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(*m_list, 5, 20));
        QCOMPARE(m_list->CaretRow(), 5);
        m_doc->SetModifiedFlag(false);
        QTest::keyClick(m_list.get(), Qt::Key_Delete);
        QCOMPARE(Texts(*m_list), (Texts_t{"r0", "r2", "r4"}));
        // Caret 5 less the two selected rows above it, then kept within the list.
        QCOMPARE(m_list->CaretRow(), 2);
        QVERIFY(m_doc->IsModified());
    }

    void Delete_OfEveryRecordLeavesOneDefaultRecord()
    {
        Make({"a", "b", "c"});
        m_list->selectAll();
        // Backspace deletes the selected records just as Delete does when no editor is open.
        QTest::keyClick(m_list.get(), Qt::Key_Backspace);
        QCOMPARE(m_list->List().GetCount(), 1u);
        // The list refills itself with one record that is empty, active and not sent, so the caret
        // always has a row to stand on.
        const CRecord& left = m_list->List().GetRecord(0);
        QCOMPARE(left.text, std::string());
        QCOMPARE(left.active, 1);
        QCOMPARE(left.sent, 0);
        QCOMPARE(m_list->CaretRow(), 0);
    }

    void Delete_WhileEditingDeletesACharacterNotRecords()
    {
        Make({"abc", "def"});
        CInPlaceEdit* editor = EditRow(0);
        editor->setCursorPosition(0);
        m_doc->SetModifiedFlag(false);
        // The same rule as for keys on the list, here with the key going straight to the editor:
        // it takes the "a" and leaves both records.
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(editor->text(), QStringLiteral("bc"));
        QCOMPARE(m_list->List().GetCount(), 2u);
        QVERIFY(m_doc->IsModified());
    }

    void MarkClicks_ToggleWithoutTouchingTheSelection_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("sent");
        // Toggling treats each non-zero value as set, so 5 goes to 0 and not to some other number.
        // The next row shows that switching the active mark leaves the 5 as it is.
        QTest::newRow("sent_column") << -8 << 1 << 0;     // sent 5 (from a file) becomes 0
        QTest::newRow("active_column") << -24 << 0 << 5;
    }
    void MarkClicks_ToggleWithoutTouchingTheSelection()
    {
        QFETCH(int, x);
        QFETCH(int, active);
        QFETCH(int, sent);
        m_list = std::make_unique<CRecordListBox>(m_doc.get());
        // Filled directly and not through Make(), because the marks need given values. The fields
        // are text, active and sent.
        m_list->SetRecords({CRecord{"a", 1, 0}, CRecord{"b", 1, 5}, CRecord{"c", 1, 0}});
        QVERIFY(ShowActive(*m_list, 400, 200));
        m_list->SetCaretRow(0, true);
        m_doc->SetModifiedFlag(false);
        ClickRow(*m_list, 1, x);
        QCOMPARE(m_list->List().GetRecord(1).active, active);
        QCOMPARE(m_list->List().GetRecord(1).sent, sent);
        // Caret and selection remain on row 0 although row 1 was clicked; a mark can be switched
        // without losing one's place.
        QCOMPARE(m_list->CaretRow(), 0);
        QCOMPARE(m_list->selectionModel()->selectedRows().size(), 1);
        QVERIFY(m_list->selectionModel()->isRowSelected(0, QModelIndex()));
        QVERIFY(m_doc->IsModified());
    }

    void Rows_ExposeTheirMarksToAssistiveTechnology()
    {
        m_list = std::make_unique<CRecordListBox>(m_doc.get());
        m_list->SetRecords({CRecord{"a", 1, 0}, CRecord{"b", 0, 1}});
        QVERIFY(ShowActive(*m_list, 400, 200));
        const QStringList wanted{QStringLiteral("active, not sent"), QStringLiteral("inactive, sent")};
        // Reads the rows as assistive software does, through the accessibility interface and not
        // through the model.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_list.get());
        QVERIFY(list);
        // A list can expose children other than rows, so the role is checked first. The lambda
        // reads afresh on each call, which lets the test compare before and after a click.
        const auto descriptions = [list] {
            QStringList texts;
            for (int i = 0; i < list->childCount(); ++i)
                if (list->child(i)->role() == QAccessible::ListItem)
                    texts.append(list->child(i)->text(QAccessible::Description));
            return texts;
        };
        QCOMPARE(descriptions(), wanted);
        ClickRow(*m_list, 0, -24);  // the active mark
        // The text must follow the mark at once, without the list being filled again.
        QCOMPARE(descriptions().constFirst(), QStringLiteral("inactive, not sent"));
    }

    void Marks_HaveToolTips()
    {
        Make({"a", "b"});
        const struct {
            int fromRight;
            const char* tip;
        } cases[] = {{8, "Sent: click to switch"}, {24, "Active: click to switch"},
                     {40, "Preview the message to this record"}};
        QWidget* viewport = m_list->viewport();
        const int y = m_list->visualRect(m_list->model()->index(1, 0)).center().y();
        for (const auto& c : cases) {
            // The marks are addressed by their distance from the right edge, since their place
            // moves with the width of the list.
            const QPoint pos(viewport->width() - c.fromRight, y);
            // Sent directly to the viewport, which avoids waiting for a real hover. Both the local
            // and the global position are needed, the first to find the mark and the second to
            // place the tip.
            QHelpEvent help(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
            QApplication::sendEvent(viewport, &help);
            QTRY_COMPARE(QToolTip::text(), QLatin1String(c.tip));
        }
        // The tip is shared by the whole application and would otherwise stay visible for later
        // tests.
        QToolTip::hideText();
    }

    void MarkClick_PreviewColumnPressesTheMarkAndAsksThePane()
    {
        Make({"a", "b"});
        m_list->SetCaretRow(0, true);
        QSignalSpy spy(m_list.get(), &CRecordListBox::previewRequested);
        ClickRow(*m_list, 1, -40);
        // Pressed at once, before the pane has heard of it; the signal follows through the event
        // loop and carries the row.
        QCOMPARE(m_list->PreviewedIndex(), 1);
        QCOMPARE(m_list->CaretRow(), 0);
        // Looking at a preview changes no data, unlike a click on the other two marks.
        QVERIFY(!m_doc->IsModified());
        QVERIFY(spy.wait(1000));
        QCOMPARE(spy.takeFirst().at(0).toInt(), 1);
    }

    void Click_OnCaretRowTextEditsAndOnAnotherRowCommits()
    {
        Make({"a", "b"});
        m_list->SetCaretRow(0, true);
        // The row already has the caret, so one click on its text opens the editor. On another row
        // the first click just moves there, as the second click below shows.
        ClickRow(*m_list, 0, 20);
        QVERIFY(m_list->IsEditing());
        QVERIFY(m_doc->IsModified());
        m_list->Editor()->setText(QStringLiteral("A"));
        ClickRow(*m_list, 1, 20);
        QVERIFY(!m_list->IsEditing());
        QCOMPARE(Texts(*m_list), (Texts_t{"A", "b"}));
        QCOMPARE(m_list->CaretRow(), 1);
    }

    void FocusLoss_LeavesTheRecordEditorOpen()
    {
        QWidget window;
        // The window on the stack owns both widgets and is destroyed before cleanup() releases the
        // document that the list uses.
        auto* list = new CRecordListBox(m_doc.get(), &window);
        auto* other = new QLineEdit(&window);
        list->setGeometry(0, 0, 300, 150);
        other->setGeometry(0, 160, 300, 20);
        list->SetRecords(Records({"a"}));
        QVERIFY(ShowActive(window, 300, 200));
        list->BeginEdit();
        other->setFocus();
        // Gives a delayed commit the chance to run, so that the check below would notice it.
        QCoreApplication::processEvents();
        QVERIFY(list->IsEditing());
    }

    void EditorGeometry_FollowsTheListWidth()
    {
        Make({"a"});
        CInPlaceEdit* editor = EditRow(0);
        // The editor covers the text and leaves the 48 pixels of the mark area free, so the marks
        // remain clickable during an edit.
        QCOMPARE(editor->width(), m_list->viewport()->width() - 48);
        QCOMPARE(editor->height(), 16);
        m_list->resize(500, 200);
        QCoreApplication::processEvents();
        // The open editor itself is resized with the list; it is not closed and opened again.
        QCOMPARE(editor->width(), m_list->viewport()->width() - 48);
    }

    void SendCursorMarks_RepaintWithoutTouchingTheEditorOrTheFlag()
    {
        Make({"", "x@y", "z@w"});
        CInPlaceEdit* editor = EditRow(1);
        QTest::keyClicks(editor, "typed");
        m_doc->SetModifiedFlag(false);
        // Returns the stored text and not the "typed" that is still waiting in the editor.
        QCOMPARE(m_list->GetNextActiveRecord(false), std::optional<std::string>("x@y"));
        // Sending marks the record under way while the user may be typing in it. The record was
        // active when fetched and ends up sent and inactive, yet the open text is untouched.
        m_list->MarkCurrentRecord(RecordMark::Sent, 1);
        m_list->MarkCurrentRecord(RecordMark::Active, 1);
        QCOMPARE(m_list->List().GetRecord(1).sent, 1);
        QCOMPARE(m_list->List().GetRecord(1).active, 0);
        QCOMPARE(editor->text(), QStringLiteral("typed"));
        QVERIFY(!m_doc->IsModified());
    }

    void Painting_EmailValueInBlueAndMarkColours()
    {
        const std::string separator = ";";
        const std::string email = "Mail";
        const std::vector<std::string> names = {"Name", "Mail"};
        m_list = std::make_unique<CRecordListBox>(m_doc.get());
        // Both records have the same text but opposite marks, so one image shows both states of
        // each mark. Wide letters make it likely that some pixels carry the pure text colour.
        m_list->SetRecords({CRecord{"WWWWWWWW;WWWWWWWW", 1, 0}, CRecord{"WWWWWWWW;WWWWWWWW", 0, 1}});
        m_list->SetDisplayReferences(&separator, &email, &names);
        QVERIFY(ShowActive(*m_list, 400, 200));
        // Without selection and focus the rows are drawn in their plain colours, which the exact
        // comparisons below depend on.
        m_list->clearSelection();
        m_list->clearFocus();
        const QImage image = m_list->viewport()->grab().toImage();
        auto countBlue = [&](int row, int from, int to) {
            int blue = 0;
            for (int x = from; x < to; ++x)
                for (int y = row * 16; y < row * 16 + 16; ++y)
                    if (image.pixelColor(x, y) == QColor(0, 0, 255))
                        ++blue;
            return blue;
        };
        const int right = m_list->viewport()->width();
        // The width of the first field with its separator, which is where the email value begins.
        const int nameWidth = m_list->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWW;"));
        QCOMPARE(countBlue(0, 2, nameWidth), 0);
        // The range starts 2 pixels inside the value and stops at 50 from the right, just short of
        // the line that opens the mark area at 48.
        QVERIFY(countBlue(0, nameWidth + 2, right - 50) > 0);
        // Green stands for active in row 0 and red for inactive in row 1, whose pixels start at y
        // 16.
        QCOMPARE(image.pixelColor(right - 24, 8), QColor(0, 255, 0));
        QCOMPARE(image.pixelColor(right - 24, 16 + 8), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(right - 10, 8), QColor(Qt::white));  // empty sent box
        // The separating line is the last of the row's 16 pixels, y 15.
        QCOMPARE(image.pixelColor(1, 15), QColor(Qt::black));          // row line
        QCOMPARE(image.pixelColor(right - 48, 4), QColor(Qt::black));  // mark area line
        QCOMPARE(image.pixelColor(1, 60), QColor(Qt::white));          // below the last row

        // Without a field structure the whole record is blue.
        const std::string none;
        m_list->SetDisplayReferences(&separator, &none, &names);
        const QImage plain = m_list->viewport()->grab().toImage();
        bool blueInName = false;
        for (int x = 2; x < nameWidth; ++x)
            for (int y = 0; y < 16; ++y)
                blueInName = blueInName || plain.pixelColor(x, y) == QColor(0, 0, 255);
        // The same range held no blue pixel while the email field was known, so one is enough to
        // show the difference.
        QVERIFY(blueInName);
    }

    void Find_MovesOnByOneCharacterSoOverlapsAreFound()
    {
        Make({"none", "aaa"});
        m_list->SetCaretRow(0, true);
        // With false as second argument case is ignored, so "AA" matches "aaa" at position 0 of
        // row 1.
        QVERIFY(m_list->FindInRecords("AA", false));
        QCOMPARE(m_list->EditRow(), 1);
        QCOMPARE(m_list->Editor()->selectionStart(), 0);
        // The search resumes one character after the last match began, not after it ended, and so
        // finds the overlapping match at 1.
        QVERIFY(m_list->FindInRecords("aa", true));
        QCOMPARE(m_list->Editor()->selectionStart(), 1);
        QVERIFY(m_doc->IsModified());

        // Set up before the search, because the message box is modal and blocks until the watcher
        // has dealt with it.
        CMessageBoxWatcher box;
        QVERIFY(!m_list->FindInRecords("aa", true));
        QVERIFY(box.Seen());
        QCOMPARE(box.Caption(), QStringLiteral("Quillery"));
        QCOMPARE(box.Text(), QStringLiteral("Cannot find the string 'aa'"));
        // A failed search closes the editor and puts the caret back on the first record, so the
        // next search starts at the top.
        QCOMPARE(m_list->CaretRow(), 0);
        QVERIFY(!m_list->IsEditing());
    }

    void Find_RemovesVisitedEmptyRecordsAndLooksAtTheNextOne()
    {
        Make({"start", "", "", "target"});
        m_list->SetCaretRow(0, true);
        QVERIFY(m_list->FindInRecords("target", true));
        // Passing through an empty record removes it and the next one slides into its index. The
        // search must look at that index again, otherwise it would skip the second empty record or
        // the target.
        QCOMPARE(Texts(*m_list), (Texts_t{"start", "target"}));
        QCOMPARE(m_list->EditRow(), 1);
    }

    void Replace_ReplacesTheSelectedOccurrenceAndSelectsTheNext()
    {
        Make({"a-a", "a"});
        m_list->SetCaretRow(0, true);
        // Each call depends on the selection left by the one before: an occurrence is replaced
        // only if it is already selected, so the user sees it first.
        QVERIFY(m_list->ReplaceInRecords("a", true, "bb"));  // only selects the first
        QCOMPARE(m_list->Editor()->text(), QStringLiteral("a-a"));
        QVERIFY(m_list->ReplaceInRecords("a", true, "bb"));
        QCOMPARE(m_list->Editor()->text(), QStringLiteral("bb-a"));
        // The search goes on behind the inserted text: in "bb-a" the next "a" is at 3.
        QCOMPARE(m_list->Editor()->selectionStart(), 3);
        QVERIFY(m_list->ReplaceInRecords("a", true, "bb"));
        QVERIFY(m_list->ReplaceInRecords("a", true, "bb"));  // commits, then selects in row 1
        // Reaches the record only when the search leaves the row; until then the replaced text was
        // held in the editor.
        QCOMPARE(Texts(*m_list)[0], std::string("bb-bb"));
        QCOMPARE(m_list->EditRow(), 1);
    }

    void ReplaceAll_ChangesEveryRecordFromTheCaretOn()
    {
        Make({"skip x", "x and X", "none", "", "xx"});
        m_list->SetCaretRow(1, true);
        QVERIFY(!m_list->ReplaceAllInRecords("x", false, "yx"));
        // The first record lies before the caret and keeps its x. The replacement contains the
        // search text itself but is not searched again, so "xx" gives "yxyx" and does not grow
        // without end. The visited empty record is removed.
        QCOMPARE(Texts(*m_list), (Texts_t{"skip x", "yx and yx", "none", "yxyx"}));
        // The run ends like a search that found nothing more: it returns false and the caret is
        // back at the top.
        QCOMPARE(m_list->CaretRow(), 0);

        CMessageBoxWatcher box;
        // With no occurrence anywhere the user is told by a message box, which the watcher must
        // already be expecting.
        QVERIFY(!m_list->ReplaceAllInRecords("absent", true, "y"));
        QVERIFY(box.Seen());
    }

    void SetAllActive_ClearsSentAndMarksModified()
    {
        m_list = std::make_unique<CRecordListBox>(m_doc.get());
        m_list->SetRecords({CRecord{"a", 0, 1}, CRecord{"b", 1, 1}});
        // The list is never shown, as this works on the records alone. The second record was
        // active before and still loses its sent mark, so that a new run can include it.
        m_list->SetAllActive(true);
        for (const CRecord& record : m_list->List().Records()) {
            QCOMPARE(record.active, 1);
            QCOMPARE(record.sent, 0);
        }
        QVERIFY(m_doc->IsModified());
    }
};

QTEST_MAIN(TestRecordListBox)
#include "tst_recordlistbox.moc"
