/*
 * Tests the data-fields pane inside a real child frame: the separator, the e-mail field choice,
 * the field list and the field preview. Each test calls Make() to build and show a frame, drives
 * the widgets, then checks the pane, the document or the stored setting. Settings live in a
 * sandbox created before each test and dropped after it. Previews and message boxes are modal, so
 * a watcher is set up before the call or click that opens one.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

#include "app/childframe.h"
#include "document/quillerydoc.h"
#include "editor/messageview.h"
#include "guitestsupport.h"
#include "listtestsupport.h"
#include "recordfiles/databaseview.h"
#include "recordfiles/fieldpreviewdlg.h"
#include "records/destinationsview.h"
#include "records/fieldlistbox.h"
#include "records/inplaceedit.h"
#include "records/recordlistbox.h"
#include "settings/settingsaccess.h"

using Names = std::vector<std::string>;

class TestDatabaseView : public QObject {
    Q_OBJECT

private:
    // Declared before the frame so that it is destroyed after it; cleanup() keeps the same order,
    // and the frame never outlives its settings.
    std::unique_ptr<CSettingsSandbox> m_sandbox;
    std::unique_ptr<CChildFrame> m_frame;

    CDatabaseView* Pane() const { return m_frame->Panes().database; }
    CFieldListBox* Fields() const { return Pane()->FieldListBox(); }
    CRecordListBox* RecordList() const { return m_frame->Panes().destinations->RecordList(); }
    QStringList Choices() const
    {
        QStringList choices;
        for (int i = 0; i < Pane()->EmailChoice()->count(); ++i)
            choices << Pane()->EmailChoice()->itemText(i);
        return choices;
    }

    // A failed check in here leaves only this helper; the calling test goes on with the frame
    // already set.
    void Make()
    {
        m_frame = std::make_unique<CChildFrame>();
        QVERIFY(ShowActive(*m_frame, 1000, 700));
    }

private slots:
    void init() { m_sandbox = std::make_unique<CSettingsSandbox>(); }
    void cleanup()
    {
        m_frame.reset();
        m_sandbox.reset();
    }

    void NewDocument_TakesTheSeparatorFromTheSettingAndEditsSaveIt()
    {
        Make();
        QCOMPARE(Pane()->Separator(), std::string(";"));
        QCOMPARE(Pane()->EmailFieldName(), std::string("(none)"));
        // A new document starts with one field whose name is empty, not with an empty list.
        QCOMPARE(Fields()->FieldNames(), (Names{""}));
        QVERIFY(!m_frame->Document()->IsModified());

        Pane()->SeparatorEdit()->clear();
        // Typed as key presses, so the edit reports the change as it would for a user.
        QTest::keyClicks(Pane()->SeparatorEdit(), "|");
        QCOMPARE(Pane()->Separator(), std::string("|"));
        QCOMPARE(ReadString(settings::kFieldSeparator), std::string("|"));
        QVERIFY(m_frame->Document()->IsModified());

        // Same sandbox, new frame: the separator typed above can only come back through the saved
        // setting.
        m_frame = std::make_unique<CChildFrame>();
        QVERIFY(ShowActive(*m_frame, 1000, 700));
        QCOMPARE(Pane()->Separator(), std::string("|"));
    }

    void EmailChoices_SkipEmptyNamesAndFollowTheFieldList()
    {
        Make();
        Pane()->SetFieldNames({"A", "", "C"});
        QCOMPARE(Choices(), (QStringList{"(none)", "A", "C"}));
        // The field list keeps its empty row, but the document receives just the named fields.
        QCOMPARE(m_frame->Document()->m_fieldNames, (Names{"A", "C"}));

        // Choosing C selects the third entry of the field list, and C stays chosen.
        Pane()->EmailChoice()->setCurrentIndex(2);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a user's choice, so
        // the test emits it by hand.
        emit Pane()->EmailChoice()->activated(2);
        QCOMPARE(Pane()->EmailFieldName(), std::string("C"));
        QCOMPARE(Fields()->SelectedRow(), 2);
        Pane()->RebuildEmailChoices();
        QCOMPARE(Pane()->EmailChoice()->currentText(), QStringLiteral("C"));

        // Renaming the e-mail field makes the choice fall back to "(none)".
        Fields()->SelectRow(2);
        Fields()->BeginEdit();
        Fields()->Editor()->setText(QStringLiteral("Mail"));
        Fields()->CommitEdit();
        QCOMPARE(Choices(), (QStringList{"(none)", "A", "Mail"}));
        QCOMPARE(Pane()->EmailFieldName(), std::string("(none)"));
        QCOMPARE(m_frame->Document()->m_fieldNames, (Names{"A", "Mail"}));
        QVERIFY(m_frame->Document()->IsModified());
    }

    void PaneActivation_CommitsTheRightEditor()
    {
        Make();
        RecordList()->SetRecords(Records({"old"}));
        RecordList()->setFocus();
        RecordList()->BeginEdit();
        RecordList()->Editor()->setText(QStringLiteral("typed"));
        // Entering the data-fields pane takes the record edit over.
        Pane()->SeparatorEdit()->setFocus();
        // Runs the event loop while it waits, so the commit may come after the focus change
        // instead of during it.
        QTRY_VERIFY(!RecordList()->IsEditing());
        QCOMPARE(RecordList()->List().GetRecord(0).text, std::string("typed"));

        Pane()->SetFieldNames({"Name"});
        Fields()->setFocus();
        Fields()->BeginEdit();
        Fields()->Editor()->setText(QStringLiteral("Renamed"));
        // Leaving the data-fields pane takes the field edit over.
        m_frame->Panes().message->SubjectEdit()->setFocus();
        QTRY_VERIFY(!Fields()->IsEditing());
        QCOMPARE(Fields()->FieldNames(), (Names{"Renamed"}));
    }

    void FieldPreview_RefusesWithoutSeparatorOrEmailField()
    {
        Make();
        Pane()->SetFieldNames({"Name", "Mail"});
        {
            CMessageBoxWatcher box;
            // The box blocks inside this call, so the watcher has to exist first. Its scope ends
            // before the next case creates another one.
            Pane()->PreviewField(0);
            QVERIFY(box.Seen());
            QCOMPARE(box.Text(), QStringLiteral("No email field selected"));
        }
        Pane()->SeparatorEdit()->clear();
        {
            CMessageBoxWatcher box;
            // Separator and e-mail field are both missing now, and the separator message is the
            // one expected: that check comes first.
            Pane()->PreviewField(0);
            QVERIFY(box.Seen());
            QCOMPARE(box.Text(), QStringLiteral("The Field Separator must not be empty."));
        }
        QCOMPARE(Fields()->PreviewedIndex(), -1);
    }

    void FieldPreview_ListsActiveNonEmptyRecordsInOrder()
    {
        Make();
        Pane()->SetFieldNames({"Name", "Mail", "City"});
        Pane()->SetEmailFieldName("Mail");
        // Four cases: a full record, an inactive one, an empty one, and one marked sent that has
        // no third field. The first and last are expected in the preview, the last with an empty
        // City value.
        RecordList()->SetRecords({CRecord{"Ann;ann@x;Rome", 1, 0}, CRecord{"Bob;bob@x;Oslo", 0, 0},
                                  CRecord{"", 1, 0}, CRecord{"Cy;cy@x", 1, 1}});
        // A mailing's cursor in the middle of the list stays where it is.
        QVERIFY(RecordList()->GetNextActiveRecord(false).has_value());

        std::vector<CFieldPreviewDlg::Entry> entries;
        QString label;
        QString title;
        int rows = -1;
        bool filled = false;
        // The callback writes to the locals above by reference, so they are declared before the
        // watcher and outlive it.
        CModalWatcher watcher([&](QWidget* window) {
            auto* dialog = qobject_cast<CFieldPreviewDlg*>(window);
            QVERIFY(dialog);
            // The dialog may be filling right now, further down this very stack: look from its
            // own event loop instead of waiting here, and close it whatever is found (at the
            // latest after five seconds), so a failure cannot leave it open.
            auto* poll = new QTimer(dialog);
            const QDeadlineTimer deadline(5000);
            // The timer belongs to the dialog and stops with it. The deadline is copied, because
            // this outer callback has returned by the time the timer fires.
            connect(poll, &QTimer::timeout, dialog, [&, dialog, poll, deadline] {
                if (!dialog->IsFilled() && !deadline.hasExpired())
                    return;
                poll->stop();
                filled = dialog->IsFilled();
                entries = dialog->Entries();
                label = dialog->Label()->text();
                title = dialog->windowTitle();
                rows = dialog->List()->model()->rowCount();
                // Comes last, after everything has been copied out, since the dialog may be gone
                // once it is accepted.
                dialog->accept();
            });
            poll->start(10);
        });
        // Clicks 8 pixels from the right edge of row 2, which opens the preview for City.
        ClickRow(*Fields(), 2, -8);
        QTRY_VERIFY(watcher.Seen());
        // The index returns to -1 once the preview is over, so this also waits for the dialog to
        // finish.
        QTRY_COMPARE(Fields()->PreviewedIndex(), -1);
        // Tells a dialog that finished filling from one closed because the five seconds ran out.
        QVERIFY(filled);
        QCOMPARE(title, QStringLiteral("Field Preview"));
        QCOMPARE(rows, 2);
        QCOMPARE(label, QStringLiteral("Preview for the field 'City'"));
        const std::vector<CFieldPreviewDlg::Entry> expected = {{"ann@x", "Rome"}, {"cy@x", ""}};
        QCOMPARE(entries, expected);
        // The cursor was put on record 0 before the preview; filling must not advance it.
        QCOMPARE(RecordList()->List().Cursor(), 0);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included below for
// its meta-object code to be built.
QTEST_MAIN(TestDatabaseView)
#include "tst_databaseview.moc"
