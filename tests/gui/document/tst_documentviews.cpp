#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "app/childframe.h"
#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"
#include "editor/edittoolsview.h"
#include "editor/messageview.h"
#include "guitestsupport.h"
#include "listtestsupport.h"
#include "recordfiles/databaseview.h"
#include "records/destinationsview.h"
#include "records/fieldlistbox.h"
#include "records/recordlistbox.h"

using Names = std::vector<std::string>;

// The four panes of a document window as views of its document: what the document gets shows
// in every pane, and what the user does in a pane lands in the document.
class TestDocumentViews : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CSettingsSandbox> m_sandbox;
    std::unique_ptr<CChildFrame> m_frame;

    CQuilleryDoc* Doc() const { return m_frame->Document(); }
    const CPaneSet& Panes() const { return m_frame->Panes(); }

private slots:
    void init()
    {
        m_sandbox = std::make_unique<CSettingsSandbox>();
        m_frame = std::make_unique<CChildFrame>();
        QVERIFY(ShowActive(*m_frame, 1000, 700));
    }
    void cleanup()
    {
        m_frame.reset();
        m_sandbox.reset();
    }

    void documentValues_showInEveryPane()
    {
        Doc()->SetSubject("Hello <%FIELD_Name%>");
        Doc()->SetBody("Line one\r\nLine two");
        Doc()->SetSeparator(",");
        Doc()->SetFieldNames({"Name", "", "Mail"});
        Doc()->SetEmailFieldName("Mail");
        Doc()->RecordModel()->SetRecords(Records({"Ann,ann@x", "Bob,bob@x"}));

        QCOMPARE(Panes().message->SubjectEdit()->text(), QStringLiteral("Hello <%FIELD_Name%>"));
        QCOMPARE(Panes().message->MessageEdit()->toPlainText(), QStringLiteral("Line one\nLine two"));
        CDatabaseView* database = Panes().database;
        QCOMPARE(database->SeparatorEdit()->text(), QStringLiteral(","));
        QCOMPARE(database->EmailChoice()->count(), 3);
        QCOMPARE(database->EmailChoice()->currentText(), QStringLiteral("Mail"));
        QCOMPARE(database->FieldListBox()->FieldNames(), (Names{"Name", "", "Mail"}));
        QCOMPARE(Texts(*Panes().destinations->RecordList()), (Names{"Ann,ann@x", "Bob,bob@x"}));

        // The field entry selected in the data-fields pane reaches the tag tools through the
        // document: an empty entry disables the field tags.
        database->FieldListBox()->SelectRow(1);
        QCOMPARE(Doc()->CurrentFieldRow(), 1);
        QVERIFY(!Panes().editTools->FieldButton()->isEnabled());
        database->FieldListBox()->SelectRow(2);
        QVERIFY(Panes().editTools->FieldButton()->isEnabled());

        // The field gone, the choice falls back to "(none)" in the pane as in the document.
        Doc()->SetFieldNames({"Name"});
        QCOMPARE(database->EmailChoice()->currentText(), QStringLiteral("(none)"));
        QCOMPARE(Doc()->EmailFieldName(), std::string("(none)"));
        // Values given to the document are not user edits.
        QVERIFY(!Doc()->IsModified());
    }

    void paneEdits_landInTheDocument()
    {
        QSignalSpy subject(Doc(), &CQuilleryDoc::subjectChanged);
        QSignalSpy body(Doc(), &CQuilleryDoc::bodyChanged);
        Panes().message->SubjectEdit()->setFocus();
        QTest::keyClicks(Panes().message->SubjectEdit(), "Hi");
        QCOMPARE(Doc()->Subject(), std::string("Hi"));
        QCOMPARE(subject.count(), 2);
        QCOMPARE(body.count(), 0);
        QVERIFY(Doc()->IsModified());

        // A tag from the tools goes to the body at its caret once the body had the focus last.
        Panes().message->MessageEdit()->setFocus();
        emit Panes().editTools->insertRequested("<%FILE_x%>");
        QCOMPARE(Doc()->Body(), std::string("<%FILE_x%>"));
        QCOMPARE(body.count(), 1);

        Doc()->SetFieldNames({"Name", "Mail"});
        CDatabaseView* database = Panes().database;
        database->SeparatorEdit()->clear();
        QTest::keyClicks(database->SeparatorEdit(), "|");
        QCOMPARE(Doc()->Separator(), std::string("|"));
        database->EmailChoice()->setCurrentIndex(2);
        emit database->EmailChoice()->activated(2);
        QCOMPARE(Doc()->EmailFieldName(), std::string("Mail"));

        // A mark clicked in the record list changes that record of the document, and only it.
        Doc()->RecordModel()->SetRecords(Records({"a|a@x", "b|b@x"}));
        QSignalSpy rows(Doc()->RecordModel(), &QAbstractItemModel::dataChanged);
        ClickRow(*Panes().destinations->RecordList(), 1, -24);
        QCOMPARE(Doc()->Records().GetRecord(1).active, 0);
        QCOMPARE(Doc()->Records().GetRecord(0).active, 1);
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.first().at(0).toModelIndex().row(), 1);
    }

    void twoWindows_showTheirOwnDocument()
    {
        CChildFrame other;
        QVERIFY(ShowActive(other, 1000, 700));
        other.Document()->SetSubject("Other");
        Doc()->SetSubject("Mine");
        QCOMPARE(other.Panes().message->SubjectEdit()->text(), QStringLiteral("Other"));
        QCOMPARE(Panes().message->SubjectEdit()->text(), QStringLiteral("Mine"));
        // A commit request reaches the record list of its own document only.
        other.Panes().destinations->RecordList()->BeginEdit();
        QVERIFY(other.Panes().destinations->RecordList()->IsEditing());
        Doc()->CommitRecordEdit();
        QVERIFY(other.Panes().destinations->RecordList()->IsEditing());
        other.Document()->CommitRecordEdit();
        QVERIFY(!other.Panes().destinations->RecordList()->IsEditing());
    }
};

QTEST_MAIN(TestDocumentViews)
#include "tst_documentviews.moc"
