/*
 * Drives the destinations pane with real clicks and checks the message preview built from one
 * record. Tests of the pane call Make() for a shown frame; Preview() then clicks a row's mark,
 * copies what the dialog shows and closes it. Other tests need no frame: they call
 * BuildMessagePreview() or ToDisplayLineEnds(), or construct the dialog or a bare pane themselves.
 * Settings live in a sandbox that init() renews before each test, so the sender saved there is the
 * one a preview should show.
 */
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "app/childframe.h"
#include "document/quillerydoc.h"
#include "editor/messageview.h"
#include "guitestsupport.h"
#include "listtestsupport.h"
#include "recordfiles/databaseview.h"
#include "records/destinationsview.h"
#include "records/inplaceedit.h"
#include "records/messagepreview.h"
#include "records/messagepreviewdlg.h"
#include "records/recordlistbox.h"
#include "settings/transportsettings.h"

struct PreviewShown {
    QString subject, from, to, body;
};

class TestDestinationsView : public QObject {
    Q_OBJECT

private:
    // Outlives the frame: cleanup() resets the frame first, so the frame is torn down while its
    // settings still exist.
    std::unique_ptr<CSettingsSandbox> m_sandbox;
    std::unique_ptr<CChildFrame> m_frame;

    // Borrowed from the frame, so this and List() are valid only between Make() and cleanup().
    CDestinationsView* Pane() const { return m_frame->Panes().destinations; }
    CRecordListBox* List() const { return Pane()->RecordList(); }

    void Make()
    {
        m_frame = std::make_unique<CChildFrame>();
        QVERIFY(ShowActive(*m_frame, 1000, 700));
        // Both templates hold a placeholder, so a test can tell from the subject and the body
        // alike whether fields were expanded.
        m_frame->Panes().message->SetSubject("Hi <%FIELD_Name%>");
        m_frame->Panes().message->SetBody("Dear <%FIELD_Name%>\nbye");
    }

    // Clicks the preview mark of `row` and reads the dialog it opens.
    PreviewShown Preview(int row)
    {
        // Stays at empty strings if no dialog appears, so the caller's comparisons fail as well.
        PreviewShown shown;
        bool pressedWhileOpen = false;
        // Installed before the click, because the dialog is modal and has to be read and closed
        // from inside the callback.
        CModalWatcher watcher([&](QWidget* window) {
            auto* dialog = qobject_cast<CMessagePreviewDlg*>(window);
            if (!dialog)
                return;
            shown = {dialog->SubjectLabel()->text(), dialog->FromLabel()->text(), dialog->ToLabel()->text(),
                     dialog->BodyEdit()->toPlainText()};
            // Sampled while the dialog is open, because the mark is released afterwards; the wait
            // for -1 below checks that release.
            pressedWhileOpen = List()->PreviewedIndex() == row;
            dialog->OkButton()->click();
        });
        // A negative x counts from the right edge of the row; 40 pixels in lies the preview mark.
        ClickRow(*List(), row, -40);
        // The test macros return without a value on failure, which this function cannot do because
        // it returns a struct. Each lambda takes that return, so a failure is recorded and the
        // function still reaches its end.
        [&] { QTRY_VERIFY(watcher.Seen()); }();
        [&] { QTRY_COMPARE(List()->PreviewedIndex(), -1); }();
        [&] { QVERIFY(pressedWhileOpen); }();
        return shown;
    }

private slots:
    void init()
    {
        m_sandbox = std::make_unique<CSettingsSandbox>();
        // The sender address given here is what the tests expect in the From label unless they
        // save another one.
        QCOMPARE(SaveTransportSettings("mail.example", "me@example.org"), kTransportOk);
    }
    void cleanup()
    {
        m_frame.reset();
        m_sandbox.reset();
    }

    void Preview_InFieldModeExpandsTheSubjectAndTakesTheEmailValue()
    {
        Make();
        m_frame->Panes().database->SetFieldNames({"Name", "Mail"});
        m_frame->Panes().database->SetEmailFieldName("Mail");
        // With the fields Name and Mail, the first record splits into "Ann" and "a nn@x\ty". The
        // second has no Mail field at all.
        List()->SetRecords(Records({"Ann;a nn@x\ty", "Bob"}));
        const PreviewShown shown = Preview(0);
        QCOMPARE(shown.subject, QStringLiteral("Hi Ann"));
        QCOMPARE(shown.from, QStringLiteral("me@example.org"));
        QCOMPARE(shown.to, QStringLiteral("ann@x\ty"));  // blanks go, a tab stays
        QCOMPARE(shown.body, QStringLiteral("Dear Ann\nbye"));
        // Too few fields: an empty recipient.
        QCOMPARE(Preview(1).to, QString());
    }

    // Scripts beyond ISO-8859-1 in the templates, the records and the sender reach the preview as
    // written; a display name keeps its blanks.
    void Preview_ShowsEveryScriptAndDisplayNames()
    {
        Make();
        // Replaces the sender from init() after the frame already exists, so the preview has to
        // take the sender from the current settings.
        QCOMPARE(SaveTransportSettings("mail.example", "\u0391\u03B4\u03B1 S <me@example.org>"), kTransportOk);
        m_frame->Panes().message->SetSubject("\u4F60\u597D <%FIELD_Name%> \U0001F600");
        m_frame->Panes().database->SetFieldNames({"Name", "Mail"});
        m_frame->Panes().database->SetEmailFieldName("Mail");
        List()->SetRecords(Records({"\u0645\u0631\u062D\u0628\u0627;\u0418\u0432\u0430\u043D \u041F <i@x.org>"}));
        const PreviewShown shown = Preview(0);
        QCOMPARE(shown.subject, QString::fromUtf8("\u4F60\u597D \u0645\u0631\u062D\u0628\u0627 \U0001F600"));
        QCOMPARE(shown.from, QString::fromUtf8("\u0391\u03B4\u03B1 S <me@example.org>"));
        // The blanks around the display name survive here, whereas the bare address in the test
        // above loses its blank.
        QCOMPARE(shown.to, QString::fromUtf8("\u0418\u0432\u0430\u043D \u041F <i@x.org>"));
        QCOMPARE(shown.body, QString::fromUtf8("Dear \u0645\u0631\u062D\u0628\u0627\nbye"));
    }

    void Preview_WithoutFieldStructureShowsTheTemplateAndTheWholeRecord()
    {
        Make();
        // No field names are set, so nothing can be looked up: the placeholder stays as typed, and
        // the whole record serves as recipient with its blank removed, "Ann; ann@x" becoming
        // "Ann;ann@x".
        List()->SetRecords(Records({"Ann; ann@x"}));
        const PreviewShown shown = Preview(0);
        QCOMPARE(shown.subject, QStringLiteral("Hi <%FIELD_Name%>"));
        QCOMPARE(shown.to, QStringLiteral("Ann;ann@x"));
    }

    void Preview_OfARecordWhoseEditWasEmptiedShowsNothing()
    {
        Make();
        List()->SetRecords(Records({"a", "b"}));
        // The edited row is the one clicked below. Committing its empty text removes record 1, so
        // the click has no record left to preview.
        List()->SetCaretRow(1, true);
        List()->BeginEdit();
        List()->Editor()->clear();
        CModalWatcher watcher([](QWidget* window) { window->close(); }, 500);
        ClickRow(*List(), 1, -40);
        QTRY_COMPARE(List()->List().GetCount(), 1u);
        // The list announces a preview some time after the click, so the absence of a dialog can
        // be judged only after a wait.
        QTest::qWait(600);
        QVERIFY(!watcher.Seen());
        QCOMPARE(List()->PreviewedIndex(), -1);
    }

