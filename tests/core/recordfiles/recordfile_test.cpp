/*
 * Tests moving records between text files and a document. Import replaces the records and, given a
 * header, the fields, separator and e-mail field too; append only adds records to a list; export
 * writes them out. The earlier tests work on strings, the later ones go through files, where
 * encoding and file errors come in. A view made from a document refers to the document's own
 * values, so an import through the view shows up there. Import and append split lines by different
 * rules, and a refused operation is expected to change nothing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fileio/wholefile.h"
#include "recorddocfixture.h"
#include "recordfiles/recordfile.h"
#include "settings/settingsaccess.h"
#include "settings/settingkeys.h"

namespace {

using Doc = DocValues;

struct ImportCase {
    const char* name;
    const char* bytes;
    // Expected after the import; the document starts with ';' and keeps it unless the file has a
    // Delimiter line.
    const char* separator;
    std::vector<std::string> fields;
    const char* emailField;
    std::vector<std::string> records;
};

// Only CR LF ends a line; one at the very end adds no record, while an empty line in between gives
// an empty record. The text after Delimiter: is taken whole, so "Delimiter: ;" sets the
// two-character separator " ;" and "A ;B" splits into A and B. The Email name instead skips
// leading white space and stops at the next: " \tE Mail" gives E, which matches the heading e.
const ImportCase kImportCases[] = {
    {"no_header_every_line_a_record", "a;b\r\nc;d\r\n", ";", {""}, "(none)", {"a;b", "c;d"}},
    {"full_header", "Delimiter:|\r\nEmail:Mail\r\nHeadings:Name|Mail\r\nAnn|a@x\r\n", "|", {"Name", "Mail"}, "Mail", {"Ann|a@x"}},
    {"labels_ignore_case", "DELIMITER:,\r\nemail:MAIL\r\nheadings:name,mail\r\nx,y", ",", {"name", "mail"}, "mail", {"x,y"}},
    {"separator_keeps_blank_after_colon", "Delimiter: ;\r\nHeadings:A ;B\r\n1 ;2", " ;", {"A", "B"}, "(none)", {"1 ;2"}},
    {"delimiter_and_email_without_headings", "Delimiter:;\r\nEmail:Mail\r\nx;y\r\n", ";", {""}, "(none)", {"x;y"}},
    {"bare_lf_stays_in_record", "a\nb\r\nc", ";", {""}, "(none)", {"a\nb", "c"}},
    {"empty_line_gives_empty_record", "a\r\n\r\nb", ";", {""}, "(none)", {"a", "", "b"}},
    {"leading_crlf_gives_empty_first_record", "\r\na;b", ";", {""}, "(none)", {"", "a;b"}},
    {"empty_file_gives_default_record", "", ";", {""}, "(none)", {""}},
    {"double_separator_gives_empty_name", "Delimiter:;\r\nHeadings:A;;B\r\n", ";", {"A", "", "B"}, "(none)", {""}},
    {"trailing_separator_adds_no_name", "Delimiter:;\r\nHeadings:A;B;\r\n", ";", {"A", "B"}, "(none)", {""}},
    {"email_name_ends_at_white_space", "Delimiter:;\r\nEmail: \tE Mail\r\nHeadings:e;Mail\r\n", ";", {"e", "Mail"}, "e", {""}},
};

class ImportRecordsTest : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportRecordsTest, ReadsHeaderFieldsAndRecords)
{
    const ImportCase& c = GetParam();
    Doc doc;
    // An inactive, sent record that must be gone afterwards, along with its marks.
    doc.records.Append(CRecord{"old", 0, 1});
    std::string remembered;
    RecordData view = doc.View();
    ASSERT_EQ(ImportRecords(c.bytes, view, remembered), RecordFileStatus::Ok);
    EXPECT_EQ(doc.separator, c.separator);
    EXPECT_EQ(doc.fields, c.fields);
    EXPECT_EQ(doc.emailField, c.emailField);
    EXPECT_EQ(Texts(doc.records), c.records);
    for (const CRecord& record : doc.records.Records()) {
        EXPECT_EQ(record.active, 1);
        EXPECT_EQ(record.sent, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportRecordsTest, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImportRecords, RefusesEmptySeparatorsAndChangesNothing)
{
    for (const char* bytes : {"a;b", "Delimiter:\r\nHeadings:A\r\nx"}) {
        SCOPED_TRACE(bytes);
        Doc doc;
        // rfind with position 0 tests for a prefix. Each input meets an empty separator from
        // another source: without a header it is the document's own, with one it is the Delimiter
        // line, and then the document's ';' must not step in.
        doc.separator = std::string(bytes).rfind("Delimiter", 0) == 0 ? ";" : "";
        doc.records.Append(CRecord{"keep", 0, 1});
        std::string remembered = "before";
        RecordData view = doc.View();
        EXPECT_EQ(ImportRecords(bytes, view, remembered), RecordFileStatus::EmptySeparator);
        EXPECT_EQ(Texts(doc.records), std::vector<std::string>{"keep"});
        EXPECT_EQ(doc.fields, std::vector<std::string>{""});
        EXPECT_EQ(remembered, "before");
    }
}

TEST(ImportRecords, RememberedEmailFieldPicksHeadingInLaterImport)
{
    Doc doc;
    std::string remembered;
    RecordData view = doc.View();
    ASSERT_EQ(ImportRecords("Delimiter:;\r\nEmail:mail\r\nHeadings:Name;Mail\r\n", view, remembered), RecordFileStatus::Ok);
    EXPECT_EQ(remembered, "mail");
    EXPECT_EQ(doc.emailField, "Mail");  // spelled as in the headings

    // There is no Email line here, so the remembered name is looked up among the new headings,
    // ignoring case.
    ASSERT_EQ(ImportRecords("Delimiter:,\r\nHeadings:Who,MAIL\r\n", view, remembered), RecordFileStatus::Ok);
    EXPECT_EQ(doc.emailField, "MAIL");
    // No match: the earlier choice stays when the new fields hold it, else "(none)".
    ASSERT_EQ(ImportRecords("Delimiter:,\r\nHeadings:MAIL2,Who\r\n", view, remembered), RecordFileStatus::Ok);
    EXPECT_EQ(doc.emailField, "(none)");
    // The view refers to this same string, so the next import sees Who as the earlier choice.
    doc.emailField = "Who";
    ASSERT_EQ(ImportRecords("Delimiter:,\r\nHeadings:MAIL2,Who\r\n", view, remembered), RecordFileStatus::Ok);
    EXPECT_EQ(doc.emailField, "Who");
}

TEST(AppendRecords, SplitsAtBothLineEndsSkipsEmptyLinesAndKeepsTheRest)
{
    CRecordList list;
    list.Append(CRecord{"first", 0, 1});
    // The count covers only the three added records. Unlike import, append also splits at a bare
    // LF and drops empty lines.
    EXPECT_EQ(AppendRecords("a\nb\r\n\r\n\nc", list), 3u);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"first", "a", "b", "c"}));
    EXPECT_EQ(list.GetRecord(0).active, 0);
    EXPECT_EQ(list.GetRecord(0).sent, 1);
}

TEST(AppendRecords, HeaderOnlyWithExactLabel)
{
    CRecordList exact;
    // The exact label marks a header, whose lines append skips. Spelled in lower case, as below,
    // the line is plain text and becomes a record, although import would accept it as a header.
    AppendRecords("Delimiter:;\r\nEmail:x\r\nHeadings:A;B\r\nrec\r\n", exact);
    EXPECT_EQ(Texts(exact), std::vector<std::string>{"rec"});

    CRecordList lower;
    AppendRecords("delimiter:;\r\nrec\r\n", lower);
    EXPECT_EQ(Texts(lower), (std::vector<std::string>{"delimiter:;", "rec"}));
}

TEST(AppendRecords, LongLineComesInPiecesOf2047Characters)
{
    CRecordList list;
    // This line of 4096 characters gives pieces of 2047, 2047 and 2. The next one is exactly 2047
    // long and must not leave an empty record behind it.
    const std::string line = std::string(2047, 'a') + std::string(2047, 'b') + "cc";
    AppendRecords(line + "\r\n" + std::string(2047, 'd') + "\n", list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{std::string(2047, 'a'), std::string(2047, 'b'), "cc",
                                                     std::string(2047, 'd')}));

    // An accented character is one character however many bytes it takes, and is never split.
    std::string accents;
    for (int i = 0; i < 2048; ++i)
        accents += "\u00E9";
    CRecordList wide;
    AppendRecords(accents, wide);
    ASSERT_EQ(wide.GetCount(), 2u);
    // At two bytes per character the first piece is 4094 bytes long, and the second holds the one
    // character left.
    EXPECT_EQ(wide.GetRecord(0).text, accents.substr(0, 2 * 2047));
    EXPECT_EQ(wide.GetRecord(1).text, "\u00E9");
}

TEST(ReplaceFieldSeparators, ReplacesAtMostFieldCountMinusOne)
{
    struct Case {
        const char* text;
        const char* oldSeparator;
        const char* newSeparator;
        long count;
        const char* out;
    };
    // The count is the number of fields, so 3 allows two replacements and the rest, c;d, belongs
    // to the last field. A count of 1 changes nothing, nor does an empty old separator. Inserted
    // text is not searched again: with ';' becoming ';;' the text a;;b turns into a;;;;b.
    const Case cases[] = {
        {"a;b;c;d", ";", "|", 3, "a|b|c;d"}, {"a;b;c;d", ";", "|", 1, "a;b;c;d"}, {"a;b", ";", "", 5, "ab"},
        {"a::b::c", "::", ",", 9, "a,b,c"},  {"", ";", "|", 3, ""},               {"a;b", "", "|", 3, "a;b"},
        {"a;;b", ";", ";;", 3, "a;;;;b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReplaceFieldSeparators(c.text, c.oldSeparator, c.newSeparator, c.count), c.out);
    }
}

TEST(ExportRecords, HeaderSkipsEmptyNamesAndRecordsFollowCrLf)
{
    CRecordList list;
    list.Append(CRecord{"a;b;c;d", 1, 0});
    list.Append(CRecord{"", 1, 0});
    list.Append(CRecord{"x;y", 0, 1});
    std::string out;
    // The empty name is missing from the headings but still counts as a field: three fields allow
    // two replacements, so a;b;c;d becomes a|b|c;d. The empty record is left out, while the
    // deactivated one is written.
    ASSERT_EQ(ExportRecords(list, {"A", "", "C"}, ";", "(none)", "|", true, out), RecordFileStatus::Ok);
    EXPECT_EQ(out, "Delimiter:|\r\nEmail:(none)\r\nHeadings:A|C\r\na|b|c;d\r\nx|y");

    // CR LF comes before each record, not after it, so output without a header begins with one.
    ASSERT_EQ(ExportRecords(list, {"A", "B"}, ";", "", ";", false, out), RecordFileStatus::Ok);
    EXPECT_EQ(out, "\r\na;b;c;d\r\nx;y");
    // An empty new separator is accepted and joins the values; an empty old one, tried below, is
    // refused.
    ASSERT_EQ(ExportRecords(list, {"A", "B"}, ";", "A", "", true, out), RecordFileStatus::Ok);
    EXPECT_EQ(out, "Delimiter:\r\nEmail:A\r\nHeadings:AB\r\nab;c;d\r\nxy");

    std::string untouched = "same";
    EXPECT_EQ(ExportRecords(list, {"A"}, "", "A", ";", false, untouched), RecordFileStatus::EmptySeparator);
    EXPECT_EQ(untouched, "same");
}

TEST(RecordFiles, ExportWithHeaderImportsBackTheSameDocument)
{
    Doc source;
    source.fields = {"Name", "Mail", "City"};
    source.emailField = "Mail";
    source.records.Assign({CRecord{"Ann;a@x;Rome", 0, 1}, CRecord{"Bob;b@x;Oslo", 1, 0}});
    std::string bytes;
    // Three fields let both separators in each record turn into tabs, as the header then
    // announces.
    ASSERT_EQ(ExportRecords(source.records, source.fields, source.separator, source.emailField, "\t", true, bytes),
              RecordFileStatus::Ok);
    // An exported file has no line end after its last line, and its records follow the header's CR LF.
    Doc target;
    std::string remembered;
    RecordData view = target.View();
    ASSERT_EQ(ImportRecords(bytes, view, remembered), RecordFileStatus::Ok);
    EXPECT_EQ(target.separator, "\t");
    EXPECT_EQ(target.fields, source.fields);
    EXPECT_EQ(target.emailField, "Mail");
    EXPECT_EQ(Texts(target.records), (std::vector<std::string>{"Ann\ta@x\tRome", "Bob\tb@x\tOslo"}));
}

TEST(RecordFiles, FileErrorsChangeNothing)
{
    Doc doc;
    doc.records.Append(CRecord{"keep", 1, 0});
    std::string remembered;
    std::string error;
    RecordData view = doc.View();
    EXPECT_EQ(ImportRecordsFile("/nonexistent/records.txt", view, remembered, nullptr, &error), RecordFileStatus::FileError);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(AppendRecordsFile("/nonexistent/records.txt", doc.records), RecordFileStatus::FileError);
    EXPECT_EQ(Texts(doc.records), std::vector<std::string>{"keep"});
    EXPECT_EQ(ExportRecordsFile("/nonexistent/folder/out.txt", view, ";", false), RecordFileStatus::FileError);
    // Only the last part of the path goes into the message.
    EXPECT_EQ(CantOpenMessage("/some/folder/list.txt"), "Can't open list.txt");
}

TEST(RecordFiles, ImportsFixtureFileAndSavesTheSeparatorSetting)
{
    char folder[] = "/tmp/quillery-recordfiles-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string settingsPath = std::string(folder) + "/settings.ini";
    // Import saves the separator as a setting, so the settings are pointed at a scratch file
    // before it runs. The variable holds for the whole process and is therefore unset at the end.
    setenv("QUILLERY_SETTINGS_FILE", settingsPath.c_str(), 1);
    Doc doc;
    std::string remembered;
    RecordData view = doc.View();
    ASSERT_EQ(ImportRecordsFile(QUILLERY_TEST_DATA "/header_tab.txt", view, remembered), RecordFileStatus::Ok);
    EXPECT_EQ(doc.separator, "\t");
    EXPECT_EQ(doc.fields, (std::vector<std::string>{"First", "Last", "EMail"}));
    EXPECT_EQ(doc.emailField, "EMail");
    EXPECT_EQ(Texts(doc.records), (std::vector<std::string>{"Ann\tAdams\tann@example.com", "Bob\tBrown\tbob@example.com"}));
    EXPECT_EQ(ReadString(settings::kFieldSeparator), "\t");
    unsetenv("QUILLERY_SETTINGS_FILE");
    std::remove(settingsPath.c_str());
    // rmdir removes only an empty folder, so the lock file beside the settings has to go first.
    std::remove((settingsPath + ".lock").c_str());
    rmdir(folder);
}

// Record files of other programs come as UTF-8 (with or without a byte-order mark) or as
// ISO-8859-1; both read into the same text.
TEST(RecordFiles, ImportsUtf8AndLatin1Files)
{
    struct Case {
        const char* file;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"/utf8_scripts.txt",
         {"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1;greek@example.org;\u0395\u03BB\u03BB\u03AC\u03B4\u03B1",
          "\u041F\u0440\u0438\u0432\u0435\u0442;cyrillic@example.org;\u0420\u043E\u0441\u0441\u0438\u044F",
          "\u4F60\u597D;chinese@example.org;\u4E2D\u56FD",
          "\u0645\u0631\u062D\u0628\u0627;arabic@example.org;\u0645\u0635\u0631",
          "Emoji \U0001F600;emoji@example.org;\U0001F44D"}},
        {"/latin1_bom_free.txt", {"Zo\u00E9;zoe@example.org", "\u00C4rger;a@example.org"}},
        {"/utf8_bom.txt", {"Ann;ann@example.org", "Jos\u00E9;jose@example.org"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Doc doc;
        std::string remembered;
        RecordData view = doc.View();
        ASSERT_EQ(ImportRecordsFile(std::string(QUILLERY_TEST_DATA) + c.file, view, remembered), RecordFileStatus::Ok);
        EXPECT_EQ(Texts(doc.records), c.records);
        // Append has to decode the files as import does, so its last record must agree.
        CRecordList appended;
        ASSERT_EQ(AppendRecordsFile(std::string(QUILLERY_TEST_DATA) + c.file, appended), RecordFileStatus::Ok);
        EXPECT_EQ(Texts(appended).back(), c.records.back());
    }
}

TEST(RecordFiles, ExportWritesLatin1WhenEveryCharacterFitsElseUtf8)
{
    char folder[] = "/tmp/quillery-recordfiles-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/out.txt";
    Doc doc;
    doc.fields = {"Name"};
    RecordData view = doc.View();
    std::string bytes;

    doc.records.Assign({CRecord{"Zo\u00E9", 1, 0}});
    ASSERT_EQ(ExportRecordsFile(path, view, ";", false), RecordFileStatus::Ok);
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "\r\nZo\xE9");

    // One character outside ISO-8859-1 switches the whole file: the accented letter in the first
    // record now takes two bytes, C3 A9, as well. The second export replaces the earlier contents
    // of the file.
    doc.records.Assign({CRecord{"Zo\u00E9", 1, 0}, CRecord{"\u4F60\u597D", 1, 0}});
    ASSERT_EQ(ExportRecordsFile(path, view, ";", false), RecordFileStatus::Ok);
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "\r\nZo\xC3\xA9\r\n\xE4\xBD\xA0\xE5\xA5\xBD");
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace
