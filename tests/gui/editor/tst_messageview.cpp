/*
 * Tests the message pane: inserting tags, searching and replacing, line ends, focus handling and
 * the stored font. Positions passed to and returned by the view are byte offsets into the UTF-8
 * body, where a line end counts as CR LF, while the editor widget counts UTF-16 units and one per
 * line break; many tests pin the mapping between the two. FindMatch is checked alone with a table
 * of cases, then through the view's find and replace calls. The font tests share a settings file
 * and delete it first, so they do not depend on the order in which they run.
 */
#include <QApplication>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "document/quillerydoc.h"
#include "editor/messagefont.h"
#include "editor/messagesearch.h"
#include "editor/messageview.h"
#include "guitestsupport.h"
#include "records/destinationsview.h"
#include "records/inplaceedit.h"
#include "records/recordlistbox.h"
#include "settings/settingsaccess.h"

namespace {

// One message pane with its document; the body is set as the document would load it.
struct Pane {
    // Declared before the view, which is built on its address and therefore has to be destroyed
    // first.
    CQuilleryDoc doc;
    std::unique_ptr<CMessageView> view;

    explicit Pane(const std::string& body = {})
        : view(std::make_unique<CMessageView>(&doc))
    {
        view->SetBody(body);
        // Clears the flag after loading, so a later IsModified() reports the test's own edits.
        doc.SetModifiedFlag(false);
    }
};

std::string Selected(const CMessageView& view)
{
    // The pair is a half-open byte range: the end is the offset just past the last selected byte.
    const auto [start, end] = view.MessageSelection();
    return view.Body().substr(start, end - start);
}

}  // namespace

class TestMessageView : public QObject {
    Q_OBJECT
private slots:
    void insertText_replacesSelectionAndLeavesCaretAfterTag();
    void insertText_countsEachLineEndAsTwoBytes();
    void editing_keepsCrLfAndMarksDocumentModified();
    void setBody_keepsTheLoadedBytesUntilEdited();
    void findMatch_data();
    void findMatch();
    void findInMessage_mapsUtf8OffsetsToEditorPositions();
    void findInMessage_forwardSkipsTheSelectedMatch();
    void findInMessage_backwardAtStartFindsNothing();
    void replaceInMessage_replacesSelectedMatchAndSelectsNext();
    void replaceAll_fromTheMiddleLeavesEarlierOccurrences();
    void replaceAll_withEmptyFindTextChangesNothing();
    void replaceOne_usesTheReplaceDialogValuesOrReturnsMinusOne();
    void activation_takesOverAnOpenRecordEdit();
    void messageFont_defaultsToCourierTenWithoutSection();
    void messageFont_roundTripsThroughTheSettings();
    void selectMessageFont_appliesAndStoresTheChosenFont();

private:
    CSettingsSandbox m_sandbox;
};

void TestMessageView::insertText_replacesSelectionAndLeavesCaretAfterTag()
{
    Pane pane("Hello World, dear friend");
    // Bytes 5 to 10 are " Worl", so the "d" survives. The tag is 14 bytes long, which puts the
    // caret at 5 + 14 = 19.
    pane.view->SetMessageSelection(5, 10);
    pane.view->InsertText("<%FIELD_Name%>");

    QCOMPARE(pane.view->Body(), std::string("Hello<%FIELD_Name%>d, dear friend"));
    const auto selection = pane.view->MessageSelection();
    QCOMPARE(selection.first, std::size_t(19));
    QCOMPARE(selection.second, std::size_t(19));
    QVERIFY(pane.doc.IsModified());
    // With no focus given to the subject line, the tag goes into the message and the subject stays
    // empty.
    QCOMPARE(pane.view->SubjectEdit()->text(), QString());
}

