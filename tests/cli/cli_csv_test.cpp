/*
 * Drives the import and export commands with CSV, TAB-separated and record files, and checks the
 * exit code, the report on stderr and the document or file that results. A test puts an input file
 * in place, runs the program on it and loads the document back: Texts gives the records, Read the
 * field names, separator and address field, and PreviewTo the address a mail would go to. Input
 * comes from literals, from Python's csv module and from LibreOffice Calc, either as saved
 * fixtures or converted on the spot. Wrong options and refused imports are covered as well; they
 * must not create or change the document.
 */
#include <string>
#include <vector>

#include <unistd.h>

#include "clifixture.h"
#include "clirunner.h"
#include "document/documentfile.h"
#include "serverprocess.h"

namespace {

class CliCsvTest : public CliTest {
protected:
    // Returns the record texts in document order, with the values of a record still joined by the
    // document's separator, so the expected strings also show empty trailing fields.
    std::vector<std::string> Texts(const std::string& document)
    {
        std::vector<std::string> texts;
        for (const CRecord& record : ReadRecords(document))
            texts.push_back(record.text);
        return texts;
    }

    // The stored values of a document other than its records.
    struct Values {
        std::vector<std::string> fields;
        std::string separator;
        std::string emailField;
    };
    Values Read(const std::string& document)
    {
        CDocumentData data;
        // EXPECT rather than ASSERT, because an ASSERT can only return from a void function. After
        // a failed load the test is marked failed and carries on with whatever data holds.
        EXPECT_TRUE(LoadDocumentFile(File(document), data));
        return Values{data.fieldNames, data.separator, data.emailFieldName};
    }

    // Shows where a mail for this record (counted from 1) would go, by running preview and cutting
    // the value out of its To header. This proves that the imported address field is really used,
    // not just stored. Returns an empty string if there is no To line.
    std::string PreviewTo(const std::string& document, int record)
    {
        WriteTransport("127.0.0.1:1", "me@example.org");
        const CliResult preview = RunCli({"preview", document, "--record", std::to_string(record)}, Folder());
        EXPECT_EQ(preview.exitCode, 0) << preview.err;
        const std::size_t to = preview.out.find("\r\nTo: ");
        if (to == std::string::npos)
            return "";
        // The 6 is the length of the search text: line end (2), "To:" (3) and a blank (1). The
        // value runs from there to the next line end.
        return preview.out.substr(to + 6, preview.out.find("\r\n", to + 6) - to - 6);
    }

    // The sheet of make_spreadsheet.py imported into doc.qlr.
    void ExpectLibreOfficeImport(const CliResult& imported)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on after the call.
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_NE(imported.err.find("1 value had line breaks, each now a blank: row 2.\n"), std::string::npos);
        // The sheet has four columns and Remark is empty throughout, hence the semicolon at the
        // end of every record. In the last record Notes is empty too, which gives two.
        EXPECT_EQ(Texts("doc.qlr"), (std::vector<std::string>{"Smith, John;john@example.org;Line one line two;",
                                                             "J\xC3\xBCrgen M\xC3\xBCller;jm@example.org;5 \xE2\x82\xAC \xE2\x80\x93 \xE2\x80\x9Equoted\xE2\x80\x9C;",
                                                             "Ann \"Nan\" Lee;ann@example.org;;"}));
        const Values values = Read("doc.qlr");
        EXPECT_EQ(values.fields, (std::vector<std::string>{"Name", "Email", "Notes", "Remark"}));
        EXPECT_EQ(values.emailField, "Email");
    }
};

