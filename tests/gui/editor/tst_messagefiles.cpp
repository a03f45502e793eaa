/*
 * Tests exporting a message to a text file and importing it again, with the real file dialog
 * answered by a watcher. Each test arms its watcher first, then calls the command, which returns
 * once the dialog is closed, and then compares file bytes or the document's subject and body. A
 * subject travels as a first line "Subject:..." ended by CR LF, and the rest of the file is the
 * body. The tests share one sandbox folder, so each uses file names of its own.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <memory>

#include "document/quillerydoc.h"
#include "editor/messagefilecommands.h"
#include "editor/messageview.h"
#include "guitestsupport.h"

namespace {

// The view is built on the address of the document, so the document must stay declared first: it
// is created before the view and destroyed after it.
struct Document {
    CQuilleryDoc doc;
    std::unique_ptr<CMessageView> message = std::make_unique<CMessageView>(&doc);

    Document(const std::string& subject, const std::string& body)
    {
        doc.SetWindow(message.get());
        message->SetSubject(subject);
        message->SetBody(body);
        // Cleared last, so that a set flag in a test can only come from what the test does
        // afterwards.
        doc.SetModifiedFlag(false);
    }
};

// What a user types into the dialog's name field. selectFile() is no substitute: it leaves the
// field alone while the field has the focus.
void TypeFileName(QFileDialog* dialog, const QString& path)
{
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A failed check returns from this helper alone; the caller carries on and still closes the
    // dialog.
    QVERIFY(name);
    name->setText(path);
}

// Answers the next file dialog with `path` (or cancels it when `path` is empty); `nested`
// handles a window the dialog itself opens on accepting.
struct FileDialogAnswer {
    std::unique_ptr<CModalWatcher> watcher;
    // The callback works on copies of these pointers. The extra shared layer lets it create the
    // box watcher later and still have Box() see it.
    std::shared_ptr<std::unique_ptr<CMessageBoxWatcher>> nested = std::make_shared<std::unique_ptr<CMessageBoxWatcher>>();
    std::shared_ptr<QStringList> filters = std::make_shared<QStringList>();

    explicit FileDialogAnswer(const QString& path, bool expectBox = false,
                              QMessageBox::StandardButton button = QMessageBox::Yes)
    {
        // Local copies keep the lambda from capturing "this", so the callback does not depend on
        // where this object lives.
        auto box = nested;
        auto seenFilters = filters;
        watcher = std::make_unique<CModalWatcher>([=](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Some other window came up. Closing it lets the command under test return, and the
            // list of filters stays empty.
            if (!dialog) {
                modal->close();
                return;
            }
            *seenFilters = dialog->nameFilters();
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            // The box watcher has to exist before the dialog is accepted: a box opened during
            // accept() blocks inside that call, and nothing could answer it afterwards.
            if (expectBox)
                *box = std::make_unique<CMessageBoxWatcher>(button);
            TypeFileName(dialog, path);
            // QFileDialog declares accept() as protected, so it is called by name. The direct
            // connection makes it run to its end before the next line.
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            // After a "No" to the replace question the dialog stays open, and without this the
            // command would never return.
            if (dialog->isVisible())
                dialog->reject();
        });
    }
    bool Seen() const { return watcher->Seen(); }
    // Null until the callback has armed a box watcher, which is why the tests check the pointer
    // before asking it anything.
    const CMessageBoxWatcher* Box() const { return nested->get(); }
};

QByteArray FileBytes(const QString& path)
{
    return ReadWholeFileForTest(path);
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class TestMessageFiles : public QObject {
    Q_OBJECT
private slots:
    void exportThenImport_givesBackSubjectAndMessageByteForByte();
    void export_withEmptySubjectWritesTheMessageAlone();
    void import_data();
    void import();
    void import_cancelledChangesNothing();
    void export_addsTxtToANameWithoutExtension();
    void export_asksBeforeReplacingAnExistingFile();
    void export_reportsAFileThatCannotBeWritten();
    void import_reportsAFileThatCannotBeRead();

private:
    CSettingsSandbox m_sandbox;
};

void TestMessageFiles::exportThenImport_givesBackSubjectAndMessageByteForByte()
{
    // The leading space shows that nothing is added or trimmed after the colon: the file begins
    // "Subject: Offer".
    const std::string subject = " Offer for <%FIELD_Name%>";
    const std::string body = "Dear <%FIELD_Name%>,\r\n\r\nsee \u00E9t\u00E9.\r\n";
    // Every character fits ISO-8859-1, so the file holds what older copies write.
    const std::string fileBody = "Dear <%FIELD_Name%>,\r\n\r\nsee \xE9t\xE9.\r\n";
    const QString path = m_sandbox.FilePath("round.txt");
    {
        Document d(subject, body);
        FileDialogAnswer answer(path);
        ExportMessage(&d.doc);
        QVERIFY(answer.Seen());
        // The file dialog takes the last parentheses as the pattern; the first pair in each entry
        // belongs to the visible label.
        QCOMPARE(*answer.filters, QStringList({"Text Files (*.txt) (*.txt)", "All Files (*.*) (*)"}));
        // Exporting writes a copy elsewhere and leaves the document's own state alone.
        QVERIFY(!d.doc.IsModified());
    }
    QCOMPARE(FileBytes(path), QByteArray::fromStdString("Subject:" + subject + "\r\n" + fileBody));

    Document d("old", "old body");
    FileDialogAnswer answer(path);
    ImportMessage(&d.doc);
    QVERIFY(answer.Seen());
    QCOMPARE(d.message->Subject(), subject);
    QCOMPARE(d.message->Body(), body);
    QCOMPARE(d.message->SubjectEdit()->text(), QString::fromLatin1(subject.c_str()));
    QVERIFY(d.doc.IsModified());

    // Text typed in the editor that ISO-8859-1 cannot hold is written as UTF-8 and read back.
    const QString scripts = QString::fromUtf8("\u039A\u03B1\u03BB\u03B7 \u041F\u0440\u0438 \u4F60\u597D \u0645\u0631 \U0001F600");
    d.message->SubjectEdit()->setText(scripts);
    {
        // The file is left over from the first export, so the dialog asks about replacing it and
        // the watcher answers Yes.
        FileDialogAnswer again(path, true);
        ExportMessage(&d.doc);
    }
    // The encoding is chosen for the whole file. The accented letters of the body, one byte each
    // (E9) in the first export, now take two (C3 A9) because the subject needs UTF-8.
    QCOMPARE(FileBytes(path), ("Subject:" + scripts + "\r\n").toUtf8() + QByteArray::fromStdString(body));
    Document reopened("old", "old body");
    FileDialogAnswer third(path);
    ImportMessage(&reopened.doc);
    QCOMPARE(reopened.message->SubjectEdit()->text(), scripts);
}

void TestMessageFiles::export_withEmptySubjectWritesTheMessageAlone()
{
    const QString path = m_sandbox.FilePath("nosubject.txt");
    {
        Document d("", "Subject: not a header\r\nline two");
        FileDialogAnswer answer(path);
        ExportMessage(&d.doc);
        QVERIFY(answer.Seen());
    }
    // With an empty subject there is no label line, not even an empty one, and no line end is
    // added after the text.
    QCOMPARE(FileBytes(path), QByteArray("Subject: not a header\r\nline two"));

    // Read back, the message's own first line is taken for the subject.
    Document d("kept", "");
    FileDialogAnswer answer(path);
    ImportMessage(&d.doc);
    QCOMPARE(d.message->Subject(), std::string(" not a header"));
    QCOMPARE(d.message->Body(), std::string("line two"));
}

void TestMessageFiles::import_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("subject");
    QTest::addColumn<QByteArray>("body");
    // The label is matched without regard to case, and the space after the colon belongs to the
    // subject.
    QTest::newRow("lower_case_label_keeps_leading_space")
        << QByteArray("subject: Hello\r\nBody") << QByteArray(" Hello") << QByteArray("Body");
    // Without a CR LF the rest of the file is the subject. The body becomes empty and does not
    // keep its previous text.
    QTest::newRow("subject_line_only_without_line_end") << QByteArray("SUBJECT:Only") << QByteArray("Only") << QByteArray();
    // Without the label the whole file is body, and the subject stays "current", as set before the
    // import.
    QTest::newRow("no_label_keeps_the_subject") << QByteArray("Dear all,\r\nhi") << QByteArray("current")
                                                << QByteArray("Dear all,\r\nhi");
    // Only CR LF ends the subject line: the lone LF in "a\nb" stays inside the subject, and the
    // body starts at "c".
    QTest::newRow("bare_lf_does_not_end_the_subject")
        << QByteArray("Subject:a\nb\r\nc") << QByteArray("a\nb") << QByteArray("c");
}

void TestMessageFiles::import()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, subject);
    QFETCH(QByteArray, body);
    const QString path = m_sandbox.FilePath("import.txt");
    WriteBytes(path, file);

    Document d("current", "previous");
    FileDialogAnswer answer(path);
    ImportMessage(&d.doc);
    QVERIFY(answer.Seen());
    QCOMPARE(QByteArray::fromStdString(d.message->Subject()), subject);
    QCOMPARE(QByteArray::fromStdString(d.message->Body()), body);
    QVERIFY(d.doc.IsModified());
}

void TestMessageFiles::import_cancelledChangesNothing()
{
    Document d("s", "b");
    // An empty path makes the watcher reject the dialog.
    FileDialogAnswer answer(QString{});
    ImportMessage(&d.doc);
    QVERIFY(answer.Seen());
    QCOMPARE(d.message->Subject(), std::string("s"));
    QCOMPARE(d.message->Body(), std::string("b"));
    QVERIFY(!d.doc.IsModified());
}

void TestMessageFiles::export_addsTxtToANameWithoutExtension()
{
    Document d("S", "B");
    FileDialogAnswer answer(m_sandbox.FilePath("letter"));
    ExportMessage(&d.doc);
    QVERIFY(answer.Seen());
    QCOMPARE(FileBytes(m_sandbox.FilePath("letter.txt")), QByteArray("Subject:S\r\nB"));
    QVERIFY(!QFile::exists(m_sandbox.FilePath("letter")));
}

void TestMessageFiles::export_asksBeforeReplacingAnExistingFile()
{
    const QString path = m_sandbox.FilePath("existing.txt");
    WriteBytes(path, "old contents");
    {
        Document d("", "new");
        // Answering No must leave the old bytes in place; the helper then cancels the dialog that
        // is still open.
        FileDialogAnswer answer(path, true, QMessageBox::No);
        ExportMessage(&d.doc);
        QVERIFY(answer.Box() && answer.Box()->Seen());
        QCOMPARE(FileBytes(path), QByteArray("old contents"));
    }
    Document d("", "new");
    FileDialogAnswer answer(path, true, QMessageBox::Yes);
    ExportMessage(&d.doc);
    QVERIFY(answer.Box() && answer.Box()->Seen());
    // "new" is shorter than "old contents", so a file that was overwritten without being truncated
    // would show a leftover tail.
    QCOMPARE(FileBytes(path), QByteArray("new"));
}

void TestMessageFiles::export_reportsAFileThatCannotBeWritten()
{
    // A folder nobody may write to: read-only for an ordinary user, immutable for root.
    const QString folder = m_sandbox.FilePath("locked");
    QVERIFY(QDir().mkdir(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    bool immutable = false;
    // If the probe can be created, the permission bits do not bind this user, as is the case for
    // root, and the immutable attribute has to do the job.
    if (QFile probe(folder + "/probe"); probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        immutable = QProcess::execute("chattr", {"+i", folder}) == 0;
        if (!immutable)
            QSKIP("no way to make a folder unwritable here");
    }
    const QString path = folder + "/message.txt";
    Document d("S", "B");
    // The target does not exist yet, so there is no replace question; the armed box watcher meets
    // the error message instead.
    FileDialogAnswer answer(path, true, QMessageBox::Ok);
    ExportMessage(&d.doc);
    // Unlocked before the checks, since a failing check returns at once and would leave a folder
    // that cannot be removed. The attribute goes first, because permissions of an immutable folder
    // cannot be changed.
    if (immutable)
        QProcess::execute("chattr", {"-i", folder});
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(answer.Seen());
    QVERIFY(answer.Box() && answer.Box()->Seen());
    QCOMPARE(answer.Box()->Text(), QString("A file exception occured."));
    QCOMPARE(answer.Box()->Caption(), QString("Quillery"));
    QVERIFY(!QFile::exists(path));
}

void TestMessageFiles::import_reportsAFileThatCannotBeRead()
{
    // A file that vanishes between the choice and the read.
    const QString path = m_sandbox.FilePath("vanishing.txt");
    WriteBytes(path, "x");
    Document d("s", "b");
    auto box = std::make_shared<std::unique_ptr<CMessageBoxWatcher>>();
    CModalWatcher watcher([path, box](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        TypeFileName(dialog, path);
        // Removed after the name is typed and before the dialog closes, so the choice is made but
        // the read has nothing to open.
        QFile::remove(path);
        *box = std::make_unique<CMessageBoxWatcher>(QMessageBox::Ok);
        // accept() can check that the chosen file exists and refuse to close. done() ends the
        // dialog with the accepted result without that check.
        QMetaObject::invokeMethod(dialog, "done", Qt::DirectConnection, Q_ARG(int, QDialog::Accepted));
    });
    ImportMessage(&d.doc);
    QVERIFY(watcher.Seen());
    QVERIFY(*box && (*box)->Seen());
    QCOMPARE((*box)->Text(), QString("A file exception occured."));
    // A failed read must leave the subject, the body and the modified flag as they were.
    QCOMPARE(d.message->Subject(), std::string("s"));
    QCOMPARE(d.message->Body(), std::string("b"));
    QVERIFY(!d.doc.IsModified());
}

int main(int argc, char** argv)
{
    // The file dialogs remember their last folder in the user's configuration; the test keeps
    // its own, set before the application reads any.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    // Created after the temporary folder and so destroyed before it: the configuration folder
    // still exists while the application shuts down.
    QApplication app(argc, argv);
    TestMessageFiles test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_messagefiles.moc"