    void BuildMessagePreview_ListsAttachmentsAfterTheBody()
    {
        // Relative paths, so the names may hold the backslash and colon of other systems.
        const QString previous = QDir::currentPath();
        // The current directory belongs to the whole process, so the old one is kept and put back
        // below.
        QVERIFY(QDir::setCurrent(m_sandbox->Folder()));
        QVERIFY(QDir().mkdir(QStringLiteral("sub")));
        // The files must exist, because a name that is not found is listed under "Missing" instead
        // of "Attach".
        for (const char* name : {"C:\\docs\\a.pdf", "C:b.txt", "plain", "sub/whole.pdf"}) {
            QFile file(QString::fromLatin1(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        CMessagePreviewInput input;
        input.bodyTemplate = "Body<%ATTACH \"C:\\docs\\a.pdf\" DESCRIPTION \"The A\" %>"
                             "<%ATTACH \"C:b.txt\" DESCRIPTION \"Bee\" %><%ATTACH \"plain\" %>"
                             "<%ATTACH \"sub/whole.pdf\" %>";
        const CMessagePreview preview = BuildMessagePreview(input, "");
        // Restored before the comparison, because a mismatch returns from the test at once and
        // would leave later tests in the sandbox folder.
        QVERIFY(QDir::setCurrent(previous));
        // A drive or backslash path is cut to its last part, "C:\docs\a.pdf" to "a.pdf" and
        // "C:b.txt" to "b.txt", while "sub/whole.pdf" stays whole. Two blanks follow each name
        // even when there is no description.
        QCOMPARE(preview.body, std::string("Body\n\nAttach:\n-------\na.pdf  The A\nb.txt  Bee\nplain  \nsub/whole.pdf  \n"));
    }

    void BuildMessagePreview_ListsMissingFilesAndCopies()
    {
        CMessagePreviewInput input;
        // The file name comes from the record's Files field instead of being written in the
        // template.
        input.bodyTemplate = "Body<%ATTACH FIELD Files %>";
        input.separator = ";";
        input.emailFieldName = "Mail";
        input.fieldNames = {"Mail", "Files", "Boss"};
        // The blanks around the placeholder must not reach the "Cc:" line.
        input.ccTemplate = " <%FIELD_Boss%> ";
        input.replyToTemplate = "desk@example.com";
        // The record splits into Mail "ann@x", Files "no-such-file.pdf" and Boss "boss@x", so it
        // fills both the missing list and the copy line.
        CMessagePreview preview = BuildMessagePreview(input, "ann@x;no-such-file.pdf;boss@x");
        QCOMPARE(preview.body, std::string("Body\n\nMissing:\n--------\nno-such-file.pdf\n"
                                           "\n\nCopies:\n-------\nCc: boss@x\nReply-To: desk@example.com\n"));
        // Files and Boss are empty now. An empty file name is not reported as missing and an empty
        // copy address gets no line, but the reply address keeps the "Copies" section alive.
        preview = BuildMessagePreview(input, "ann@x;;");
        QCOMPARE(preview.body, std::string("Body\n\nCopies:\n-------\nReply-To: desk@example.com\n"));
    }

    // With "Send as HTML too" the preview shows the HTML part a run sends, field values escaped.
    void BuildMessagePreview_CarriesTheHtmlPartWhenItIsSent()
    {
        CMessagePreviewInput input;
        input.bodyTemplate = "Dear **<%FIELD_Name%>**,";
        input.separator = ";";
        input.emailFieldName = "Mail";
        input.fieldNames = {"Name", "Mail"};
        // Without sendHtml the HTML part stays empty, which is also how the dialog is told to
        // leave out its HTML view.
        QCOMPARE(BuildMessagePreview(input, "<b>&;ann@x").html, std::string());
        input.sendHtml = true;
        const CMessagePreview preview = BuildMessagePreview(input, "<b>&;ann@x");
        // The plain body keeps the asterisks and the raw field value; markup and escaping belong
        // to the HTML part alone.
        QCOMPARE(preview.body, std::string("Dear **<b>&**,"));
        QVERIFY2(preview.html.find("<p>Dear <strong>&lt;b&gt;&amp;</strong>,</p>") != std::string::npos,
                 preview.html.c_str());
        CMessagePreviewDlg dialog(preview.subject, "me@x", preview.to, preview.body, QFont(), nullptr, preview.html);
        QVERIFY(dialog.HtmlView());
        // Reading the view as plain text turns the entities back into characters, so the value
        // must look as it does in the record: escaped once, not twice.
        QCOMPARE(dialog.HtmlView()->toPlainText().trimmed(), QStringLiteral("Dear <b>&,"));
        // Without an HTML part the dialog has no such view.
        QVERIFY(!CMessagePreviewDlg("", "", "", "body", QFont()).HtmlView());
    }

    void ToDisplayLineEnds_ShowsEveryLineFeedAsOneBreak()
    {
        // Carriage returns directly before a line feed vanish with it, even two of them, as
        // between c and d. The one between d and e has no line feed after it and stays.
        QCOMPARE(ToDisplayLineEnds("a\nb\r\nc\r\r\nd\re"), std::string("a\nb\nc\nd\re"));
        QCOMPARE(ToDisplayLineEnds(""), std::string());
        // What the text box then shows: one line per line feed, no blank lines between.
        CMessagePreviewDlg dialog("", "", "", "one\r\ntwo\nthree", QFont());
        QCOMPARE(dialog.BodyEdit()->toPlainText(), QStringLiteral("one\ntwo\nthree"));
    }

    void PreviewValues_AreTheirAccessibleNames()
    {
        CMessagePreviewDlg dialog("Hello Ann", "me@example.com", "ann@example.com", "body", QFont());
        // Each value label is found by its object name, so these names are part of what the dialog
        // must keep.
        const struct {
            const char* objectName;
            const char* value;
            const char* caption;
        } values[] = {{"subject", "Hello Ann", "Subject:"}, {"from", "me@example.com", "From:"},
                      {"to", "ann@example.com", "To:"}};
        for (const auto& value : values) {
            auto* label = dialog.findChild<QLabel*>(QLatin1String(value.objectName));
            QVERIFY(label);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
            // A screen reader should speak the value itself as the name; the caption moves to the
            // description so that it is not lost.
            QCOMPARE(accessible->text(QAccessible::Name), QLatin1String(value.value));
            QCOMPARE(accessible->text(QAccessible::Description), QLatin1String(value.caption));
        }
    }

    void Deactivation_CommitsTheRecordEditor()
    {
        Make();
        List()->SetRecords(Records({"old"}));
        List()->setFocus();
        List()->BeginEdit();
        List()->Editor()->setText(QStringLiteral("new"));
        // Moves the focus to another pane of the same frame. The open text must be written to the
        // record then, though a record list without this pane keeps its editor open.
        m_frame->Panes().message->SubjectEdit()->setFocus();
        QTRY_VERIFY(!List()->IsEditing());
        QCOMPARE(List()->List().GetRecord(0).text, std::string("new"));
    }

    void Resizing_KeepsEqualMarginsAroundTheList()
    {
        CQuilleryDoc doc;
        CDestinationsView pane(&doc);
        pane.resize(400, 300);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const QRect list = pane.RecordList()->geometry();
        // QRect::right() is the last pixel inside, hence the extra 1: in a pane 400 wide, a list
        // with left 4 and right 395 leaves 400 - 395 - 1 = 4. bottom() works the same way.
        QCOMPARE(pane.width() - list.right() - 1, list.left());
        QCOMPARE(pane.height() - list.bottom() - 1, list.left());
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDestinationsView)
#include "tst_destinationsview.moc"