void TestMessageView::insertText_countsEachLineEndAsTwoBytes()
{
    Pane pane("ab\r\ncd\r\nef");
    // Byte 8 is the "e" after the second CR LF.
    pane.view->SetMessageSelection(8, 8);
    pane.view->InsertText("X");
    QCOMPARE(pane.view->Body(), std::string("ab\r\ncd\r\nXef"));
    // The insertion point was 8, counting both CR LF pairs, and "X" adds one. Counting each line
    // break once would give 7.
    QCOMPARE(pane.view->MessageSelection().first, std::size_t(9));
}

void TestMessageView::editing_keepsCrLfAndMarksDocumentModified()
{
    Pane pane;
    QSignalSpy modified(&pane.doc, &CQuilleryDoc::modifiedChanged);
    pane.view->MessageEdit()->setFocus();
    QTest::keyClicks(pane.view->MessageEdit(), "Dear");
    QTest::keyClick(pane.view->MessageEdit(), Qt::Key_Return);
    // Typed text outside ASCII, as a keyboard layout delivers it.
    for (char32_t c : QString::fromUtf8("J\u00F6rg\u00A0! \u20AC\u03B1\U0001F600").toUcs4()) {
        // One event per code point: the emoji arrives whole, not as two halves of a surrogate
        // pair.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&c, 1));
        QApplication::sendEvent(pane.view->MessageEdit(), &press);
    }
    QTest::keyClicks(pane.view->SubjectEdit(), "Hi");

    // The Return key must come out as CR LF, and the no-break space as itself.
    // QTextDocument::toPlainText() would turn the latter into an ordinary space, so it cannot
    // serve as the body unaided.
    QCOMPARE(pane.view->Body(), std::string("Dear\r\nJ\u00F6rg\u00A0! \u20AC\u03B1\U0001F600"));
    QCOMPARE(pane.view->Subject(), std::string("Hi"));
    QVERIFY(pane.doc.IsModified());
    // The signal marks the change from unmodified to modified, so a whole series of keystrokes in
    // both edits gives just one.
    QCOMPARE(modified.count(), 1);
}

void TestMessageView::setBody_keepsTheLoadedBytesUntilEdited()
{
    Pane pane("one\ntwo\rthree\r\n");
    QVERIFY(!pane.doc.IsModified());
    QCOMPARE(pane.view->Body(), std::string("one\ntwo\rthree\r\n"));
    // LF, CR and CR LF each end a line in the editor, which makes three lines of text and an empty
    // fourth.
    QCOMPARE(pane.view->MessageEdit()->document()->blockCount(), 4);

    pane.view->SetMessageSelection(0, 0);
    pane.view->InsertText(">");
    // The first edit gives up the loaded bytes: from then on the body comes from the editor's
    // text, and all its line ends are CR LF.
    QCOMPARE(pane.view->Body(), std::string(">one\r\ntwo\r\nthree\r\n"));
}

