/*
 * Checks that the main frame's Undo, Cut, Copy, Paste and Select All follow the widget with focus,
 * both in when they are enabled and in the text they change. State() puts the five enabled flags
 * into one vector, so one comparison covers them all. Focus and clipboard belong to the whole
 * application, so init waits for an active window, Focus() waits for the focus to arrive, and the
 * first test empties the clipboard.
 */
#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include "app/commandids.h"
#include "app/editcommands.h"
#include "app/mainframe.h"
#include "commandfixture.h"
#include "editor/messageview.h"
#include "recordfiles/databaseview.h"
#include "records/destinationsview.h"
#include "records/inplaceedit.h"
#include "records/recordlistbox.h"

namespace {

// Undo, Cut, Copy, Paste, Select All.
using EnabledState = std::vector<bool>;

}  // namespace

class TestEditCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void Enabling_FollowsTheFocusedEditField();
    void Commands_ActOnTheFocusedEditField();
    void Commands_ReachTheRecordEditor();

private:
    EnabledState State() const;
    void Focus(QWidget* widget);

    CommandFixture m_fixture;
};

void TestEditCommands::init()
{
    m_fixture.SetUp();
    QApplication::setActiveWindow(m_fixture.frame.get());
    // A widget does not become the application's focus widget while its window is inactive, so
    // Focus() would time out without this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_fixture.frame.get()));
}

void TestEditCommands::cleanup()
{
    m_fixture.TearDown();
}

EnabledState TestEditCommands::State() const
{
    EnabledState state;
    // The order here is the order of the flags in the expected values; State()[0] is Undo.
    for (int id : {command::kEditUndo, command::kEditCut, command::kEditCopy, command::kEditPaste,
                   command::kEditSelectAll})
        state.push_back(m_fixture.frame->Action(id)->isEnabled());
    return state;
}

void TestEditCommands::Focus(QWidget* widget)
{
    widget->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), widget);
}

void TestEditCommands::Enabling_FollowsTheFocusedEditField()
{
    CMessageView* message = m_fixture.Panes().message;
    QLineEdit* subject = message->SubjectEdit();
    QApplication::clipboard()->clear();

    // Undo follows the document's history, empty in a new document.
    Focus(subject);
    QCOMPARE(State(), (EnabledState{false, false, false, false, false}));
    // setText clears the line edit's own undo history, so Undo can be on here only through the
    // document's history.
    subject->setText(QStringLiteral("Hello"));
    QCOMPARE(State(), (EnabledState{true, false, false, false, true}));
    subject->setSelection(1, 2);
    QCOMPARE(State(), (EnabledState{true, true, true, false, true}));
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    QCOMPARE(State(), (EnabledState{true, true, true, true, true}));

    QPlainTextEdit* body = message->MessageEdit();
    Focus(body);
    // The body is empty, so there is nothing to select; Undo comes from the subject's edit and
    // Paste from the clipboard.
    QCOMPARE(State(), (EnabledState{true, false, false, true, false}));

    // A list is not an edit field: every edit command is off but Undo of the subject's edit.
    Focus(m_fixture.Panes().destinations->RecordList());
    QCOMPARE(State(), (EnabledState{true, false, false, false, false}));

    Focus(m_fixture.Panes().database->SeparatorEdit());
    QCOMPARE(State()[0], true);
}

void TestEditCommands::Commands_ActOnTheFocusedEditField()
{
    QLineEdit* subject = m_fixture.Panes().message->SubjectEdit();
    Focus(subject);
    subject->setText(QStringLiteral("abcdef"));
    subject->setSelection(0, 3);
    m_fixture.Trigger(command::kEditCut);
    QCOMPARE(subject->text(), QStringLiteral("def"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));

    subject->setCursorPosition(3);
    m_fixture.Trigger(command::kEditPaste);
    QCOMPARE(subject->text(), QStringLiteral("defabc"));
    // Takes back the paste alone; the cut before it stays done.
    m_fixture.Trigger(command::kEditUndo);
    QCOMPARE(subject->text(), QStringLiteral("def"));

    QPlainTextEdit* body = m_fixture.Panes().message->MessageEdit();
    Focus(body);
    body->setPlainText(QStringLiteral("line one\nline two"));
    m_fixture.Trigger(command::kEditSelectAll);
    // 8 + 1 + 8 characters: selectedText() holds the line break as one paragraph separator, not as
    // a newline.
    QCOMPARE(body->textCursor().selectedText().size(), 17);
    m_fixture.Trigger(command::kEditCopy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("line one\nline two"));
}

void TestEditCommands::Commands_ReachTheRecordEditor()
{
    m_fixture.SetRecords({{"first", 1, 0}});
    CRecordListBox* list = m_fixture.Panes().destinations->RecordList();
    Focus(list);
    list->SetCaretRow(0, true);
    // BeginEdit takes no row, so the caret is put on the record first.
    list->BeginEdit();
    QVERIFY(list->Editor());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list->Editor()));
    // BeginEdit selects the whole text; nothing is typed nor in the history yet.
    QCOMPARE(State(), (EnabledState{false, true, true, QApplication::clipboard()->mimeData()->hasText(), true}));
    // Comes after the state check, whose Paste flag is read from whatever the clipboard held until
    // now.
    m_fixture.Trigger(command::kEditCopy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first"));
}

QTEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"
