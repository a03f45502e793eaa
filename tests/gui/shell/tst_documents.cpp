/*
 * Drives the main frame through its file commands and checks what reaches the disk, the window
 * list, the recent-file list and the settings. Tests that build a frame create a CSettingsSandbox
 * first, so the frame is destroyed before the sandbox its paths come from. A modal dialog blocks
 * the command that opened it, so a watcher has to exist before that command runs, and Seen() is
 * asked afterwards. Closing a window is finished by the event loop, which is why the checks after
 * a close poll with the QTRY_ macros.
 */
#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QtTest>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
#include "common/tooltipsetting.h"
#include "document/documentdata.h"
#include "document/documentfile.h"
#include "document/quillerydoc.h"
#include "editor/messageview.h"
#include "guitestsupport.h"

namespace {

// What a new, untouched document holds on disk.
const QByteArray kNewDocumentBytes = QByteArray::fromHex(
    "00"                  // subject
    "00"                  // body
    "06" "286e6f6e6529"   // "(none)"
    "01" "3b"             // ";"
    "01000000" "00" "01000000" "00000000"  // one empty record, active, not sent
    "01000000" "00");     // one empty field name

CModalWatcher ChooseFile(const QString& path)
{
    return ChooseFileInDialog(path);
}

// Rejecting ends the dialog's own event loop, so the blocked caller continues as it would after a
// press on Cancel. The modal must be a QDialog.
CModalWatcher CancelDialog()
{
    return CModalWatcher([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
}

// QVERIFY returns from this helper only: a failed save marks the running test as failed, but the
// caller goes on to its next line.
void WriteDocument(const QString& path, const std::string& subject)
{
    // Every field except the subject keeps its CDocumentData default.
    CDocumentData data;
    data.subject = subject;
    QVERIFY(SaveDocumentFile(path.toStdString(), data));
}

// Writes the bytes past SaveDocumentFile, so a test can put a malformed document on disk. The
// QFile closes at the end of the scope, which flushes the bytes before a frame reads them.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

// QTest runs these slots in the order they are declared. A slot ending in _data is not a test: it
// fills the table for the slot of the same name, which then runs once per row.
class TestDocuments : public QObject {
    Q_OBJECT
private slots:
    void NewDocuments_AreNumberedFromOne();
    void NewSaveOpen_RoundTripsThroughTheFileDialogs();
    void TypedScripts_SurviveSaveAndOpen();
    void SaveAsCancelled_WritesNothing();
    void ClosingModifiedDocument_AsksToSave_data();
    void ClosingModifiedDocument_AsksToSave();
    void SaveFailure_IsReportedAndDocumentStaysModified();
    void BadFile_LeavesNoWindow_data();
    void BadFile_LeavesNoWindow();
    void OpeningAnOpenFile_ActivatesItsWindow();
    void RecentFiles_SurviveARestartAndKeepFour();
    void RecentFileThatVanished_IsDroppedFromTheList();
    void DroppedFiles_OpenAsDocuments();
    void DocumentExtension_AddedOnlyWithoutOne_data();
    void DocumentExtension_AddedOnlyWithoutOne();
};

void TestDocuments::NewDocuments_AreNumberedFromOne()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    // Numbering has to start again with each CMainFrame: the closing test expects Message1 from
    // its new frame although documents were made earlier in the same process. Direct calls and the
    // New command share one count, so the command below gets 3.
    QCOMPARE(frame.NewDocument()->Document()->Title(), QStringLiteral("Message1"));
    QCOMPARE(frame.NewDocument()->Document()->Title(), QStringLiteral("Message2"));
    frame.Action(command::kFileNew)->trigger();
    QCOMPARE(frame.ActiveChildFrame()->windowTitle(), QStringLiteral("Message3"));
}

void TestDocuments::NewSaveOpen_RoundTripsThroughTheFileDialogs()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    frame.show();
    CChildFrame* child = frame.NewDocument();
    // Only the flag is set and no content changes, so the saved file can still be compared with
    // kNewDocumentBytes.
    child->Document()->SetModifiedFlag();

    // Typed without an extension: the document gets ".QLR".
    {
        CModalWatcher dialog = ChooseFile(sandbox.FilePath(QStringLiteral("letter")));
        frame.Action(command::kFileSave)->trigger();
        QVERIFY(dialog.Seen());
    }
    const QString saved = sandbox.FilePath(QStringLiteral("letter.QLR"));
    QCOMPARE(ReadWholeFileForTest(saved), kNewDocumentBytes);
    QCOMPARE(child->Document()->PathName(), saved);
    QCOMPARE(child->Document()->Title(), QStringLiteral("letter.QLR"));
    QVERIFY(!child->Document()->IsModified());
    QCOMPARE(frame.RecentFiles().Files(), QStringList{saved});

    // The save cleared the modified flag, so this close must raise no prompt; no watcher is
    // waiting to answer one.
    frame.Action(command::kFileClose)->trigger();
    QTRY_VERIFY(frame.ChildFrames().isEmpty());
    QCOMPARE(frame.MenuId(), kMenuNoDocument);

    {
        CModalWatcher dialog = ChooseFile(saved);
        frame.Action(command::kFileOpen)->trigger();
        QVERIFY(dialog.Seen());
    }
    QCOMPARE(frame.ChildFrames().size(), 1);
    QCOMPARE(frame.ActiveChildFrame()->Document()->PathName(), saved);
    QCOMPARE(frame.windowTitle(), QStringLiteral("Quillery - [letter.QLR]"));

    // Saving the opened document again writes the same bytes without asking for a name.
    frame.ActiveChildFrame()->Document()->SetModifiedFlag();
    // A modified document's title has no stray mark.
    QCOMPARE(frame.windowTitle(), QStringLiteral("Quillery - [letter.QLR]"));
    // No watcher is armed here, so a file dialog at this point would stay open unanswered. The
    // save has to use the path kept since the file was opened.
    frame.Action(command::kFileSave)->trigger();
    QCOMPARE(ReadWholeFileForTest(saved), kNewDocumentBytes);
    QVERIFY(!frame.ActiveChildFrame()->Document()->IsModified());
}

// Text typed in the editor in any script is saved in the file's wide form and comes back.
void TestDocuments::TypedScripts_SurviveSaveAndOpen()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    frame.show();
    CChildFrame* child = frame.NewDocument();
    // The last character lies outside the basic plane and takes two UTF-16 units in a QString,
    // D83D DE00, so the round trip also covers surrogate pairs.
    const QString subject = QString::fromUtf8("\u039A\u03B1\u03BB\u03B7 \u041F\u0440\u0438 \u4F60\u597D \u0645\u0631 \U0001F600");
    child->Panes().message->SubjectEdit()->setText(subject);
    const QString path = sandbox.FilePath(QStringLiteral("scripts.qlr"));
    QVERIFY(child->SaveTo(path));
    // The subject is the first field of the file, so the mark of its wide form stands at offset 0.
    // A narrow string begins with its length byte instead, such as the 06 before "(none)" in
    // kNewDocumentBytes.
    QVERIFY(ReadWholeFileForTest(path).startsWith(QByteArray("\xFF\xFE\xFF", 3)));
    frame.Action(command::kFileClose)->trigger();
    QTRY_VERIFY(frame.ChildFrames().isEmpty());