void TestMessageView::findMatch_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("find");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("expected");  // -1: no match

    // In "abcabc" the letters sit at offsets 0 to 5, so "bc" is found at 1 and 4, and "ab" at 0
    // and 3.
    QTest::newRow("forward_from_caret") << QByteArray("abcabc") << QByteArray("bc") << 0 << 0 << true << true << 1;
    // The selection 1 to 3 is itself a match, so the search goes on behind it; otherwise repeated
    // searching would stay on the spot.
    QTest::newRow("forward_skips_selected_match") << QByteArray("abcabc") << QByteArray("bc") << 1 << 3 << true << true << 4;
    // The selection holds just "b", which is no match, so the one starting at 1 still counts.
    QTest::newRow("forward_unmatched_selection_searches_from_its_start")
        << QByteArray("abcabc") << QByteArray("bc") << 1 << 2 << true << true << 1;
    // The last "ab" starts at 3, before the caret at 4, and the search does not go round to the
    // beginning.
    QTest::newRow("forward_no_wrap") << QByteArray("abcabc") << QByteArray("ab") << 4 << 4 << true << true << -1;
    QTest::newRow("forward_match_at_end") << QByteArray("abcabc") << QByteArray("bc") << 3 << 3 << true << true << 4;
    QTest::newRow("backward_at_zero") << QByteArray("abcabc") << QByteArray("ab") << 0 << 0 << false << true << -1;
    // The match at 3 is where the selection starts. A backward match must start before that, which
    // leaves 0.
    QTest::newRow("backward_from_selection") << QByteArray("abcabc") << QByteArray("ab") << 3 << 5 << false << true << 0;
    // With the caret at the end, 6, the last place where two bytes still fit is 6 - 2 = 4.
    QTest::newRow("backward_from_end_clamps") << QByteArray("abcabc") << QByteArray("bc") << 6 << 6 << false << true << 4;
    // What counts is where a match starts: "ca" covers bytes 2 and 3, reaching past the caret at
    // 3, but starts before it.
    QTest::newRow("backward_may_overlap_selection_start")
        << QByteArray("abcabc") << QByteArray("ca") << 3 << 3 << false << true << 2;
    QTest::newRow("ignore_case_ascii") << QByteArray("Hello WORLD") << QByteArray("world") << 0 << 0 << true << false << 6;
    QTest::newRow("ignore_case_latin1") << QByteArray("gr\u00DC\u00DF") << QByteArray("\u00FC\u00DF") << 0 << 0 << true << false << 2;
    // The two signs are D7 and F7 in Latin-1, 0x20 apart like a capital and its small letter, but
    // they are not letters and must stay distinct.
    QTest::newRow("multiplication_sign_not_folded") << QByteArray("a\u00D7") << QByteArray("a\u00F7") << 0 << 0 << true << false << -1;
    // The expected 7 is a byte offset: two Chinese characters of three bytes each, then one space.
    QTest::newRow("greek_found_after_chinese") << QByteArray("\u4F60\u597D \u03B1\u03B2") << QByteArray("\u03B1\u03B2") << 0 << 0 << true << true << 7;
    // "\u00E9" is C3 A9 and "\u30A9" E3 82 A9: folding the lead byte C3 alone would match.
    QTest::newRow("never_inside_a_character") << QByteArray("\u30A9") << QByteArray("\u00A9") << 0 << 0 << true << false << -1;
    QTest::newRow("match_case_refuses_other_case") << QByteArray("Hello") << QByteArray("hello") << 0 << 0 << true << true << -1;
    // A difference of sizes taken in std::size_t would wrap to a huge number here; the answer has
    // to be no match.
    QTest::newRow("longer_than_text") << QByteArray("ab") << QByteArray("abc") << 0 << 0 << true << true << -1;
    // An empty text would fit at any offset, so it is defined as never found.
    QTest::newRow("empty_find_text") << QByteArray("ab") << QByteArray() << 0 << 0 << true << true << -1;
}

void TestMessageView::findMatch()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, find);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(bool, forward);
    QFETCH(bool, matchCase);
    QFETCH(int, expected);
    const auto match = FindMatch(text.toStdString(), find.toStdString(), std::size_t(selStart), std::size_t(selEnd),
                                 forward, matchCase);
    // No match becomes -1, which no real offset can be.
    QCOMPARE(match ? int(*match) : -1, expected);
}

void TestMessageView::findInMessage_mapsUtf8OffsetsToEditorPositions()
{
    Pane pane("\u03B1\U0001F600 cat\r\n\u4F60 CAT");
    QVERIFY(pane.view->FindInMessage("cat", true, true));
    // The bytes before "cat" are 2 for the alpha, 4 for the emoji and 1 for the space, so it
    // starts at 7. In the editor the same place is position 4, as the emoji takes two UTF-16 units
    // there.
    QCOMPARE(pane.view->MessageSelection(), std::make_pair(std::size_t(7), std::size_t(10)));
    QCOMPARE(pane.view->MessageEdit()->textCursor().selectedText(), QString("cat"));
    QVERIFY(pane.view->FindInMessage("cat", true, false));
    // From 10 on, CR LF takes two bytes, the Chinese character three and the space one, giving 16.
    QCOMPARE(pane.view->MessageSelection(), std::make_pair(std::size_t(16), std::size_t(19)));
    QCOMPARE(pane.view->MessageEdit()->textCursor().selectedText(), QString("CAT"));
    pane.view->ReplaceInMessage("CAT", true, true, "\U0001F44D");
    QCOMPARE(pane.view->Body(), std::string("\u03B1\U0001F600 cat\r\n\u4F60 \U0001F44D"));
}

void TestMessageView::findInMessage_forwardSkipsTheSelectedMatch()
{
    Pane pane("one cat\r\ntwo CAT three cat");
    pane.view->SetMessageSelection(4, 7);
    QVERIFY(pane.view->SelectionMatches("cat", true));
    QVERIFY(pane.view->FindInMessage("cat", true, false));
    QCOMPARE(pane.view->MessageSelection(), std::make_pair(std::size_t(13), std::size_t(16)));
    QCOMPARE(pane.view->MessageEdit()->textCursor().selectedText(), QString("CAT"));
    // Case matters now, so the selected "CAT" is no match and the search starts from it, reaching
    // the last "cat" at 23.
    QVERIFY(pane.view->FindInMessage("cat", true, true));
    QCOMPARE(pane.view->MessageSelection().first, std::size_t(23));
    QVERIFY(!pane.view->FindInMessage("cat", true, true));
    // A search that finds nothing leaves the selection where it was.
    QCOMPARE(pane.view->MessageSelection().first, std::size_t(23));
}

void TestMessageView::findInMessage_backwardAtStartFindsNothing()
{
    Pane pane("cat cat");
    pane.view->SetMessageSelection(0, 0);
    QVERIFY(!pane.view->FindInMessage("cat", false, true));
    pane.view->SetMessageSelection(7, 7);
    QVERIFY(pane.view->FindInMessage("cat", false, true));
    QCOMPARE(pane.view->MessageSelection().first, std::size_t(4));
}

void TestMessageView::replaceInMessage_replacesSelectedMatchAndSelectsNext()
{
    Pane pane("a-b-c");
    pane.view->SetMessageSelection(0, 0);
    // Not selected yet: only found and selected.
    pane.view->ReplaceInMessage("-", true, true, "+");
    QCOMPARE(pane.view->Body(), std::string("a-b-c"));
    QCOMPARE(Selected(*pane.view), std::string("-"));
    pane.view->ReplaceInMessage("-", true, true, "+");
    QCOMPARE(pane.view->Body(), std::string("a+b-c"));
    // After the replacement the next "-" is selected at once, ready for another call.
    QCOMPARE(pane.view->MessageSelection().first, std::size_t(3));
    QVERIFY(pane.doc.IsModified());
}

void TestMessageView::replaceAll_fromTheMiddleLeavesEarlierOccurrences()
{
    Pane pane("x1 x2\r\nx3 x4 xx");
    // Offset 4 lies just behind the second "x", so replacing begins with the "x" of the next line,
    // at 7.
    pane.view->SetMessageSelection(4, 4);
    pane.view->ReplaceAllInMessage("x", true, true, "xy");
    // The replacement contains the text looked for. Each inserted "xy" has to be stepped over, or
    // its "x" would be found again without end.
    QCOMPARE(pane.view->Body(), std::string("x1 x2\r\nxy3 xy4 xyxy"));
    const auto selection = pane.view->MessageSelection();
    QCOMPARE(selection.first, selection.second);
    // The last match ends the text, so the caret behind its replacement is at the end of the body.
    QCOMPARE(selection.first, pane.view->Body().size());
    QVERIFY(pane.doc.IsModified());

    // One edit: a single undo restores the text.
    pane.view->MessageEdit()->undo();
    QCOMPARE(pane.view->Body(), std::string("x1 x2\r\nx3 x4 xx"));
}