TEST_F(CliCsvTest, SpreadsheetCsvImportsOneRecordPerRowAndNeverTheHeader)
{
    // The quoted line break keeps "first" and "second" in one value, so the file has four text
    // lines after the header's start but only two records. Rows are counted with the header as row
    // 1, which makes Smith row 2 in the report.
    WriteFileBytes(File("people.csv"), "Name,Email,Notes\r\n\"Smith, John\",john@example.org,\"first\r\nsecond\"\r\n"
                                       "Ann,ann@example.org,\r\n");
    const CliResult imported = RunCli({"import", "doc.qlr", "people.csv"}, Folder());
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.err, "Imported 2 records (utf-8, separator \",\").\nE-mail field: Email.\n"
                            "1 value had line breaks, each now a blank: row 2.\n");
    EXPECT_EQ(Texts("doc.qlr"),
              (std::vector<std::string>{"Smith, John;john@example.org;first second", "Ann;ann@example.org;"}));
    const Values values = Read("doc.qlr");
    EXPECT_EQ(values.fields, (std::vector<std::string>{"Name", "Email", "Notes"}));
    EXPECT_EQ(values.emailField, "Email");
    EXPECT_EQ(PreviewTo("doc.qlr", 1), "john@example.org");

    // Append takes the columns by name and keeps everything else.
    WriteFileBytes(File("more.csv"), "email;name\nbob@example.org;Bob\n");
    const CliResult appended = RunCli({"import", "doc.qlr", "more.csv", "--append"}, Folder());
    ASSERT_EQ(appended.exitCode, 0) << appended.err;
    EXPECT_EQ(Texts("doc.qlr").back(), "Bob;bob@example.org;");
    EXPECT_EQ(PreviewTo("doc.qlr", 3), "bob@example.org");
}

TEST_F(CliCsvTest, FormatOptionDecidesOverTheFileName)
{
    WriteFileBytes(File("list.txt"), "Who|Addr\r\nAnn|ann@example.org\r\n");
    const CliResult csv = RunCli({"import", "a.qlr", "list.txt", "--format", "csv"}, Folder());
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    // The "|" belongs to the file only; the document joins the values with its own ";".
    EXPECT_EQ(Texts("a.qlr"), std::vector<std::string>{"Ann;ann@example.org"});
    EXPECT_EQ(Read("a.qlr").emailField, "Addr");  // its values are addresses

    // The record-file form of today, whatever the name says: every line is a record.
    WriteFileBytes(File("records.csv"), "a,b\r\nc,d\r\n");
    const CliResult records = RunCli({"import", "b.qlr", "records.csv", "--format", "records"}, Folder());
    ASSERT_EQ(records.exitCode, 0) << records.err;
    EXPECT_EQ(records.err, "Imported 2 records.\n");
    EXPECT_EQ(Texts("b.qlr"), (std::vector<std::string>{"a,b", "c,d"}));

    // This test never writes list.tsv, so the import fails on the missing input file.
    const CliResult tsv = RunCli({"import", "c.qlr", File("list.tsv")}, Folder());
    EXPECT_EQ(tsv.exitCode, 2);
    EXPECT_EQ(tsv.err, "A file exception occured.\n");
}

// One wrong command line; error is the message without the pointer to --help, which the loop
// appends.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* error;
};