    CChildFrame* reopened = frame.OpenDocumentFile(path);
    QVERIFY(reopened);
    QCOMPARE(reopened->Panes().message->SubjectEdit()->text(), subject);
}

void TestDocuments::SaveAsCancelled_WritesNothing()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    CChildFrame* child = frame.NewDocument();
    child->Document()->SetModifiedFlag();
    CModalWatcher dialog = CancelDialog();
    QVERIFY(!child->SaveAs());
    QVERIFY(dialog.Seen());
    QVERIFY(child->Document()->IsModified());
    QVERIFY(child->Document()->PathName().isEmpty());
    // QDir name filters ignore case by default, so this pattern would also find a file ending in
    // ".qlr".
    QVERIFY(QDir(sandbox.Folder()).entryList({QStringLiteral("*.QLR")}).isEmpty());
}

// The answer is stored as an int and cast back to a button in the test. Only Yes may create the
// file, and only Cancel may leave the window open.
void TestDocuments::ClosingModifiedDocument_AsksToSave_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("written");
    QTest::newRow("cancel_keeps_it_open") << int(QMessageBox::Cancel) << false << false;
    QTest::newRow("no_discards") << int(QMessageBox::No) << true << false;
    QTest::newRow("yes_saves_then_closes") << int(QMessageBox::Yes) << true << true;
}