void TestMessageView::replaceAll_withEmptyFindTextChangesNothing()
{
    Pane pane("abc");
    pane.view->SetMessageSelection(1, 1);
    pane.view->ReplaceAllInMessage("", true, true, "z");
    QCOMPARE(pane.view->Body(), std::string("abc"));
    QVERIFY(!pane.doc.IsModified());
}

void TestMessageView::replaceOne_usesTheReplaceDialogValuesOrReturnsMinusOne()
{
    Pane pane("red red");
    // The source is set on the class, not on one view, so the test starts by emptying it. Without
    // a source there is nothing to ask, and the result is -1.
    CMessageView::SetReplaceRequestSource({});
    QCOMPARE(pane.view->ReplaceOne(), -1);

    CMessageView::SetReplaceRequestSource([](CReplaceRequest& request) {
        request = {"RED", true, false, "blue"};
        return true;
    });
    pane.view->SetMessageSelection(0, 3);
    // The selected "red" matches "RED" with case ignored, so this one call both replaces it and
    // selects the next.
    QCOMPARE(pane.view->ReplaceOne(), 0);
    QCOMPARE(pane.view->Body(), std::string("blue red"));
    QCOMPARE(Selected(*pane.view), std::string("red"));

    // A source that returns false stands for a cancelled dialog: same result as no source, and the
    // text is untouched.
    CMessageView::SetReplaceRequestSource([](CReplaceRequest&) { return false; });
    QCOMPARE(pane.view->ReplaceOne(), -1);
    QCOMPARE(pane.view->Body(), std::string("blue red"));
    CMessageView::SetReplaceRequestSource({});
}

void TestMessageView::activation_takesOverAnOpenRecordEdit()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    CQuilleryDoc doc;
    auto* message = new CMessageView(&doc);
    auto* destinations = new CDestinationsView(&doc);
    layout->addWidget(message);
    layout->addWidget(destinations);
    destinations->SetRecords({CRecord{"old", 1, 0}, CRecord{"other", 1, 0}});
    window.show();
    // Focus events reach the widgets only in an active window, and the takeover below depends on
    // them.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    CRecordListBox* list = destinations->RecordList();
    list->SetCaretRow(0, true);
    list->BeginEdit();
    QVERIFY(list->IsEditing());
    list->Editor()->setText("new");
    message->MessageEdit()->setFocus();
    // The edit may close only when events are processed, so the check is repeated for a while.
    QTRY_VERIFY(!list->IsEditing());
    // Losing the focus must store the typed text, not throw it away.
    QCOMPARE(destinations->Records().front().text, std::string("new"));
}

void TestMessageView::messageFont_defaultsToCourierTenWithoutSection()
{
    QFile::remove(m_sandbox.SettingsPath());
    const CLogicalFont logical = ReadMessageFontSettings();
    QCOMPARE(logical.height, 10);
    QCOMPARE(logical.weight, 0);
    QCOMPARE(logical.faceName, std::string("Courier"));

    Pane pane;
    QCOMPARE(pane.view->MessageFont().family(), QString("Courier"));
    // A positive height of 10 is shown as 10 pixels, just as the stored -17 in the next test is
    // shown as 17: the sign does not change the size.
    QCOMPARE(pane.view->MessageFont().pixelSize(), 10);
    QCOMPARE(pane.view->SubjectEdit()->font().family(), QString("Courier"));
    QCOMPARE(pane.view->SubjectEdit()->font().pixelSize(), 10);
    QVERIFY(!pane.view->MessageFont().italic());
    // Falling back on the defaults must not write them into the settings.
    QVERIFY(!m_sandbox.SettingsText().contains("MessageFont"));
}