TEST_F(CliCsvTest, BadOptionsAreUsageErrors)
{
    WriteFileBytes(File("p.csv"), "Name\r\nAnn\r\n");
    // Neither d.qlr nor p.txt is written here, yet the messages speak of the options: these are
    // checked before a missing file is reported.
    const UsageCase cases[] = {
        {"unknown_format", {"import", "d.qlr", "p.csv", "--format", "xls"},
         "quillery-cli import: unknown format 'xls' (csv or records)"},
        {"csv_option_for_record_file", {"import", "d.qlr", "p.txt", "--encoding", "utf-8"},
         "quillery-cli import: option '--encoding' applies to CSV files only"},
        {"unknown_encoding", {"import", "d.qlr", "p.csv", "--encoding", "ebcdic"},
         "quillery-cli import: unknown encoding 'ebcdic' (auto, utf-8, windows-1252, iso-8859-1)"},
        {"long_separator", {"import", "d.qlr", "p.csv", "--separator", ";;"},
         "quillery-cli import: a CSV separator is one character other than a quote or a line end, or TAB"},
        {"bad_newlines", {"import", "d.qlr", "p.csv", "--newlines", "keep"},
         "quillery-cli import: --newlines takes blank or refuse"},
        {"email_field_with_append", {"import", "d.qlr", "p.csv", "--append", "--email-field", "Name"},
         "quillery-cli import: --email-field applies to import without --append"},
        {"header_for_csv_export", {"export", "d.qlr", "out.csv", "--header"},
         "quillery-cli export: option '--header' applies to record files only"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCli(c.args, Folder());
        EXPECT_EQ(result.exitCode, 2);
        // The whole of stderr is compared, so an extra line would fail the case too.
        EXPECT_EQ(result.err, std::string(c.error) + " (see quillery-cli --help)\n");
    }
    // None of the refused imports may have created the document.
    EXPECT_NE(::access(File("d.qlr").c_str(), F_OK), 0);
}

TEST_F(CliCsvTest, RefusedImportsLeaveTheDocumentFileAlone)
{
    WriteDocument("doc.qlr", "S", "B", {"Name", "Email"}, "Email", {{"Ann;ann@example.org", 1, 0}});
    // The four refusals below are compared with these bytes at the end, so even a rewrite with
    // altered bytes counts as a failure.
    const std::string before = ReadFileBytes(File("doc.qlr"));
    WriteFileBytes(File("notes.csv"), "Name,Email,Notes\r\nBob,bob@example.org,\"a\nb\"\r\n");
    WriteFileBytes(File("semi.csv"), "Name,Email\r\n\"Cid; Jr\",cid@example.org\r\n");
    WriteFileBytes(File("latin.csv"), "Name,Email\r\nRen\xE9,r@example.org\r\n");

    const CliResult refused = RunCli({"import", "doc.qlr", "notes.csv", "--newlines", "refuse"}, Folder());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "notes.csv: Row 2, field \"Notes\": the value holds a line break; nothing was imported.\n");
    // With --append the existing records already rely on ";", so a value such as "Cid; Jr" would
    // split into two fields. Switching to another separator, as a full import may do, is not
    // possible here.
    const CliResult collision = RunCli({"import", "doc.qlr", "semi.csv", "--append"}, Folder());
    EXPECT_EQ(collision.exitCode, 2);
    EXPECT_EQ(collision.err, "semi.csv: Row 2, field \"Name\": the value holds the field separator \";\", which the "
                             "document's records already use; nothing was imported.\n");
    const CliResult unknown = RunCli({"import", "doc.qlr", "semi.csv", "--email-field", "Mail"}, Folder());
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err, "semi.csv: No column of the file is named \"Mail\"; nothing was imported.\n");
    // The byte E9 followed by a comma is no valid UTF-8 sequence. With the encoding forced, the
    // import must stop instead of falling back to another one.
    const CliResult notUtf8 = RunCli({"import", "doc.qlr", "latin.csv", "--encoding", "utf-8"}, Folder());
    EXPECT_EQ(notUtf8.exitCode, 2);
    EXPECT_EQ(notUtf8.err, "latin.csv: The file is not valid UTF-8 (line 2).\n");
    EXPECT_EQ(ReadFileBytes(File("doc.qlr")), before);

    // The same Windows-1252 file read as such: the e acute arrives whole.
    const CliResult latin = RunCli({"import", "doc.qlr", "latin.csv"}, Folder());
    ASSERT_EQ(latin.exitCode, 0) << latin.err;
    // Without --append the import replaces the records, so Ann is gone. The single byte E9 is
    // stored as the UTF-8 pair C3 A9.
    EXPECT_EQ(Texts("doc.qlr"), std::vector<std::string>{"Ren\xC3\xA9;r@example.org"});
}

TEST_F(CliCsvTest, ExportWritesCsvToAFileOrStdoutThatImportsBack)
{
    // The second record is inactive and already marked sent, but is exported like the first. Its
    // E9 is a Windows-1252 byte, so the CSV export has to convert it.
    WriteDocument("doc.qlr", "S", "B", {"Name", "Email", "Notes"}, "Email",
                  {{"Smith, John;john@example.org;say \"hi\"", 1, 0}, {"Ren\xE9;r@example.org;", 0, 1}});
    const CliResult out = RunCli({"export", "doc.qlr", "-", "--format", "csv"}, Folder());
    ASSERT_EQ(out.exitCode, 0) << out.err;
    // The output starts with the UTF-8 byte-order mark. A value is quoted when it holds the
    // separator or a quote, and inner quotes are doubled: say "hi" becomes "say ""hi""".
    const std::string expected = "\xEF\xBB\xBFName,Email,Notes\r\n\"Smith, John\",john@example.org,\"say \"\"hi\"\"\"\r\n"
                                 "Ren\xC3\xA9,r@example.org,\r\n";
    EXPECT_EQ(out.out, expected);

    ASSERT_EQ(RunCli({"export", "doc.qlr", "out.csv"}, Folder()).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(File("out.csv")), expected);
    ASSERT_EQ(RunCli({"export", "doc.qlr", "out.tsv"}, Folder()).exitCode, 0);
    // With TAB as separator the comma in "Smith, John" is ordinary text and needs no quotes; the
    // value with quotes in it still does.
    EXPECT_EQ(ReadFileBytes(File("out.tsv")),
              "\xEF\xBB\xBFName\tEmail\tNotes\r\nSmith, John\tjohn@example.org\t\"say \"\"hi\"\"\"\r\n"
              "Ren\xC3\xA9\tr@example.org\t\r\n");

    const CliResult back = RunCli({"import", "back.qlr", "out.csv"}, Folder());
    ASSERT_EQ(back.exitCode, 0) << back.err;
    // The values survive the round trip, but the new document holds the accented letter in UTF-8,
    // where doc.qlr has the single byte E9.
    EXPECT_EQ(Texts("back.qlr"),
              (std::vector<std::string>{"Smith, John;john@example.org;say \"hi\"", "Ren\xC3\xA9;r@example.org;"}));
    EXPECT_EQ(Read("back.qlr").fields, (std::vector<std::string>{"Name", "Email", "Notes"}));

    // The record-file form goes to stdout too.
    const CliResult records = RunCli({"export", "doc.qlr", "-", "--separator", "|"}, Folder());
    ASSERT_EQ(records.exitCode, 0) << records.err;
    // Record files get no byte-order mark, quoting or conversion: E9 goes out as stored. The line
    // end stands before each record, so the output begins with one and has none at the end.
    EXPECT_EQ(records.out, "\r\nSmith, John|john@example.org|say \"hi\"\r\nRen\xE9|r@example.org|");
}

// What Python's csv module writes, in both of its spreadsheet dialects and encodings.
struct PythonCase {
    // Also names the document that the case imports into, so the cases do not share one.
    const char* name;
    const char* file;
    const char* dialect;
    const char* encoding;
    // Only the first line of the report; the lines after it are the same for all cases and are
    // added in the loop.
    const char* report;
};