void TestDocuments::ClosingModifiedDocument_AsksToSave()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(bool, written);
    CSettingsSandbox sandbox;
    CMainFrame frame;
    frame.show();
    CChildFrame* child = frame.NewDocument();
    child->Document()->SetModifiedFlag();
    const QString target = sandbox.FilePath(QStringLiteral("kept.qlr"));

    auto text = std::make_shared<QString>();
    // Holds the second watcher, needed in the Yes row only. It is created inside the prompt's
    // callback but must live on after that callback returns, because the file dialog opens later.
    auto saveDialog = std::make_shared<std::optional<CModalWatcher>>();
    CModalWatcher prompt([&, text, saveDialog](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        *text = box->text();
        QCOMPARE(box->windowTitle(), QStringLiteral("Quillery"));
        // The new document has no path, so Yes leads to a file dialog. Its watcher must be armed
        // before the click below sets that off.
        if (answer == QMessageBox::Yes)
            saveDialog->emplace(ChooseFile(target));
        box->button(static_cast<QMessageBox::StandardButton>(answer))->click();
    });
    frame.Action(command::kFileClose)->trigger();
    QVERIFY(prompt.Seen());
    QCOMPARE(*text, QStringLiteral("Save changes to Message1?"));
    QTRY_COMPARE(frame.ChildFrames().isEmpty(), closed);
    QCOMPARE(QFile::exists(target), written);
    if (written)
        QCOMPARE(ReadWholeFileForTest(target), kNewDocumentBytes);
}

void TestDocuments::SaveFailure_IsReportedAndDocumentStaysModified()
{
    CSettingsSandbox sandbox;
    CMainFrame frame;
    CChildFrame* child = frame.NewDocument();
    child->Document()->SetModifiedFlag();
    CMessageBoxWatcher box;
    // The folder does not exist, so the file cannot be created. A failed save must change nothing:
    // the document stays modified, gets no path and does not enter the recent list.
    QVERIFY(!child->SaveTo(sandbox.FilePath(QStringLiteral("no/such/folder/x.qlr"))));
    QVERIFY(box.Seen());
    QVERIFY2(box.Text().contains(QStringLiteral("x.qlr")), qPrintable(box.Text()));
    QVERIFY(child->Document()->IsModified());
    QVERIFY(child->Document()->PathName().isEmpty());
    QVERIFY(frame.RecentFiles().Files().isEmpty());
}

// Each row stops the reader at a later place: before the first length byte, inside the first
// string, and after the first of two promised records.
void TestDocuments::BadFile_LeavesNoWindow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty_file") << QByteArray();
    // The length byte promises 5 characters but only 61 62 63 follow, so the string is two bytes
    // short.
    QTest::newRow("ends_inside_a_string") << QByteArray::fromHex("05616263");
    // Four strings, then a count of two records with only one following.
    QTest::newRow("fewer_records_than_counted") << QByteArray::fromHex("00" "00" "00" "00" "02000000" "00" "01000000" "00000000");
}

void TestDocuments::BadFile_LeavesNoWindow()
{
    QFETCH(QByteArray, bytes);
    CSettingsSandbox sandbox;
    const QString path = sandbox.FilePath(QStringLiteral("broken.qlr"));
    WriteBytes(path, bytes);
    CMainFrame frame;
    CMessageBoxWatcher box;
    // Opening fails as a whole: null comes back, and neither a child window, the document menus
    // nor a recent entry may remain.
    QVERIFY(!frame.OpenDocumentFile(path));
    QVERIFY(box.Seen());
    QCOMPARE(box.Text(), QStringLiteral("Unexpected file format."));
    QVERIFY(frame.ChildFrames().isEmpty());
    QCOMPARE(frame.MenuId(), kMenuNoDocument);
    QVERIFY(frame.RecentFiles().Files().isEmpty());
}

void TestDocuments::OpeningAnOpenFile_ActivatesItsWindow()
{
    CSettingsSandbox sandbox;
    const QString path = sandbox.FilePath(QStringLiteral("one.qlr"));
    WriteDocument(path, "one");
    CMainFrame frame;
    frame.show();
    CChildFrame* first = frame.OpenDocumentFile(path);
    QVERIFY(first);
    frame.NewDocument();
    // The same file under another spelling: "/./" makes the text differ, so the search for an open
    // window must compare cleaned paths. The new document made just before took over as active
    // window, which lets the last check prove the switch back.
    QCOMPARE(frame.OpenDocumentFile(sandbox.Folder() + QStringLiteral("/./one.qlr")), first);
    QCOMPARE(frame.ChildFrames().size(), 2);
    QCOMPARE(frame.ActiveChildFrame(), first);
}

