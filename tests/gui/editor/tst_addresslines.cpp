/*
 * Drives the foldable address lines through their widgets, first in a lone message view on a new
 * document, then in a file opened by the main frame. What is typed or clicked must show up in the
 * document's extras at once, and after a save also in the file. Both tests watch the modified
 * flag, which may change through edits but not through unfolding or loading.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "document/documentfile.h"
#include "document/quillerydoc.h"
#include "editor/addresslines.h"
#include "editor/messageview.h"
#include "guitestsupport.h"

class TestAddressLines : public QObject {
    Q_OBJECT
private slots:
    void newDocument_foldedUntilTheButtonOpensThem();
    void openedDocument_showsItsValuesAndSavesEdits();
};

void TestAddressLines::newDocument_foldedUntilTheButtonOpensThem()
{
    CSettingsSandbox sandbox;
    CQuilleryDoc doc;
    CMessageView view(&doc);
    view.show();
    auto* lines = view.findChild<CAddressLines*>();
    QVERIFY(lines);
    QVERIFY(!lines->IsUnfolded());
    QVERIFY(!lines->CcEdit()->isVisible());
    QVERIFY(!doc.IsModified());

    QTest::mouseClick(lines->FoldButton(), Qt::LeftButton);
    QVERIFY(lines->IsUnfolded());
    QVERIFY(lines->CcEdit()->isVisible());
    // Unfolding is a matter of display, so the flag must still be clear here; otherwise the check
    // after the typing would prove nothing.
    QVERIFY(!doc.IsModified());
    QTest::keyClicks(lines->CcEdit(), "<%FIELD_Boss%>");
    lines->ReplyToEdit()->insert(QString::fromUtf8("b\xc3\xbc" "ro@example.com"));  // not typable by keyClicks
    QCOMPARE(doc.Extras().cc, std::string("<%FIELD_Boss%>"));
    QCOMPARE(doc.Extras().replyTo, std::string("b\xc3\xbc" "ro@example.com"));
    QVERIFY(doc.Extras().bcc.empty());
    QVERIFY(doc.IsModified());
    QVERIFY(!doc.Extras().sendHtml);
    lines->HtmlCheck()->click();
    QVERIFY(doc.Extras().sendHtml);
}

void TestAddressLines::openedDocument_showsItsValuesAndSavesEdits()
{
    CSettingsSandbox sandbox;
    const QString path = sandbox.FilePath(QStringLiteral("extras.qlr"));
    CDocumentData data;
    data.extras.bcc = "archive@example.com";
    data.extras.sendHtml = true;
    QVERIFY(SaveDocumentFile(path.toStdString(), data));

    CMainFrame frame;
    frame.show();
    CChildFrame* child = frame.OpenDocumentFile(path);
    QVERIFY(child);
    auto* lines = child->findChild<CAddressLines*>();
    QVERIFY(lines);
    // The file carries a Bcc address, so the lines open unfolded, unlike those of the blank
    // document above.
    QVERIFY(lines->IsUnfolded());
    QCOMPARE(lines->BccEdit()->text(), QStringLiteral("archive@example.com"));
    QVERIFY(lines->HtmlCheck()->isChecked());
    // Filling the edits from the file runs through the same widgets a user types into, yet must
    // not count as an edit.
    QVERIFY(!child->Document()->IsModified());

    lines->CcEdit()->setText(QStringLiteral("copy@example.com"));
    lines->BccEdit()->clear();
    lines->HtmlCheck()->click();
    QVERIFY(child->Document()->IsModified());
    QVERIFY(child->SaveTo(path));
    // Reading the file back into fresh data checks what reached the disk, not what the open
    // document holds.
    CDocumentData saved;
    QVERIFY(LoadDocumentFile(path.toStdString(), saved));
    QCOMPARE(saved.extras.cc, std::string("copy@example.com"));
    QVERIFY(saved.extras.bcc.empty());
    QVERIFY(!saved.extras.sendHtml);
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TestAddressLines test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addresslines.moc"