void TestMessageView::messageFont_roundTripsThroughTheSettings()
{
    QFile::remove(m_sandbox.SettingsPath());
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPixelSize(17);
    chosen.setWeight(QFont::Bold);
    chosen.setItalic(true);
    chosen.setStyleHint(QFont::Serif, QFont::PreferAntialias);

    const CLogicalFont written = LogicalFromFont(chosen);
    QCOMPARE(written.height, -17);
    QCOMPARE(written.weight, 700);
    QCOMPARE(written.italic, 1);
    // The upper four bits hold the font family, here from the serif hint; the mask leaves out the
    // pitch bits.
    QCOMPARE(written.pitchAndFamily & 0xF0, 0x10);
    QVERIFY(WriteMessageFontSettings(written));
    // The family key is checked without its value, for the same reason as the mask above; its
    // exact number is compared after reading back.
    for (const char* key : {"lfHeight=-17", "lfWidth=0", "lfEscapement=0", "lfOrientation=0", "lfWeight=700",
                            "lfItalic=1", "lfUnderline=0", "lfStrikeOut=0", "lfCharSet=0", "lfOutPrecision=0",
                            "lfClipPrecision=0", "lfQuality=4", "lfPitchAndFamily=", "lfFaceName=DejaVu Serif"})
        QVERIFY2(m_sandbox.SettingsText().contains(QLatin1String(key)), key);

    const CLogicalFont read = ReadMessageFontSettings();
    QCOMPARE(read.height, written.height);
    QCOMPARE(read.weight, written.weight);
    QCOMPARE(read.italic, written.italic);
    QCOMPARE(read.quality, written.quality);
    QCOMPARE(read.pitchAndFamily, written.pitchAndFamily);
    QCOMPARE(read.faceName, written.faceName);

    // The pane is created after the write, so it has to pick the font up from the settings by
    // itself.
    Pane pane;
    const QFont shown = pane.view->MessageFont();
    QCOMPARE(shown.family(), QString("DejaVu Serif"));
    QCOMPARE(shown.pixelSize(), 17);
    QCOMPARE(shown.weight(), int(QFont::Bold));
    QVERIFY(shown.italic());
    QCOMPARE(shown.styleHint(), QFont::Serif);
    QVERIFY(shown.styleStrategy() & QFont::PreferAntialias);
}

void TestMessageView::selectMessageFont_appliesAndStoresTheChosenFont()
{
    QFile::remove(m_sandbox.SettingsPath());
    Pane pane;
    QFont wanted(QStringLiteral("DejaVu Sans"));
    // Set in points, so the size in pixels depends on the screen. The stored height is therefore
    // compared with the pane's pixel size, not with a fixed number.
    wanted.setPointSize(14);

    CModalWatcher cancel([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    SelectMessageFont(pane.view.get());
    QVERIFY(cancel.Seen());
    // Cancelling keeps the default font and leaves the settings without a font section.
    QCOMPARE(pane.view->MessageFont().family(), QString("Courier"));
    QVERIFY(!m_sandbox.SettingsText().contains("MessageFont"));

    CModalWatcher choose([wanted](QWidget* modal) {
        auto* dialog = qobject_cast<QFontDialog*>(modal);
        QVERIFY(dialog);
        dialog->setCurrentFont(wanted);
        dialog->accept();
    });
    SelectMessageFont(pane.view.get());
    QVERIFY(choose.Seen());
    QCOMPARE(pane.view->MessageFont().family(), QString("DejaVu Sans"));
    QCOMPARE(pane.view->SubjectEdit()->font(), pane.view->MessageFont());
    const CLogicalFont stored = ReadMessageFontSettings();
    QCOMPARE(stored.faceName, std::string("DejaVu Sans"));
    QCOMPARE(stored.height, -pane.view->MessageFont().pixelSize());
    // pixelSize() is -1 for a font that has its size in points, and the comparison above could
    // then hold with a height of 1. The sign check rules that out.
    QVERIFY(stored.height < 0);
    QVERIFY(m_sandbox.SettingsText().contains("[MessageFont]"));
}

QTEST_MAIN(TestMessageView)
#include "tst_messageview.moc"