void TestDocuments::RecentFiles_SurviveARestartAndKeepFour()
{
    CSettingsSandbox sandbox;
    QStringList paths;
    for (int i = 1; i <= 5; ++i) {
        paths.append(sandbox.FilePath(QStringLiteral("doc%1.qlr").arg(i)));
        WriteDocument(paths.constLast(), "subject");
    }
    {
        // The inner scope destroys this frame before the second one is built, as a restart would.
        CMainFrame frame;
        frame.LoadRecentFiles();
        for (const QString& path : paths)
            QVERIFY(frame.OpenDocumentFile(path));
    }
    // The files are opened from doc1 to doc5, so doc5 (paths[4]) leads the list and doc1, the
    // oldest, falls off the end.
    const QStringList newestFirst{paths[4], paths[3], paths[2], paths[1]};
    const QString settings = sandbox.SettingsText();
    for (int i = 0; i < 4; ++i)
        QVERIFY2(settings.contains(QStringLiteral("File%1=%2\n").arg(i + 1).arg(newestFirst[i])), qPrintable(settings));

    CMainFrame restarted;
    restarted.LoadRecentFiles();
    QCOMPARE(restarted.RecentFiles().Files(), newestFirst);
    QAction* first = restarted.Action(command::kRecentFile1);
    QCOMPARE(first->text(), QStringLiteral("&1 ") + paths[4]);
    QVERIFY(first->isVisible());
    first->trigger();
    QCOMPARE(restarted.ChildFrames().size(), 1);
    QCOMPARE(restarted.ChildFrames().constFirst()->Document()->PathName(), paths[4]);
}

void TestDocuments::RecentFileThatVanished_IsDroppedFromTheList()
{
    CSettingsSandbox sandbox;
    const QString kept = sandbox.FilePath(QStringLiteral("kept.qlr"));
    const QString gone = sandbox.FilePath(QStringLiteral("gone.qlr"));
    WriteDocument(kept, "k");
    WriteDocument(gone, "g");
    CMainFrame frame;
    QVERIFY(frame.OpenDocumentFile(kept));
    QVERIFY(frame.OpenDocumentFile(gone));
    frame.MdiArea()->closeAllSubWindows();
    QTRY_VERIFY(frame.ChildFrames().isEmpty());
    // The file opened last heads the list, so the removed one sits behind kRecentFile1.
    QVERIFY(QFile::remove(gone));

    CMessageBoxWatcher box;
    frame.Action(command::kRecentFile1)->trigger();
    QVERIFY(box.Seen());
    QCOMPARE(frame.RecentFiles().Files(), QStringList{kept});
    // Recent-file command ids are consecutive. With one entry left, the second slot must be
    // hidden.
    QVERIFY(!frame.Action(command::kRecentFile1 + 1)->isVisible());
}

void TestDocuments::DroppedFiles_OpenAsDocuments()
{
    CSettingsSandbox sandbox;
    const QString a = sandbox.FilePath(QStringLiteral("a.qlr"));
    const QString b = sandbox.FilePath(QStringLiteral("b.qlr"));
    WriteDocument(a, "a");
    WriteDocument(b, "b");
    CMainFrame frame;
    frame.show();
    QMimeData mime;
    // The events below only point to this mime data, so it has to outlive both of them.
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the accepted flag can be read on the next line. A real drag
    // is dropped only on a window that accepted its entry.
    QApplication::sendEvent(&frame, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &drop);
    QCOMPARE(frame.ChildFrames().size(), 2);
    QVERIFY(frame.FindChildFrame(a));
    QVERIFY(frame.FindChildFrame(b));
}

void TestDocuments::DocumentExtension_AddedOnlyWithoutOne_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("bare_name") << "/d/letter" << "/d/letter.QLR";
    QTest::newRow("own_extension_kept") << "/d/letter.qlr" << "/d/letter.qlr";
    QTest::newRow("other_extension_kept") << "/d/letter.txt" << "/d/letter.txt";
    // Only the part after the last slash counts: the dot in "d.v2" is no extension, so ".QLR" is
    // still added.
    QTest::newRow("dot_in_folder_only") << "/d.v2/letter" << "/d.v2/letter.QLR";
    QTest::newRow("title_of_new_document") << "Message1" << "Message1.QLR";
}

void TestDocuments::DocumentExtension_AddedOnlyWithoutOne()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    // The folders named in the rows are never created here, so the result must follow from the
    // text alone.
    QCOMPARE(WithDocumentExtension(typed), result);
}

int main(int argc, char** argv)
{
    // The application must exist before the switch is installed on it, and both must be in place
    // before the first slot runs, a step QTEST_MAIN has no room for. The exit code is 0 only if
    // nothing failed.
    QApplication application(argc, argv);
    InstallToolTipSwitch(&application);
    TestDocuments test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documents.moc"