TEST_F(CliCsvTest, PythonCsvModuleFilesImportWithTheirFieldsAndAddresses)
{
    const PythonCase cases[] = {
        {"excel_utf8_bom", "python.csv", "excel", "utf-8-sig",
         "Imported 3 records (utf-8 with byte-order mark, separator \",\").\n"},
        {"excel_tab_cp1252", "python.tsv", "excel-tab", "cp1252", "Imported 3 records (windows-1252, separator TAB).\n"},
        {"excel_utf8_as_txt", "python.txt", "excel", "utf-8", "Imported 3 records (utf-8, separator \",\").\n"},
    };
    for (const PythonCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The script writes the file in the case's dialect and encoding. ASSERT stops the test
        // here, since without the file the import could only fail.
        ASSERT_EQ(RunProcess({"/usr/bin/python3", std::string(QUILLERY_CLI_SOURCE) + "/write_python_csv.py",
                              File(c.file), c.dialect, c.encoding}, 60000),
                  0);
        const std::string document = std::string(c.name) + ".qlr";
        // The format has to be given for python.txt, because a .txt name alone is taken as a
        // record file.
        const CliResult imported = RunCli({"import", document, c.file, "--format", "csv"}, Folder());
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        // One value contains "; " within its text, so the usual separator would break that record
        // apart. The import picks "|" for the whole document and says so.
        EXPECT_EQ(imported.err, std::string(c.report) +
                                    "E-mail field: E-Mail.\n"
                                    "1 value had line breaks, each now a blank: row 3.\n"
                                    "The field separator is now \"|\": values held \";\".\n");
        // The tab inside the first Notes value and the blanks around "padded" must stay; only the
        // line break becomes a blank. One literal is split after C3 A9 because the following e
        // would count as a hex digit.
        EXPECT_EQ(Texts(document), (std::vector<std::string>{"Smith, John|john@example.org|said \"hi\"\tand left|",
                                                             "Ren\xC3\xA9" "e Dupont|renee@example.org|two lines| padded ",
                                                             "Zo\xC3\xAB|zoe@example.org|caf\xC3\xA9; cr\xC3\xA8me|"}));
        const Values values = Read(document);
        EXPECT_EQ(values.fields, (std::vector<std::string>{"Name", "E-Mail", "Notes", "Extra"}));
        EXPECT_EQ(values.separator, "|");
        // A preview of record 2 finds the address only if the record is split at the new
        // separator.
        EXPECT_EQ(PreviewTo(document, 2), "renee@example.org");
    }
}

// Saved by LibreOffice Calc 7.4 from the sheet of make_spreadsheet.py: its default CSV filter
// (Windows-1252 here, comma, LF), and UTF-8 with a semicolon or a TAB.
TEST_F(CliCsvTest, LibreOfficeCalcFilesImportWithTheirFieldsAndAddresses)
{
    const char* const fixtures[] = {"libreoffice_windows1252_comma.csv", "libreoffice_utf8_semicolon.csv",
                                    "libreoffice_utf8_tab.tsv"};
    // All three files go into the same doc.qlr. An import without --append replaces the records,
    // so each round must again end with exactly three.
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const CliResult imported = RunCli({"import", "doc.qlr", CliDataFolder() + "/" + fixture}, Folder());
        ExpectLibreOfficeImport(imported);
        EXPECT_EQ(PreviewTo("doc.qlr", 3), "ann@example.org");
    }
}

TEST_F(CliCsvTest, LibreOfficeCalcSavesASheetThatImports)
{
    // The test needs an installed soffice and is skipped without it, so a machine without
    // LibreOffice does not report a failure.
    if (::access("/usr/bin/soffice", X_OK) != 0)
        GTEST_SKIP() << "LibreOffice Calc (libreoffice-calc-nogui) is not installed; the saved fixtures stand in";
    ASSERT_EQ(RunProcess({"/usr/bin/python3", std::string(QUILLERY_CLI_SOURCE) + "/make_spreadsheet.py",
                          File("sheet.fods")}, 60000),
              0);
    // A profile of its own in the test folder, so the user's LibreOffice settings stay untouched.
    setenv("HOME", Folder().c_str(), 1);
    const int converted = RunProcess({"/usr/bin/soffice", "-env:UserInstallation=file://" + File("profile"),
                                      "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                                      "--outdir", File("out"), File("sheet.fods")},
                                     180000);
    ASSERT_EQ(converted, 0);
    // soffice names its result after the input, so sheet.fods becomes sheet.csv in the out folder.
    const CliResult imported = RunCli({"import", "doc.qlr", "out/sheet.csv"}, Folder());
    // The fixtures were saved from the same sheet, so a fresh conversion has to meet the same
    // expectations.
    ExpectLibreOfficeImport(imported);
}

}  // namespace
