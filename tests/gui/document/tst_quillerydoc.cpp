/*
 * Checks the document object without windows: its start values, loading and saving, its value
 * setters, and the record and field models it hands out. A test usually brings a document into a
 * known state, then attaches a set of signal counters, makes its changes and compares both the
 * stored values and the number of signals. The counters see only what happens after they are
 * built, so setup has to come before them. File tests work in temporary folders and go through the
 * core's own load and save functions, so what the document reads or writes is compared with
 * something other than itself.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "document/documentdata.h"
#include "document/documentfile.h"
#include "document/fieldlistmodel.h"
#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"

using Names = std::vector<std::string>;

namespace {

// Every signal of the document and of its two item models, counted, so a test can say which
// of them one change emitted and how often.
struct Spies {
    // Counting starts here, with every count at zero. The record spies connect to the model object
    // the document has at this moment and use the signals of the base class QAbstractItemModel, so
    // they report what any attached view would be told.
    explicit Spies(CQuilleryDoc& doc)
        : subject(&doc, &CQuilleryDoc::subjectChanged)
        , body(&doc, &CQuilleryDoc::bodyChanged)
        , separator(&doc, &CQuilleryDoc::separatorChanged)
        , email(&doc, &CQuilleryDoc::emailFieldNameChanged)
        , fields(&doc, &CQuilleryDoc::fieldNamesChanged)
        , modified(&doc, &CQuilleryDoc::modifiedChanged)
        , recordData(doc.RecordModel(), &QAbstractItemModel::dataChanged)
        , recordsReset(doc.RecordModel(), &QAbstractItemModel::modelReset)
        , recordsInserted(doc.RecordModel(), &QAbstractItemModel::rowsInserted)
        , recordsRemoved(doc.RecordModel(), &QAbstractItemModel::rowsRemoved)
    {
    }

    // Subject, body, separator, e-mail, fields, modified, record data, resets, inserts, removals.
    std::vector<int> Counts() const
    {
        // The position in this list is the meaning of each expected vector in the tests, so a new
        // counter changes all of them. For example {0, 0, 0, 0, 2, ...} means two field list
        // signals and nothing else before it. Entries taken out of a spy no longer count.
        return {int(subject.count()),        int(body.count()),          int(separator.count()),
                int(email.count()),          int(fields.count()),        int(modified.count()),
                int(recordData.count()),     int(recordsReset.count()),  int(recordsInserted.count()),
                int(recordsRemoved.count())};
    }

    QSignalSpy subject, body, separator, email, fields, modified;
    QSignalSpy recordData, recordsReset, recordsInserted, recordsRemoved;
};

// The core's file functions take the path as a byte string, so the Qt path is converted with the
// encoding the platform uses for file names.
std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A document file with every value set, written by the core alone.
QString WriteSample(const QTemporaryDir& dir)
{
    CDocumentData data;
    data.subject = "Hello <%FIELD_Name%>";
    data.body = "Dear <%FIELD_Name%>,\r\nbye\r\n";
    data.separator = ",";
    // The empty entry in the middle is deliberate: after loading, FieldNames() still has three
    // entries, while m_fieldNames holds only "Name" and "Mail".
    data.fieldNames = {"Name", "", "Mail"};
    data.emailFieldName = "Mail";
    // The two numbers are the active and the sent mark. The second record is inactive and the
    // third already sent, so a load that lost or swapped the marks would be noticed.
    data.records.Assign({CRecord{"Ann,ann@x", 1, 0}, CRecord{"Bob,bob@x", 0, 0}, CRecord{"Cy,cy@x", 1, 1}});
    const QString path = dir.filePath(QStringLiteral("sample.qlr"));
    // An empty path reports the failed write; callers check for it before they load.
    if (!SaveDocumentFile(NativePath(path), data))
        return {};
    return path;
}

// Reduces a record list to its texts, in list order, so a whole list can be compared in one step;
// the marks are left out and need their own checks.
std::vector<std::string> Texts(const CRecordList& list)
{
    std::vector<std::string> texts;
    for (const CRecord& record : list.Records())
        texts.push_back(record.text);
    return texts;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Every test builds its own document, so none depends on the order in which
// they run.
class TestQuilleryDoc : public QObject {
    Q_OBJECT
private slots:
    void newDocument_holdsTheStartValues();
    void load_fillsEveryValueOnceAndLeavesTheDocumentUnmodified();
    void load_emailFieldWithoutItsFieldReadsNone();
    void load_refusedFileLeavesTheDocumentAlone();
    void valueSetters_emitOnlyForARealChange_data();
    void valueSetters_emitOnlyForARealChange();
    void recordEdits_nameTheRecordAndTheMarkThatChanged();
    void fieldEdits_keepNamesAndEmailFieldInStep();
    void chooseEmailField_ignoresLetterCaseAndKeepsTheChoiceWithoutAMatch();
    void commitRequests_reachTheViewsOnce();
    void save_writesTheEditedValuesAndClearsTheModifiedFlag();
    void save_failureKeepsPathAndModifiedFlag();
};

void TestQuilleryDoc::newDocument_holdsTheStartValues()
{
    CQuilleryDoc doc;
    QCOMPARE(doc.Subject(), std::string());
    QCOMPARE(doc.Body(), std::string());
    // The separator comes from the settings once a window shows the document.
    QCOMPARE(doc.Separator(), std::string());
    QCOMPARE(doc.EmailFieldName(), std::string("(none)"));
    // A new document shows one empty field entry and one empty record, so both models have a row
    // from the start. The list without empty entries, m_fieldNames, is truly empty.
    QCOMPARE(doc.FieldNames(), (Names{""}));
    QCOMPARE(doc.m_fieldNames, Names{});
    QCOMPARE(Texts(doc.Records()), (Names{""}));
    QCOMPARE(doc.RecordModel()->rowCount(), 1);
    QCOMPARE(doc.FieldModel()->rowCount(), 1);
    QCOMPARE(doc.m_bSending.load(), 0);
    QCOMPARE(doc.m_bIdle.load(), 1);
    QVERIFY(!doc.IsModified());
    QVERIFY(doc.Window() == nullptr);
}

void TestQuilleryDoc::load_fillsEveryValueOnceAndLeavesTheDocumentUnmodified()
{
    QTemporaryDir dir;
    const QString path = WriteSample(dir);
    QVERIFY(!path.isEmpty());
    CQuilleryDoc doc;
    // Sets the flag before the spies are attached, so that loading has something to clear. The
    // single modifiedChanged expected below is that step from modified to unmodified.
    doc.SetModifiedFlag();
    Spies spies(doc);

    QString error;
    QVERIFY(doc.LoadFile(path, &error));
    QCOMPARE(doc.Subject(), std::string("Hello <%FIELD_Name%>"));
    QCOMPARE(doc.Body(), std::string("Dear <%FIELD_Name%>,\r\nbye\r\n"));
    QCOMPARE(doc.Separator(), std::string(","));
    QCOMPARE(doc.FieldNames(), (Names{"Name", "", "Mail"}));
    QCOMPARE(doc.m_fieldNames, (Names{"Name", "Mail"}));
    QCOMPARE(doc.EmailFieldName(), std::string("Mail"));
    QCOMPARE(Texts(doc.Records()), (Names{"Ann,ann@x", "Bob,bob@x", "Cy,cy@x"}));
    QCOMPARE(doc.Records().GetRecord(1).active, 0);
    QCOMPARE(doc.Records().GetRecord(2).sent, 1);
    // Loading leaves the send cursor in front of the first record, so none is current yet.
    QCOMPARE(doc.Records().Cursor(), CRecordList::kBeforeFirst);
    QCOMPARE(doc.PathName(), path);
    QCOMPARE(doc.Title(), QStringLiteral("sample.qlr"));
    QVERIFY(!doc.IsModified());
    // One signal per value, one reset of the records, one change of the modified flag.
    QCOMPARE(spies.Counts(), (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 1, 0, 0}));
}

void TestQuilleryDoc::load_emailFieldWithoutItsFieldReadsNone()
{
    QTemporaryDir dir;
    CDocumentData data;
    data.fieldNames = {"Name", "Mail"};
    // Only the exact name picks its field when a file is read.
    data.emailFieldName = "mail";
    const QString path = dir.filePath(QStringLiteral("case.qlr"));
    QVERIFY(SaveDocumentFile(NativePath(path), data));

    // The file holds "mail" but the field is called "Mail", so the load finds no field for it and
    // falls back to "(none)". ChooseEmailField, by contrast, ignores case.
    CQuilleryDoc doc;
    QVERIFY(doc.LoadFile(path));
    QCOMPARE(doc.EmailFieldName(), std::string("(none)"));
}

void TestQuilleryDoc::load_refusedFileLeavesTheDocumentAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.qlr"));
    {
        // The inner block destroys the QFile, which closes it and writes out its buffer, before
        // the document tries to read the same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("just some text\n");
    }
    CQuilleryDoc doc;
    // Given before the spies are attached, so the counts below stay zero unless the refused loads
    // themselves emit something.
    doc.SetSubject("kept");
    Spies spies(doc);
    QString error;
    QVERIFY(!doc.LoadFile(path, &error));
    QCOMPARE(error, QStringLiteral("Unexpected file format."));
    QVERIFY(!doc.LoadFile(dir.filePath(QStringLiteral("missing.qlr")), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(doc.Subject(), std::string("kept"));
    QCOMPARE(doc.PathName(), QString());
    // The parentheses matter: this is ten zeros, one for each counter, while braces would make a
    // list of the two numbers 10 and 0.
    QCOMPARE(spies.Counts(), (std::vector<int>(10, 0)));
}

void TestQuilleryDoc::valueSetters_emitOnlyForARealChange_data()
{
    // The number picks the setter in the switch of the test itself; the vector is in the order of
    // Spies::Counts().
    QTest::addColumn<int>("which");
    QTest::addColumn<std::vector<int>>("counts");
    QTest::newRow("subject") << 0 << std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("body") << 1 << std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("separator") << 2 << std::vector<int>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("email_field") << 3 << std::vector<int>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    // A list given again is a new list all the same: each one is reported.
    QTest::newRow("field_names") << 4 << std::vector<int>{0, 0, 0, 0, 2, 0, 0, 0, 0, 0};
}

void TestQuilleryDoc::valueSetters_emitOnlyForARealChange()
{
    QFETCH(int, which);
    QFETCH(std::vector<int>, counts);
    CQuilleryDoc doc;
    // The e-mail row needs a field called "Mail" to exist, since a name without a field is
    // refused. Done before the spies so that this call is not counted.
    doc.SetFieldNames({"Name", "Mail"});
    Spies spies(doc);
    // Each value set twice: the second time changes nothing and says nothing; neither marks
    // the document modified.
    for (int i = 0; i < 2; ++i) {
        switch (which) {
        case 0: doc.SetSubject("Hi"); break;
        case 1: doc.SetBody("Text\r\n"); break;
        case 2: doc.SetSeparator("|"); break;
        case 3: doc.SetEmailFieldName("Mail"); break;
        // The e-mail field is still "(none)" in this row, so a new list of names gives it no
        // reason to change and its count stays 0.
        case 4: doc.SetFieldNames({"Name", "Mail", "City"}); break;
        }
    }
    QCOMPARE(spies.Counts(), counts);
    QVERIFY(!doc.IsModified());
}

void TestQuilleryDoc::recordEdits_nameTheRecordAndTheMarkThatChanged()
{
    CQuilleryDoc doc;
    CRecordListModel* records = doc.RecordModel();
    records->SetRecords({CRecord{"a", 1, 0}, CRecord{"b", 1, 0}, CRecord{"c", 1, 0}});
    Spies spies(doc);
    QList<QVariant> changed;
    // Expects exactly one dataChanged since the last call and removes it from the spy. Every step
    // that changes a record must therefore be followed by this call, or the next step would find
    // two. It also explains why the record data count is back at 0 at the end.
    auto takeOne = [&] {
        QCOMPARE(spies.recordData.count(), 1);
        changed = spies.recordData.takeFirst();
    };

    QVERIFY(records->setData(records->index(1), QStringLiteral("B")));
    takeOne();
    QCOMPARE(changed.at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(1).toModelIndex().row(), 1);
    QCOMPARE(doc.Records().GetRecord(1).text, std::string("B"));

    records->ToggleActive(2);
    takeOne();
    QCOMPARE(changed.at(0).toModelIndex().row(), 2);
    // The third argument of dataChanged lists the roles that changed; naming only the active mark
    // lets a view tell it from a change of the text.
    QCOMPARE(changed.at(2).value<QList<int>>(), QList<int>{CRecordListModel::ActiveRole});
    QCOMPARE(doc.Records().GetRecord(2).active, 0);

    // The send cursor marks the record it stands on, and only that one.
    QVERIFY(records->GetNextActiveRecord(false).has_value());
    // Marks the record under the cursor, so the cursor must have been moved onto one first. The
    // call before went from the start to the first active record, which is row 0.
    records->MarkCurrentRecord(RecordMark::Sent, 1);
    takeOne();
    QCOMPARE(changed.at(0).toModelIndex().row(), 0);
    QCOMPARE(doc.Records().GetRecord(0).sent, 1);

    // The previewed record is part of the document: pressing and clearing repaint its row.
    records->SetPreviewedIndex(1);
    takeOne();
    QCOMPARE(changed.at(0).toModelIndex().row(), 1);
    QCOMPARE(records->data(records->index(1), CRecordListModel::PreviewedRole).toBool(), true);
    records->SetPreviewedIndex(-1);
    takeOne();

    // Row 3 is the row count, so the new empty record goes to the end: a, B, c becomes a, B, c,
    // "". Removing row 0 then leaves B, c, "".
    QVERIFY(records->insertRows(3, 1));
    QVERIFY(records->removeRows(0, 1));
    QCOMPARE(spies.recordsInserted.count(), 1);
    QCOMPARE(spies.recordsRemoved.count(), 1);
    QCOMPARE(Texts(doc.Records()), (Names{"B", "c", ""}));
    // Record edits leave the other values and the modified flag alone: the views mark it.
    QCOMPARE(spies.Counts(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
}

void TestQuilleryDoc::fieldEdits_keepNamesAndEmailFieldInStep()
{
    CQuilleryDoc doc;
    doc.SetFieldNames({"Name", "", "Mail"});
    doc.SetEmailFieldName("Mail");
    QCOMPARE(doc.EmailFieldName(), std::string("Mail"));
    Spies spies(doc);
    CFieldListModel* fields = doc.FieldModel();

    // Renaming another entry keeps the e-mail field.
    QVERIFY(fields->setData(fields->index(1), QStringLiteral("City")));
    // Filling in the empty entry brings it into m_fieldNames at its place in the list, between
    // "Name" and "Mail", not at the end.
    QCOMPARE(doc.m_fieldNames, (Names{"Name", "City", "Mail"}));
    QCOMPARE(doc.EmailFieldName(), std::string("Mail"));
    QCOMPARE(spies.fields.count(), 1);
    QCOMPARE(spies.email.count(), 0);

    // Renaming the e-mail field's entry lets it go, in one change of each.
    QVERIFY(fields->setData(fields->index(2), QStringLiteral("Address")));
    // The e-mail field is held by name, so it does not follow the entry to "Address"; with no
    // "Mail" left it returns to "(none)".
    QCOMPARE(doc.m_fieldNames, (Names{"Name", "City", "Address"}));
    QCOMPARE(doc.EmailFieldName(), std::string("(none)"));
    QCOMPARE(spies.fields.count(), 2);
    QCOMPARE(spies.email.count(), 1);

    // An inserted name is one change; a pressed preview mark is none.
    fields->InsertName(0, "First");
    QCOMPARE(spies.fields.count(), 3);
    QCOMPARE(doc.FieldNames(), (Names{"First", "Name", "City", "Address"}));
    fields->SetPreviewedIndex(2);
    fields->SetPreviewedIndex(-1);
    QCOMPARE(spies.fields.count(), 3);

    // A name no field has is refused.
    doc.SetEmailFieldName("Nowhere");
    QCOMPARE(doc.EmailFieldName(), std::string("(none)"));
    // An empty list is never left: one empty entry remains.
    doc.SetFieldNames({});
    QCOMPARE(doc.FieldNames(), (Names{""}));
    QCOMPARE(doc.m_fieldNames, Names{});
}

// The looser of the two ways to set the e-mail field. A match takes the spelling of the field
// list, so "MAIL" stores "Mail", and "(NONE)" clears the choice in the same manner. "Phone"
// matches nothing and leaves "Mail" standing.
void TestQuilleryDoc::chooseEmailField_ignoresLetterCaseAndKeepsTheChoiceWithoutAMatch()
{
    CQuilleryDoc doc;
    doc.SetFieldNames({"Name", "Mail"});
    doc.ChooseEmailField("MAIL");
    QCOMPARE(doc.EmailFieldName(), std::string("Mail"));
    doc.ChooseEmailField("Phone");
    QCOMPARE(doc.EmailFieldName(), std::string("Mail"));
    doc.ChooseEmailField("(NONE)");
    QCOMPARE(doc.EmailFieldName(), std::string("(none)"));
}

// The document only passes the request on as a signal, one for records and one for fields, and
// neither request sets off the other.
void TestQuilleryDoc::commitRequests_reachTheViewsOnce()
{
    CQuilleryDoc doc;
    QSignalSpy records(&doc, &CQuilleryDoc::recordEditCommitRequested);
    QSignalSpy fields(&doc, &CQuilleryDoc::fieldEditCommitRequested);
    doc.CommitRecordEdit();
    QCOMPARE(records.count(), 1);
    QCOMPARE(fields.count(), 0);
    doc.CommitFieldEdit();
    QCOMPARE(records.count(), 1);
    QCOMPARE(fields.count(), 1);
}

void TestQuilleryDoc::save_writesTheEditedValuesAndClearsTheModifiedFlag()
{
    QTemporaryDir dir;
    const QString source = WriteSample(dir);
    QVERIFY(!source.isEmpty());
    CQuilleryDoc doc;
    QVERIFY(doc.LoadFile(source));

    // Edits as the panes make them: each value through the document, then the flag.
    doc.SetSubject("Autumn");
    doc.SetBody("Line\r\n");
    doc.SetSeparator(";");
    // Changing the separator above does not rewrite record texts: only this record gets the
    // semicolon, and the other two are saved with their commas.
    QVERIFY(doc.RecordModel()->setData(doc.RecordModel()->index(0), QStringLiteral("Ann;ann@y")));
    // Flips the sent mark of "Bob" from 0 to 1. His active mark was 0 in the sample and has to
    // come back from the saved file as 0.
    doc.RecordModel()->ToggleSent(1);
    QVERIFY(doc.FieldModel()->setData(doc.FieldModel()->index(1), QStringLiteral("City")));
    doc.SetModifiedFlag();
    // Attached after the flag was set, so the one signal expected is the flag being cleared by the
    // save.
    QSignalSpy modified(&doc, &CQuilleryDoc::modifiedChanged);

    const QString target = dir.filePath(QStringLiteral("saved.qlr"));
    QString error;
    QVERIFY2(doc.SaveFile(target, &error), qPrintable(error));
    QVERIFY(!doc.IsModified());
    QCOMPARE(modified.count(), 1);
    QCOMPARE(doc.PathName(), target);
    QCOMPARE(doc.Title(), QStringLiteral("saved.qlr"));

    // Reads the file back with the core's loader into fresh data, so the checks below see what is
    // on disk and not what the document still holds in memory.
    CDocumentData saved;
    QVERIFY(LoadDocumentFile(NativePath(target), saved));
    // Takes over the records the loader has read; it comes before the list is looked at below.
    saved.records.TakeLoadedRecords();
    QCOMPARE(saved.subject, std::string("Autumn"));
    QCOMPARE(saved.body, std::string("Line\r\n"));
    QCOMPARE(saved.separator, std::string(";"));
    QCOMPARE(saved.fieldNames, (Names{"Name", "City", "Mail"}));
    QCOMPARE(saved.emailFieldName, std::string("Mail"));
    QCOMPARE(Texts(saved.records), (Names{"Ann;ann@y", "Bob,bob@x", "Cy,cy@x"}));
    QCOMPARE(saved.records.GetRecord(1).sent, 1);
    QCOMPARE(saved.records.GetRecord(1).active, 0);
}

void TestQuilleryDoc::save_failureKeepsPathAndModifiedFlag()
{
    QTemporaryDir dir;
    CQuilleryDoc doc;
    // A document without a file has a title but no path. The failed save must change neither,
    // though a successful one would take both from the target.
    doc.SetTitle(QStringLiteral("Message1"));
    doc.SetModifiedFlag();
    QString error;
    // The folders in this path do not exist in the fresh temporary folder, so the file cannot be
    // created there.
    QVERIFY(!doc.SaveFile(dir.filePath(QStringLiteral("missing/folder/x.qlr")), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(doc.IsModified());
    QCOMPARE(doc.PathName(), QString());
    QCOMPARE(doc.Title(), QStringLiteral("Message1"));
}

// Runs the tests with a QCoreApplication and no GUI, which suffices because no widget is created.
// The moc file is included after it because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestQuilleryDoc)
#include "tst_quillerydoc.moc"
