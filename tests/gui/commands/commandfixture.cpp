/*
 * Gives GUI command tests a main window with one open document inside a settings sandbox, and
 * helpers that trigger commands, read or fill the panes, and answer modal dialogs. SetUp must run
 * before any helper, as they reach everything through the frame and its child. The dialog helpers
 * return watchers that are created before the command that opens the dialog.
 */
#include "commandfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

#include "app/childframe.h"
#include "app/editcommands.h"
#include "app/mainframe.h"
#include "document/quillerydoc.h"
#include "recordfiles/databaseview.h"
#include "records/destinationsview.h"

void CommandFixture::SetUp()
{
    // The sandbox comes before the frame and goes after it in TearDown, so the window never lives
    // without it.
    sandbox = std::make_unique<CSettingsSandbox>();
    frame = std::make_unique<CMainFrame>();
    ConnectDocumentCommands(frame.get());
    frame->resize(1000, 700);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    child = frame->NewDocument();
    QCoreApplication::processEvents();
}

void CommandFixture::TearDown()
{
    if (frame) {
        // Covers documents the test opened itself, so none is still marked modified when the frame
        // is destroyed.
        for (CChildFrame* open : frame->ChildFrames())
            open->Document()->SetModifiedFlag(false);
    }
    frame.reset();
    sandbox.reset();
    child = nullptr;
}

CQuilleryDoc* CommandFixture::Doc() const
{
    return child->Document();
}

const CPaneSet& CommandFixture::Panes() const
{
    return child->Panes();
}

void CommandFixture::Trigger(int commandId) const
{
    QAction* action = frame->Action(commandId);
    QVERIFY(action);
    // Triggering a disabled action does nothing in Qt, so without this check a test would carry on
    // as if the command had run.
    QVERIFY(action->isEnabled());
    action->trigger();
}

std::vector<CRecord> CommandFixture::Records() const
{
    return Panes().destinations->Records();
}

std::vector<std::string> CommandFixture::Texts() const
{
    std::vector<std::string> texts;
    for (const CRecord& record : Records())
        texts.push_back(record.text);
    return texts;
}

std::vector<std::string> CommandFixture::Fields() const
{
    return Panes().database->FieldNames();
}

std::string CommandFixture::Separator() const
{
    // Has the pane take over its entries before the value is read; so this const method can change
    // the pane's state.
    Panes().database->TakeOverEntries();
    return Panes().database->Separator();
}

std::string CommandFixture::EmailField() const
{
    Panes().database->TakeOverEntries();
    return Panes().database->EmailFieldName();
}

void CommandFixture::SetRecords(std::vector<CRecord> records) const
{
    Panes().destinations->SetRecords(std::move(records));
}

void CommandFixture::SetFields(const std::vector<std::string>& fields, const std::string& separator,
                               const std::string& emailField) const
{
    CDatabaseView* database = Panes().database;
    database->SetSeparator(separator);
    database->SetFieldNames(fields);
    database->SetEmailFieldName(emailField);
    database->RebuildEmailChoices();
    // Filling the pane is preparation, so the document is left unmodified for the test.
    Doc()->SetModifiedFlag(false);
}

QString CommandFixture::WriteFile(const QString& name, const std::string& bytes) const
{
    const QString path = sandbox->FilePath(name);
    QFile file(path);
    // QVERIFY and QFAIL contain a bare return, which a function with a result cannot use.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

void PickFile(QWidget* modal, const QString& path)
{
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY2(dialog, modal->metaObject()->className());
    // selectFile() leaves the name field alone while it has the focus, so the name is typed
    // into the field directly.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    else
        dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog; the virtual call still runs the
    // file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
    // A refused name leaves the dialog open. It is closed before failing, or its modal loop would
    // go on.
    if (dialog->isVisible()) {
        dialog->reject();
        QFAIL(qPrintable(QStringLiteral("the file dialog refused ") + path));
    }
}

CModalWatcher ChooseFile(const QString& path)
{
    return CModalWatcher([path](QWidget* modal) { PickFile(modal, path); });
}

CModalWatcher ConfirmReplace(std::function<void()> armNext, std::shared_ptr<QString> text)
{
    return CModalWatcher([armNext, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            qobject_cast<QDialog*>(modal)->reject();
            QFAIL("the replace question did not come first");
        }
        if (text)
            *text = box->text();
        // Armed before the click, because the click may open the next dialog at once.
        if (armNext)
            armNext();
        box->button(QMessageBox::Yes)->click();
    });
}
