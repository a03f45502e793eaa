/*
 * Tests the four tag buttons and their dialogs, from the enabling of the buttons to the text that
 * lands in the message. A command of the tools view opens a dialog, the dialog builds the tag, and
 * the view's insertRequested signal hands it to the message pane, which writes it at the caret.
 * The dialogs take their names from FieldNameTable, which is static and outlives a single test, so
 * tests that build a dialog directly refill it first. RunDialog answers the dialogs that the
 * commands open.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>

#include "document/quillerydoc.h"
#include "editor/attachfiledialog.h"
#include "editor/conditionalinsertdialog.h"
#include "editor/edittoolsview.h"
#include "editor/fieldnametable.h"
#include "editor/insertfielddialog.h"
#include "editor/insertfiledialog.h"
#include "editor/messageview.h"
#include "guitestsupport.h"
#include "recordfiles/databaseview.h"
#include "records/fieldlistbox.h"

namespace {

// A message pane and the tag tools of one document, wired as a document window wires them.
struct Tools {
    // The three views are built on the address of the document, so it is declared first and
    // destroyed last.
    CQuilleryDoc doc;
    std::unique_ptr<CMessageView> message = std::make_unique<CMessageView>(&doc);
    std::unique_ptr<CDatabaseView> database = std::make_unique<CDatabaseView>(&doc);
    std::unique_ptr<CEditToolsView> tools = std::make_unique<CEditToolsView>(&doc);

    Tools()
    {
        // This connection is the only way from the tools to the message here; without it the
        // commands would run and no text would appear.
        QObject::connect(tools.get(), &CEditToolsView::insertRequested, message.get(), &CMessageView::InsertText);
    }
};

// Runs `command`, letting `fill` set up the dialog it opens and then pressing OK or Cancel.
template <typename Dialog>
void RunDialog(const std::function<void()>& command, const std::function<void(Dialog*)>& fill, bool accept = true)
{
    // Seen() is true for a wrong window as well. This flag tells whether the expected dialog type
    // came up.
    bool typed = false;
    // Capturing by reference is fine because command() returns only after the dialog is closed,
    // while these locals still exist.
    CModalWatcher watcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<Dialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        typed = true;
        // A check that fails inside this callback returns from the callback alone, so the dialog
        // is still closed below.
        fill(dialog);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    command();
    QVERIFY(watcher.Seen());
    QVERIFY(typed);
}

}  // namespace

class TestTagTools : public QObject {
    Q_OBJECT
private slots:
    void buttons_haveTheirTextsAndToolTips();
    void enabling_emptySelectedNameDisablesFieldAndIf();
    void enabling_followsTheSelectedEntryOfTheFieldList();
    void fieldNameTable_keepsTheFirstHundredNames();
    void insertField_preselectsTheFirstFieldOfTheList();
    void insertField_writesTheTagAtTheCaret();
    void insertField_cancelWritesNothing();
    void tags_goIntoTheSubjectWhenItHadTheFocusLast();
    void conditionalInsert_initialState();
    void conditionalInsert_radioButtonsEnableTheirOwnInput();
    void conditionalInsert_writesTheCanonicalForm_data();
    void conditionalInsert_writesTheCanonicalForm();
    void conditionalInsert_okInsertsAtTheCaretAndCancelDoesNot();
    void insertFile_writesTheTagEvenForAnEmptyPath();
    void attachFile_writesOneContiguousTag_data();
    void attachFile_writesOneContiguousTag();
    void attachFile_emptyFileNameWritesNothing();

private:
    CSettingsSandbox m_sandbox;
};

void TestTagTools::buttons_haveTheirTextsAndToolTips()
{
    Tools t;
    // Runs parallel to the array of texts: entry i of one belongs to entry i of the other.
    const std::pair<QPushButton*, const char*> expected[] = {
        {t.tools->FieldButton(), "Insert field"},
        {t.tools->ConditionButton(), "Conditional insert field, text or file"},
        {t.tools->FileButton(), "Insert file"},
        {t.tools->AttachButton(), "Attach file"},
    };
    const char* texts[] = {"<%FIELD%>", "<%IF%>", "<%FILE%>", "<%ATTACH%>"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(expected[i].first->text(), QString(texts[i]));
        QCOMPARE(expected[i].first->toolTip(), QString(expected[i].second));
    }
}

void TestTagTools::enabling_emptySelectedNameDisablesFieldAndIf()
{
    Tools t;
    struct Case {
        const char* name;
        bool listExists;
        // Null and "" are different cases: with nothing selected the tags stay available, but a
        // selected entry without a name disables them.
        const char* selected;  // nullptr: nothing selected
        bool fieldTagsEnabled;
    };
    const Case cases[] = {
        {"no_selection", true, nullptr, true},
        {"named_selection", true, "City", true},
        {"empty_selected_name", true, "", false},
        {"no_field_list", false, nullptr, false},
    };
    for (const Case& c : cases) {
        const std::string selected = c.selected ? c.selected : "";
        // The pointer carries that difference into the call: it is null for no selection and
        // points to an empty string for an empty name.
        t.tools->ApplyFieldSelection(c.listExists, c.selected ? &selected : nullptr);
        // The name is passed along because the cases run in a plain loop, and a failure would not
        // show which one it was.
        QVERIFY2(t.tools->FieldButton()->isEnabled() == c.fieldTagsEnabled, c.name);
        QVERIFY2(t.tools->ConditionButton()->isEnabled() == c.fieldTagsEnabled, c.name);
        // File and attachment tags contain no field name, so these two buttons stay enabled in all
        // four cases.
        QVERIFY2(t.tools->FileButton()->isEnabled(), c.name);
        QVERIFY2(t.tools->AttachButton()->isEnabled(), c.name);
    }
}

void TestTagTools::enabling_followsTheSelectedEntryOfTheFieldList()
{
    Tools t;
    t.database->SetFieldNames({"City", "", "Name"});
    CFieldListBox* list = t.database->FieldListBox();
    list->SelectRow(1);
    // Called by hand, as the fixture connects nothing that would report a new selection to the
    // tools.
    t.tools->UpdateButtons();
    QVERIFY(!t.tools->FieldButton()->isEnabled());
    QVERIFY(!t.tools->ConditionButton()->isEnabled());
    QVERIFY(t.tools->FileButton()->isEnabled());
    QVERIFY(t.tools->AttachButton()->isEnabled());
    list->SelectRow(2);
    t.tools->UpdateButtons();
    QVERIFY(t.tools->FieldButton()->isEnabled());
    QVERIFY(t.tools->ConditionButton()->isEnabled());
}

void TestTagTools::fieldNameTable_keepsTheFirstHundredNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i)
        names.push_back("F" + std::to_string(i));
    // An empty name is not dropped: it keeps its place at index 1 and counts towards the hundred.
    names[1].clear();
    FieldNameTable::Refill(names);
    QCOMPARE(FieldNameTable::Count(), FieldNameTable::kCapacity);
    QCOMPARE(FieldNameTable::Names().front(), std::string("F0"));
    QCOMPARE(FieldNameTable::Names()[1], std::string());
    // Of F0 to F149 the table keeps F0 to F99; the later names are cut off without an error.
    QCOMPARE(FieldNameTable::Names().back(), std::string("F99"));

    CInsertFieldDialog dialog;
    QCOMPARE(dialog.FieldCombo()->count(), 100);
}

void TestTagTools::insertField_preselectsTheFirstFieldOfTheList()
{
    struct Case {
        const char* name;
        std::vector<std::string> table;
        const char* preselected;
    };
    // The combo shows the names sorted, yet starts on the first name of the unsorted table, looked
    // up as a prefix regardless of case. In the second case both "na" and "NAME" begin with "na",
    // and the first in sorted order wins. An empty first name fits any entry and so gives the top
    // one, which is the empty name.
    const Case cases[] = {
        {"first_of_list_not_of_alphabet", {"Name", "City"}, "Name"},
        {"prefix_ignoring_case", {"na", "Zip", "NAME"}, "na"},
        {"sorted_first_with_prefix", {"Na", "Name", "nb"}, "Na"},
        {"empty_first_name_selects_first_sorted", {"", "b", "a"}, ""},
    };
    for (const Case& c : cases) {
        FieldNameTable::Refill(c.table);
        CInsertFieldDialog dialog;
        QVERIFY2(dialog.FieldCombo()->currentText() == QString(c.preselected), c.name);
        QVERIFY2(dialog.TagText() == "<%FIELD_" + std::string(c.preselected) + "%>", c.name);
    }
    FieldNameTable::Refill({"city", "Zip", "Name", "b"});
    CInsertFieldDialog dialog;
    QStringList shown;
    for (int i = 0; i < dialog.FieldCombo()->count(); ++i)
        shown << dialog.FieldCombo()->itemText(i);
    // Sorting ignores case; by byte value "Name" and "Zip" would come before "b".
    QCOMPARE(shown, QStringList({"b", "city", "Name", "Zip"}));
    // With a fixed list the tag can only hold a name from the table.
    QVERIFY(!dialog.FieldCombo()->isEditable());
}

void TestTagTools::insertField_writesTheTagAtTheCaret()
{
    Tools t;
    t.database->SetFieldNames({"City", "Name"});
    QCOMPARE(t.database->FieldNames(), (std::vector<std::string>{"City", "Name"}));
    t.database->FieldListBox()->SelectRow(1);
    QCOMPARE(t.database->FieldListBox()->SelectedRow(), 1);
    t.message->SetBody("Dear ,");
    t.message->SetMessageSelection(5, 5);
    // Name is selected in the field list, yet the dialog offers the list's first field.
    RunDialog<CInsertFieldDialog>([&] { t.tools->InsertField(); }, [](CInsertFieldDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("Insert Field"));
        QCOMPARE(dialog->FieldCombo()->currentText(), QString("City"));
    });
    // The test never refills the table itself, so this shows that the names of the document's
    // field list got there.
    QCOMPARE(FieldNameTable::Names(), (std::vector<std::string>{"City", "Name"}));
    QCOMPARE(t.message->Body(), std::string("Dear <%FIELD_City%>,"));
    // The caret was at 5 and the tag is 14 bytes long, so it ends up at 19, between the tag and
    // the comma.
    QCOMPARE(t.message->MessageSelection().first, std::size_t(19));
    QVERIFY(t.doc.IsModified());
}

void TestTagTools::tags_goIntoTheSubjectWhenItHadTheFocusLast()
{
    Tools t;
    t.message->SetBody("Body");
    t.message->SubjectEdit()->setText("Hi ");
    // The fixture's widgets are never shown, so a call to setFocus() would deliver no such event.
    // It is sent directly, which is enough to make the subject line the last one focused.
    QFocusEvent subjectFocus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(t.message->SubjectEdit(), &subjectFocus);
    RunDialog<CInsertFileDialog>([&] { t.tools->InsertFile(); },
                                 [](CInsertFileDialog* d) { d->FileEdit()->setText("/tmp/a.txt"); });
    // setText() leaves the cursor at the end, so the tag follows "Hi " directly.
    QCOMPARE(t.message->SubjectEdit()->text(), QString("Hi <%FILE /tmp/a.txt %>"));
    QCOMPARE(t.message->Body(), std::string("Body"));
    QVERIFY(t.doc.IsModified());

    // Back in the body, the next tag goes there.
    QFocusEvent bodyFocus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(t.message->MessageEdit(), &bodyFocus);
    t.message->SetMessageSelection(4, 4);
    RunDialog<CInsertFileDialog>([&] { t.tools->InsertFile(); },
                                 [](CInsertFileDialog* d) { d->FileEdit()->setText("b"); });
    QCOMPARE(t.message->Body(), std::string("Body<%FILE b %>"));
}

void TestTagTools::insertField_cancelWritesNothing()
{
    Tools t;
    t.message->SetBody("Dear ,");
    RunDialog<CInsertFieldDialog>([&] { t.tools->InsertField(); }, [](CInsertFieldDialog*) {}, false);
    QCOMPARE(t.message->Body(), std::string("Dear ,"));
    // Neither SetBody() nor a cancelled dialog counts as an edit; the flag was not reset in this
    // test.
    QVERIFY(!t.doc.IsModified());
}

void TestTagTools::conditionalInsert_initialState()
{
    FieldNameTable::Refill({"Name", "Age"});
    CConditionalInsertDialog dialog;
    QCOMPARE(dialog.windowTitle(), QString("Conditional Insert "));
    // The first name of the table again, although "Age" comes first in the sorted list.
    QCOMPARE(dialog.FieldCombo()->currentText(), QString("Name"));
    QStringList conditions;
    for (int i = 0; i < dialog.ConditionCombo()->count(); ++i)
        conditions << dialog.ConditionCombo()->itemText(i);
    QCOMPARE(conditions, QStringList({"=", "!=", ">", "<", ">=", "<="}));
    QCOMPARE(dialog.ConditionCombo()->currentText(), QString("="));
    QVERIFY(dialog.ConstantEdit()->text().isEmpty());
    QVERIFY(dialog.TextRadio()->isChecked());
    QVERIFY(dialog.TextEdit()->isEnabled());
    QVERIFY(dialog.TextEdit()->text().isEmpty());
    QCOMPARE(dialog.InsertFieldCombo()->currentText(), QString("Name"));
    QVERIFY(!dialog.InsertFieldCombo()->isEnabled());
    QVERIFY(!dialog.FileEdit()->isEnabled());
    QVERIFY(!dialog.BrowseButton()->isEnabled());
    // Inputs left empty are still written, as a pair of quotes, so the tag keeps its full form.
    QCOMPARE(dialog.TagText(), std::string("<%IF Name = \"\" TEXT \"\" %>"));
}

void TestTagTools::conditionalInsert_radioButtonsEnableTheirOwnInput()
{
    FieldNameTable::Refill({"Name"});
    CConditionalInsertDialog dialog;
    struct Case {
        QRadioButton* radio;
        bool text, field, file;
    };
    // Text is the initial choice, so it comes last: the loop first sees its edit disabled and then
    // enabled again.
    const Case cases[] = {{dialog.FieldRadio(), false, true, false},
                          {dialog.FileRadio(), false, false, true},
                          {dialog.TextRadio(), true, false, false}};
    for (const Case& c : cases) {
        c.radio->click();
        QCOMPARE(dialog.TextEdit()->isEnabled(), c.text);
        QCOMPARE(dialog.InsertFieldCombo()->isEnabled(), c.field);
        QCOMPARE(dialog.FileEdit()->isEnabled(), c.file);
        QCOMPARE(dialog.BrowseButton()->isEnabled(), c.file);
    }
}

void TestTagTools::conditionalInsert_writesTheCanonicalForm_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("constant");
    QTest::addColumn<int>("kind");  // 0 text, 1 field, 2 file
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("text") << "Age" << ">=" << "30" << 0 << "senior"
                          << QByteArray("<%IF Age >= \"30\" TEXT \"senior\" %>");
    // An empty constant is allowed and compares the field with "".
    QTest::newRow("field") << "Name" << "!=" << "" << 1 << "Age" << QByteArray("<%IF Name != \"\" FIELD \"Age\" %>");
    QTest::newRow("file") << "Age" << "<" << "18" << 2 << "/tmp/young.txt"
                          << QByteArray("<%IF Age < \"18\" FILE \"/tmp/young.txt\" %>");
    // Quotes within a value are written as typed, with no escape character: a"b becomes "a"b".
    QTest::newRow("quote_written_unchanged") << "Name" << "=" << "a\"b" << 0 << "say \"hi\""
                                             << QByteArray("<%IF Name = \"a\"b\" TEXT \"say \"hi\"\" %>");
}

void TestTagTools::conditionalInsert_writesTheCanonicalForm()
{
    QFETCH(QString, field);
    QFETCH(QString, condition);
    QFETCH(QString, constant);
    QFETCH(int, kind);
    QFETCH(QString, argument);
    QFETCH(QByteArray, expected);

    FieldNameTable::Refill({"Name", "Age"});
    CConditionalInsertDialog d;
    d.FieldCombo()->setCurrentText(field);
    // On a combo with a fixed list setCurrentText() ignores an unknown text, so this makes sure
    // the choice took effect.
    QCOMPARE(d.FieldCombo()->currentText(), field);
    d.ConditionCombo()->setCurrentText(condition);
    d.ConstantEdit()->setText(constant);
    if (kind == 0) {
        // The radio button decides which of the three inputs goes into the tag, so it is clicked
        // before its input is filled.
        d.TextRadio()->click();
        d.TextEdit()->setText(argument);
    } else if (kind == 1) {
        d.FieldRadio()->click();
        d.InsertFieldCombo()->setCurrentText(argument);
    } else {
        d.FileRadio()->click();
        d.FileEdit()->setText(argument);
    }
    QCOMPARE(QByteArray::fromStdString(d.TagText()), expected);
}

void TestTagTools::conditionalInsert_okInsertsAtTheCaretAndCancelDoesNot()
{
    Tools t;
    t.message->SetBody("[]");
    t.message->SetMessageSelection(1, 1);
    RunDialog<CConditionalInsertDialog>([&] { t.tools->ConditionalInsert(); }, [](CConditionalInsertDialog* d) {
        QCOMPARE(d->windowTitle(), QString("Conditional Insert "));
        d->TextEdit()->setText("yes");
    }, false);
    QCOMPARE(t.message->Body(), std::string("[]"));

    // No field names were given to this document, so the expected tag is built from whatever name
    // the dialog offers.
    QString field;
    RunDialog<CConditionalInsertDialog>([&] { t.tools->ConditionalInsert(); }, [&](CConditionalInsertDialog* d) {
        field = d->FieldCombo()->currentText();
        d->ConstantEdit()->setText("1");
        d->TextEdit()->setText("yes");
    });
    QCOMPARE(t.message->Body(), "[<%IF " + field.toStdString() + " = \"1\" TEXT \"yes\" %>]");
    // The caret belongs between the tag and the closing bracket, one byte before the end.
    QCOMPARE(t.message->MessageSelection().first, t.message->Body().size() - 1);
}

void TestTagTools::insertFile_writesTheTagEvenForAnEmptyPath()
{
    Tools t;
    RunDialog<CInsertFileDialog>([&] { t.tools->InsertFile(); }, [](CInsertFileDialog* d) {
        QCOMPARE(d->windowTitle(), QString("Insert File"));
        QCOMPARE(d->BrowseButton()->text(), QString("Browse..."));
        d->FileEdit()->setText("/home/me/letter.txt");
    });
    // The path stands between single spaces and without quotes, unlike the one in an attachment
    // tag.
    QCOMPARE(t.message->Body(), std::string("<%FILE /home/me/letter.txt %>"));

    Tools empty;
    RunDialog<CInsertFileDialog>([&] { empty.tools->InsertFile(); }, [](CInsertFileDialog*) {});
    // The two spaces that surround the path remain next to each other when it is empty.
    QCOMPARE(empty.message->Body(), std::string("<%FILE  %>"));
}

void TestTagTools::attachFile_writesOneContiguousTag_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("expected");
    // An empty description drops the DESCRIPTION part altogether instead of writing empty quotes.
    QTest::newRow("empty_description") << "" << QByteArray("A<%ATTACH \"/tmp/a.pdf\" %>Z");
    QTest::newRow("with_description") << "The offer"
                                      << QByteArray("A<%ATTACH \"/tmp/a.pdf\" DESCRIPTION \"The offer\" %>Z");
}

void TestTagTools::attachFile_writesOneContiguousTag()
{
    QFETCH(QString, description);
    QFETCH(QByteArray, expected);
    Tools t;
    t.message->SetBody("AZ");
    t.message->SetMessageSelection(1, 1);
    RunDialog<CAttachFileDialog>([&] { t.tools->AttachFile(); }, [&](CAttachFileDialog* d) {
        QCOMPARE(d->windowTitle(), QString("Attach File"));
        QCOMPARE(d->BrowseButton()->text(), QString("Browse ..."));
        d->FileEdit()->setText("/tmp/a.pdf");
        d->DescriptionEdit()->setText(description);
    });
    QCOMPARE(QByteArray::fromStdString(t.message->Body()), expected);
    // The caret stops before the "Z". For the tag without a description the whole text has 26
    // bytes, so it is at 25.
    QCOMPARE(t.message->MessageSelection().first, std::size_t(expected.size() - 1));
}

void TestTagTools::attachFile_emptyFileNameWritesNothing()
{
    Tools t;
    t.message->SetBody("AZ");
    RunDialog<CAttachFileDialog>([&] { t.tools->AttachFile(); }, [](CAttachFileDialog* d) {
        d->DescriptionEdit()->setText(QString(100, 'd'));
        // The edit cuts the hundred characters down to its limit, even when they are set by code.
        QCOMPARE(d->DescriptionEdit()->text().size(), CAttachFileDialog::kDescriptionLimit);
    });
    // A description alone is not enough: without a file name OK inserts nothing, whereas the file
    // dialog above still writes its tag.
    QCOMPARE(t.message->Body(), std::string("AZ"));
    QVERIFY(!t.doc.IsModified());
}

QTEST_MAIN(TestTagTools)
#include "tst_tagtools.moc"
