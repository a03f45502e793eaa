/*
 * Runs CSV import, append and export on literal text and checks what becomes of a document's
 * records, fields, separator and e-mail field. A record is one string of values joined by the
 * document's separator, so a value that holds the separator forces a new one or, where records
 * already use it, a refusal. Import replaces the records and fields; append keeps the fields and
 * adds records. Both work through a view of the test's Doc and fill a report, which
 * DescribeCsvImport turns into lines for the user. A refused call changes nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorddocfixture.h"
#include "recordfiles/csvimport.h"

namespace {

// A document's record values with the start values of a new document: one empty record.
struct Doc : DocValues {
    Doc() { records.Append(CRecord{}); }
};

TEST(CsvImport, HeaderGivesFieldsAndEachRowOneRecordJoinedBySeparator)
{
    Doc doc;
    // The view refers to the values in doc and is no copy: results are read from doc, and later
    // changes to doc are seen through the same view.
    RecordData data = doc.View();
    CsvImportReport report;
    const std::string csv = "Name,Email,Notes\r\n\"Smith, John\",j@x.org, keep blanks \r\nAnn,a@x.org,\r\n";
    ASSERT_EQ(ImportCsv(csv, CsvImportOptions{}, data, &report), CsvImportStatus::Ok);
    EXPECT_EQ(doc.fields, (std::vector<std::string>{"Name", "Email", "Notes"}));
    EXPECT_EQ(Texts(doc.records), (std::vector<std::string>{"Smith, John;j@x.org; keep blanks ", "Ann;a@x.org;"}));
    EXPECT_EQ(doc.emailField, "Email");
    EXPECT_EQ(doc.separator, ";");
    EXPECT_EQ(report.recordCount, 2u);
    EXPECT_FALSE(report.separatorChanged);
    // The second argument tells an import (false) from an append (true). The separator named here
    // is that of the file, not the ";" of the records.
    EXPECT_EQ(DescribeCsvImport(report, false),
              (std::vector<std::string>{"Imported 2 records (utf-8, separator \",\").", "E-mail field: Email."}));
}

struct EmailCase {
    const char* name;
    const char* csv;
    const char* asked;
    const char* chosen;
    bool fromValues;
};

// An empty asked leaves the choice to the import. A column name that reads as e-mail wins first,
// even if its values are no addresses ("nope"); then a column whose values are mostly addresses,
// as with two of three rows in by_values but not with one of three in the case after it. "(none)"
// serves both as a request and as the result when no column fits.
const EmailCase kEmailCases[] = {
    {"named_email_any_case", "Name,EMAIL\r\nAnn,nope\r\n", "", "EMAIL", false},
    {"named_e_mail", "Name,E-Mail\r\nAnn,a@x.org\r\n", "", "E-Mail", false},
    {"named_mail", "mail,Name\r\na@x.org,Ann\r\n", "", "mail", false},
    {"name_beats_values", "Contact,Mail\r\na@x.org,b@y.org\r\n", "", "Mail", false},
    {"by_values", "Name,Contact\r\nAnn,a@x.org\r\nBob,\"Bob <b@y.org>\"\r\nCid,\r\n", "", "Contact", true},
    {"most_values_must_be_addresses", "Name,Note\r\nAnn,a@x.org\r\nBob,no\r\nCid,no\r\n", "", "(none)", false},
    {"no_address_anywhere", "Name,City\r\nAnn,Oslo\r\n", "", "(none)", false},
    {"user_choice_exact", "Name,Email,Work\r\nAnn,a@x.org,w@x.org\r\n", "Work", "Work", false},
    {"user_choice_ignoring_case", "Name,Email,Work\r\nAnn,a@x.org,w@x.org\r\n", "WORK", "Work", false},
    {"user_choice_none", "Name,Email\r\nAnn,a@x.org\r\n", "(none)", "(none)", false},
};

TEST(CsvImport, ChoosesTheEmailField)
{
    for (const EmailCase& c : kEmailCases) {
        SCOPED_TRACE(c.name);
        Doc doc;
        RecordData data = doc.View();
        CsvImportOptions options;
        options.emailField = c.asked;
        CsvImportReport report;
        ASSERT_EQ(ImportCsv(c.csv, options, data, &report), CsvImportStatus::Ok);
        // The field is named as the file spells it: "WORK" gives "Work".
        EXPECT_EQ(doc.emailField, c.chosen);
        EXPECT_EQ(report.emailFromValues, c.fromValues);
    }
}

TEST(CsvImport, AddressShapes)
{
    // Blanks around the address and a display name with angle brackets are allowed. The address
    // itself needs one @ with text before it, no blank inside, and a domain with a dot that isn't
    // at its end.
    EXPECT_TRUE(LooksLikeEmailAddress("a@x.org"));
    EXPECT_TRUE(LooksLikeEmailAddress(" first.last+tag@mail.example.com "));
    EXPECT_TRUE(LooksLikeEmailAddress("Ann Lee <ann@x.org>"));
    EXPECT_FALSE(LooksLikeEmailAddress("a@localhost"));
    EXPECT_FALSE(LooksLikeEmailAddress("@x.org"));
    EXPECT_FALSE(LooksLikeEmailAddress("a@b@x.org"));
    EXPECT_FALSE(LooksLikeEmailAddress("a b@x.org"));
    EXPECT_FALSE(LooksLikeEmailAddress("a@x."));
    EXPECT_FALSE(LooksLikeEmailAddress("Ann"));
}

// Every refusal leaves the document exactly as it was.
struct RefusalCase {
    const char* name;
    std::string csv;
    CsvImportOptions options;
    bool append;
    CsvImportStatus status;
    const char* error;
};

// This helper and the two after it change one option and leave the rest at the defaults, so that a
// table row can hold its options in one expression.
CsvImportOptions WithNewlines(CsvNewlines newlines)
{
    CsvImportOptions options;
    options.newlines = newlines;
    return options;
}

CsvImportOptions WithEmailField(const char* name)
{
    CsvImportOptions options;
    options.emailField = name;
    return options;
}

CsvImportOptions WithEncoding(CsvEncoding encoding)
{
    CsvImportOptions options;
    options.read.encoding = encoding;
    return options;
}

// Rows are counted with the header as row 1, so the second record is row 3. The encoding case asks
// for UTF-8 outright, because with the default options the same kind of bytes is read as
// Windows-1252. The last case is an append: the stored records are already joined by ";", so
// unlike an import it can't switch to another separator.
const RefusalCase kRefusals[] = {
    {"line_break_refused", "Name,Notes\r\nAnn,ok\r\nBob,\"two\nlines\"\r\n", WithNewlines(CsvNewlines::Refuse), false,
     CsvImportStatus::LineBreakRefused, "Row 3, field \"Notes\": the value holds a line break; nothing was imported."},
    {"unknown_email_field", "Name,Email\r\nAnn,a@x.org\r\n", WithEmailField("Work"), false,
     CsvImportStatus::UnknownEmailField, "No column of the file is named \"Work\"; nothing was imported."},
    {"no_rows", "", CsvImportOptions{}, false, CsvImportStatus::NoRows,
     "The file holds no rows; nothing was imported."},
    {"unclosed_quote", "Name\r\n\"Ann\r\n", CsvImportOptions{}, false, CsvImportStatus::UnclosedQuote,
     "Row 2: a quoted value is not closed before the end of the file."},
    {"not_utf8", "Name\r\nCaf\xE9\r\n", WithEncoding(CsvEncoding::Utf8), false, CsvImportStatus::BadEncoding,
     "The file is not valid UTF-8 (line 2)."},
    {"append_value_holds_used_separator", "Name,Email\r\nCid,c@x.org\r\n\"Dan; Jr\",d@x.org\r\n", CsvImportOptions{},
     true, CsvImportStatus::SeparatorCollision,
     "Row 3, field \"Name\": the value holds the field separator \";\", which the document's records already use; "
     "nothing was imported."},
};

TEST(CsvImport, RefusalsChangeNothing)
{
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        Doc doc;
        // A document with text and names of its own, so that any change by a refused call would
        // show.
        doc.records.Assign({CRecord{"Ann;a@x.org", 1, 0}});
        doc.fields = {"Name", "Email"};
        doc.emailField = "Email";
        RecordData data = doc.View();
        std::string error;
        const CsvImportStatus status =
            c.append ? AppendCsv(c.csv, c.options, data, nullptr, &error) : ImportCsv(c.csv, c.options, data, nullptr, &error);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Texts(doc.records), std::vector<std::string>{"Ann;a@x.org"});
        EXPECT_EQ(doc.fields, (std::vector<std::string>{"Name", "Email"}));
        EXPECT_EQ(doc.separator, ";");
        EXPECT_EQ(doc.emailField, "Email");
    }
}

TEST(CsvImport, LineBreaksBecomeOneBlankAndAreReported)
{
    Doc doc;
    RecordData data = doc.View();
    CsvImportReport report;
    // The break in Ann's row is a CR LF pair and gives one blank; Cid's value has a lone CR and a
    // lone LF and gives one for each.
    const std::string csv = "Name,Notes\r\nAnn,\"a\r\nb\"\r\nBob,plain\r\nCid,\"c\rd\ne\"\r\n";
    ASSERT_EQ(ImportCsv(csv, CsvImportOptions{}, data, &report), CsvImportStatus::Ok);
    EXPECT_EQ(Texts(doc.records), (std::vector<std::string>{"Ann;a b", "Bob;plain", "Cid;c d e"}));
    EXPECT_EQ(report.lineBreakValues, 2u);
    EXPECT_EQ(report.lineBreakRows, (std::vector<std::size_t>{2, 4}));
    EXPECT_EQ(DescribeCsvImport(report, false).back(), "2 values had line breaks, each now a blank: rows 2, 4.");
}

TEST(CsvImport, ValueHoldingTheSeparatorSwitchesToOneNoValueHolds)
{
    Doc doc;
    RecordData data = doc.View();
    CsvImportReport report;
    // One value holds ";" and the other "|", so both are passed over and the separator becomes
    // TAB.
    const std::string csv = "Name,Note\r\nAnn,\"x;y\"\r\nBob,\"p|q\"\r\n";
    ASSERT_EQ(ImportCsv(csv, CsvImportOptions{}, data, &report), CsvImportStatus::Ok);
    EXPECT_EQ(doc.separator, "\t");
    EXPECT_EQ(Texts(doc.records), (std::vector<std::string>{"Ann\tx;y", "Bob\tp|q"}));
    EXPECT_TRUE(report.separatorChanged);
    EXPECT_EQ(DescribeCsvImport(report, false).back(), "The field separator is now TAB: values held \";\".");
}

TEST(CsvImport, RaggedAndEmptyRowsAreReportedNeverDropped)
{
    Doc doc;
    RecordData data = doc.View();
    CsvImportReport report;
    // Row 3 is short, row 4 has nothing but empty values, and row 5 is one value too long.
    const std::string csv = "A,B,C\r\n1,2,3\r\n4\r\n,,\r\n5,6,7,8\r\n";
    ASSERT_EQ(ImportCsv(csv, CsvImportOptions{}, data, &report), CsvImportStatus::Ok);
    // Uneven rows are neither filled up nor cut: "4" stays "4" and doesn't become "4;;". The empty
    // row gives no record but is reported.
    EXPECT_EQ(Texts(doc.records), (std::vector<std::string>{"1;2;3", "4", "5;6;7;8"}));
    EXPECT_EQ(report.raggedRows, (std::vector<std::size_t>{3, 5}));
    EXPECT_EQ(report.emptyRows, std::vector<std::size_t>{4});
    const std::vector<std::string> lines = DescribeCsvImport(report, false);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "2 rows have more or fewer than 3 fields, kept as they are: rows 3, 5.");
    EXPECT_EQ(lines[3], "1 empty row skipped: row 4.");
}

TEST(CsvImport, Windows1252TextArrivesWhole)
{
    Doc doc;
    RecordData data = doc.View();
    CsvImportReport report;
    // The euro sign lives in 0x80-0x9F, which ISO-8859-1 leaves to control characters.
    ASSERT_EQ(ImportCsv("Name,Price\r\nCaf\xE9,5 \x80\r\n", CsvImportOptions{}, data, &report), CsvImportStatus::Ok);
    // E9 before a comma isn't valid UTF-8, so the default options fall back to Windows-1252. There
    // E9 is é, C3 A9 in UTF-8, and 80 is the euro sign, E2 82 AC.
    EXPECT_EQ(report.encoding, CsvEncoding::Windows1252);
    EXPECT_EQ(Texts(doc.records), std::vector<std::string>{"Caf\xC3\xA9;5 \xE2\x82\xAC"});
}

TEST(CsvImport, HeaderOnlyFileGivesTheFieldsAndOneEmptyRecord)
{
    Doc doc;
    doc.records.Assign({CRecord{"old", 1, 0}});
    RecordData data = doc.View();
    // The ";" between the columns is found without being asked for.
    ASSERT_EQ(ImportCsv("Name;Email\r\n", CsvImportOptions{}, data), CsvImportStatus::Ok);
    EXPECT_EQ(doc.fields, (std::vector<std::string>{"Name", "Email"}));
    // The old record is gone, and the document has one empty record, as a new one does, rather
    // than none.
    EXPECT_EQ(Texts(doc.records), std::vector<std::string>{""});
}

TEST(CsvImport, WithoutHeaderTheFirstRowIsARecordAndColumnsAreNumbered)
{
    Doc doc;
    RecordData data = doc.View();
    CsvImportOptions options;
    // Nothing in "Column 2" suggests e-mail, so that field is chosen by its values.
    options.hasHeader = false;
    ASSERT_EQ(ImportCsv("Ann,a@x.org\r\nBob,b@x.org\r\n", options, data), CsvImportStatus::Ok);
    EXPECT_EQ(doc.fields, (std::vector<std::string>{"Column 1", "Column 2"}));
    EXPECT_EQ(Texts(doc.records), (std::vector<std::string>{"Ann;a@x.org", "Bob;b@x.org"}));
    EXPECT_EQ(doc.emailField, "Column 2");
}

TEST(CsvAppend, TakesColumnsByNameAndKeepsEverythingElse)
{
    Doc doc;
    doc.records.Assign({CRecord{"Ann;a@x.org", 1, 0}});
    doc.fields = {"Name", "Email"};
    doc.emailField = "Email";
    RecordData data = doc.View();
    CsvImportReport report;
    // Names are matched without regard to case and the values put in the document's order: "name"
    // comes last in the file but first in the record. City has no field to go to and is left out.
    ASSERT_EQ(AppendCsv("email,City,name\r\nb@x.org,Oslo,Bob\r\n", CsvImportOptions{}, data, &report),
              CsvImportStatus::Ok);
    EXPECT_EQ(Texts(doc.records), (std::vector<std::string>{"Ann;a@x.org", "Bob;b@x.org"}));
    EXPECT_EQ(doc.fields, (std::vector<std::string>{"Name", "Email"}));
    EXPECT_EQ(doc.emailField, "Email");
    EXPECT_EQ(DescribeCsvImport(report, true),
              (std::vector<std::string>{"Appended 1 record (utf-8, separator \",\").",
                                        "Columns taken by name into the document's fields; left out: \"City\"."}));

    // A field the file lacks stays empty in the new records.
    doc.fields = {"Name", "Phone", "Email"};
    ASSERT_EQ(AppendCsv("Email,Name\r\nc@x.org,Cid\r\n", CsvImportOptions{}, data, &report), CsvImportStatus::Ok);
    // The missing Phone keeps its place as an empty value, so the address still falls on the third
    // field.
    EXPECT_EQ(Texts(doc.records).back(), "Cid;;c@x.org");
    EXPECT_EQ(DescribeCsvImport(report, true).back(),
              "Columns taken by name into the document's fields; left empty: \"Phone\".");
}

TEST(CsvAppend, OtherColumnsAreTakenByPositionAndTheNewDocumentsEmptyRecordGoes)
{
    Doc doc;  // one empty record, one unnamed field
    RecordData data = doc.View();
    // The single unnamed field matches no column name, so the values go in by position, the second
    // one included although the document has one field.
    ASSERT_EQ(AppendCsv("Who,Where\r\nBob,b@x.org\r\n", CsvImportOptions{}, data), CsvImportStatus::Ok);
    // The empty record of the new document is gone, so the result has no blank record in front.
    EXPECT_EQ(Texts(doc.records), std::vector<std::string>{"Bob;b@x.org"});
    EXPECT_EQ(doc.fields, std::vector<std::string>{""});

    // Now the fields have names, but neither matches Who or Where, so position decides again. A
    // record with text stays in front of the new one.
    doc.records.Assign({CRecord{"Ann;a@x.org", 1, 0}});
    doc.fields = {"Name", "Email"};
    ASSERT_EQ(AppendCsv("Who,Where\r\nCid,c@x.org\r\n", CsvImportOptions{}, data), CsvImportStatus::Ok);
    EXPECT_EQ(Texts(doc.records), (std::vector<std::string>{"Ann;a@x.org", "Cid;c@x.org"}));
}

TEST(CsvAppend, MayChooseASeparatorWhileNoRecordHasText)
{
    Doc doc;
    RecordData data = doc.View();
    // The one record is empty, so nothing is joined by ";" yet and the separator may still change
    // to "|".
    ASSERT_EQ(AppendCsv("Name\r\n\"a;b\"\r\n", CsvImportOptions{}, data), CsvImportStatus::Ok);
    EXPECT_EQ(doc.separator, "|");
    EXPECT_EQ(Texts(doc.records), std::vector<std::string>{"a;b"});
}

TEST(CsvExport, WritesAHeaderAndQuotedRowsThatImportBack)
{
    Doc doc;
    doc.fields = {"Name", "Email", "Notes"};
    // The second record is empty and gets no row. The third lacks its last value and ends in an
    // empty one. The fourth has four parts for three fields, and the last field takes the rest,
    // "a;b".
    doc.records.Assign({CRecord{"Smith, John;j@x.org;say \"hi\"", 1, 0}, CRecord{"", 1, 0},
                        CRecord{"Jos\xC3\xA9;e@x.org", 0, 1}, CRecord{"Cid;c@x.org;a;b", 1, 0}});
    std::string out;
    ASSERT_TRUE(ExportCsv(doc.records, doc.fields, doc.separator, ',', out));
    // The text starts with the UTF-8 byte order mark. The file's separator is the comma, so
    // "Smith, John" is quoted while "a;b" is not, and a quote inside a value is doubled.
    EXPECT_EQ(out, "\xEF\xBB\xBFName,Email,Notes\r\n"
                   "\"Smith, John\",j@x.org,\"say \"\"hi\"\"\"\r\n"
                   "Jos\xC3\xA9,e@x.org,\r\n"
                   "Cid,c@x.org,a;b\r\n");

    Doc back;
    RecordData data = back.View();
    ASSERT_EQ(ImportCsv(out, CsvImportOptions{}, data), CsvImportStatus::Ok);
    // Also shows that the import drops the byte order mark, which would otherwise be part of the
    // first field's name.
    EXPECT_EQ(back.fields, doc.fields);
    EXPECT_EQ(back.emailField, "Email");
    // The last value held the separator, so the import switched to one no value holds.
    EXPECT_EQ(Texts(back.records),
              (std::vector<std::string>{"Smith, John|j@x.org|say \"hi\"", "Jos\xC3\xA9|e@x.org|", "Cid|c@x.org|a;b"}));
    // With an empty separator the records can't be split into fields, so the export fails.
    EXPECT_FALSE(ExportCsv(doc.records, doc.fields, "", ',', out));
}

}  // namespace
