/*
 * Runs CSV text through the reader and the writer and checks both against literal tables. One
 * table drives a round trip: text is read into rows, the rows are written in canonical form, and
 * that form must read back to the same rows. Other cases feed the separator detector and the
 * decoder that turns a file's bytes into UTF-8 text. Failure cases fill the output arguments
 * beforehand, which shows that a refused input leaves them as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recordfiles/csvreader.h"
#include "recordfiles/csvtext.h"
#include "recordfiles/csvwriter.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Drops the row numbers, so that a result compares with the nested literals of the tables by ==.
Rows Fields(const std::vector<CsvRow>& rows)
{
    Rows fields;
    for (const CsvRow& row : rows)
        fields.push_back(row.fields);
    return fields;
}

struct Rfc4180Case {
    const char* name;
    const char* text;
    Rows rows;
    const char* written;  // what the writer makes of the rows, in its canonical form
};

// Canonical form ends each row with CR LF and quotes a field only where it must. A lone empty
// field is such a case: a bare line end would be an empty line, which the reader skips, and the
// row would be lost. In a row of several fields the separators already show an empty one, so {"",
// "x"} becomes ,x without quotes.
const Rfc4180Case kRfc4180Cases[] = {
    {"plain_crlf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, "a,b\r\nc,d\r\n"},
    {"lf_only", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, "a,b\r\nc,d\r\n"},
    {"cr_only", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}, "a,b\r\nc,d\r\n"},
    {"missing_final_line_end", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}, "a,b\r\nc,d\r\n"},
    {"quoted_separator", "\"Smith, John\",j@x\r\n", {{"Smith, John", "j@x"}}, "\"Smith, John\",j@x\r\n"},
    {"doubled_quotes", "\"say \"\"hi\"\"\",x\r\n", {{"say \"hi\"", "x"}}, "\"say \"\"hi\"\"\",x\r\n"},
    {"quoted_crlf", "\"line1\r\nline2\",x\r\ny,z\r\n", {{"line1\r\nline2", "x"}, {"y", "z"}},
     "\"line1\r\nline2\",x\r\ny,z\r\n"},
    {"quoted_lf_in_cr_file", "\"a\nb\",c\rd,e\r", {{"a\nb", "c"}, {"d", "e"}}, "\"a\nb\",c\r\nd,e\r\n"},
    {"empty_fields", ",,\r\na,,b\r\n", {{"", "", ""}, {"a", "", "b"}}, ",,\r\na,,b\r\n"},
    {"empty_quoted_field", "\"\",x\r\n\"\"\r\n", {{"", "x"}, {""}}, ",x\r\n\"\"\r\n"},
    {"trailing_empty_field", "a,b,\r\n", {{"a", "b", ""}}, "a,b,\r\n"},
    {"blanks_kept", " a , b \r\n", {{" a ", " b "}}, " a , b \r\n"},
    {"empty_lines_skipped", "a\r\n\r\n\nb\r\n", {{"a"}, {"b"}}, "a\r\nb\r\n"},
    {"ragged_rows", "a,b,c\r\nd\r\ne,f,g,h\r\n", {{"a", "b", "c"}, {"d"}, {"e", "f", "g", "h"}},
     "a,b,c\r\nd\r\ne,f,g,h\r\n"},
    {"quote_inside_unquoted", "5\" disk,x\r\n", {{"5\" disk", "x"}}, "\"5\"\" disk\",x\r\n"},
    {"text_after_closing_quote", "\"ab\"c,d\r\n", {{"abc", "d"}}, "abc,d\r\n"},
    {"quoted_field_at_end_of_file", "a,\"b\"", {{"a", "b"}}, "a,b\r\n"},
    {"utf8_bytes_untouched", "Jos\xC3\xA9,\xE2\x82\xAC\r\n", {{"Jos\xC3\xA9", "\xE2\x82\xAC"}},
     "Jos\xC3\xA9,\xE2\x82\xAC\r\n"},
};

class Rfc4180 : public ::testing::TestWithParam<Rfc4180Case> {};

TEST_P(Rfc4180, ReadsTheRowsAndWritesThemBackToTheSameRows)
{
    const Rfc4180Case& c = GetParam();
    std::vector<CsvRow> rows;
    ASSERT_TRUE(ReadCsv(c.text, ',', rows));
    EXPECT_EQ(Fields(rows), c.rows);

    // Writes from the expected rows, not from those just read, so the writer is checked
    // independently of the reader.
    const std::string written = WriteCsv(c.rows, ',');
    EXPECT_EQ(written, c.written);
    std::vector<CsvRow> again;
    ASSERT_TRUE(ReadCsv(written, ',', again));
    EXPECT_EQ(Fields(again), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, Rfc4180, ::testing::ValuesIn(kRfc4180Cases),
                         [](const ::testing::TestParamInfo<Rfc4180Case>& info) { return info.param.name; });

TEST(CsvReader, RowNumbersCountAsASpreadsheetDoes)
{
    std::vector<CsvRow> rows;
    // The quoted field spans two text lines but stays one row, so h is row 1 and the quoted row is
    // 2.
    ASSERT_TRUE(ReadCsv("h\r\n\"two\r\nlines\"\r\n\r\nlast\r\n", ',', rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, 1u);
    EXPECT_EQ(rows[1].number, 2u);
    EXPECT_EQ(rows[2].number, 4u);  // the empty line was row 3
}

TEST(CsvReader, UnclosedQuoteIsRefusedNamingItsRow)
{
    std::vector<CsvRow> rows{{{"kept"}, 1}};
    std::string error;
    // Row 1 is complete here, yet it is not delivered: the open quote runs to the end of the input
    // and the whole read fails.
    EXPECT_FALSE(ReadCsv("a,b\r\nc,\"open\r\nd,e\r\n", ',', rows, &error));
    EXPECT_EQ(error, "Row 2: a quoted value is not closed before the end of the file.");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fields[0], "kept");
}

TEST(CsvWriter, QuotesTheSeparatorItIsGiven)
{
    // Only the separator in use forces quotes: with ';' the comma and the tab stay bare, with a
    // tab the semicolon does.
    EXPECT_EQ(WriteCsv({{"a;b", "c,d", "e\tf"}}, ';'), "\"a;b\";c,d;e\tf\r\n");
    EXPECT_EQ(WriteCsv({{"a;b", "e\tf"}}, '\t'), "a;b\t\"e\tf\"\r\n");
}

struct DetectCase {
    const char* name;
    const char* text;
    char separator;
};

// In the last case the lines hold 1, 1, 1 semicolons but 1, 0, 0 commas, so the semicolon wins.
const DetectCase kDetectCases[] = {
    {"comma", "Name,Email\r\nAnn,a@x\r\n", ','},
    {"semicolon_with_commas_in_values", "Name;Email\r\nSmith, John;j@x\r\nDoe, Jane;d@x\r\n", ';'},
    {"tab", "Name\tEmail\tCity\r\nAnn\ta@x\tOslo\r\n", '\t'},
    {"pipe", "Name|Email\nAnn|a@x\n", '|'},
    {"comma_inside_quotes_does_not_count", "\"a,b,c\";x\r\n\"d,e\";y\r\n", ';'},
    {"single_column_gives_comma", "Email\r\na@x\r\n", ','},
    {"consistency_beats_count", "a;b,c\r\nd;e\r\nf;g\r\n", ';'},
};

TEST(CsvReader, DetectsTheSeparator)
{
    for (const DetectCase& c : kDetectCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectCsvSeparator(c.text), c.separator);
    }
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    CsvEncoding asked;
    std::string utf8;
    CsvEncoding used;
    bool bom;
};

// Detect takes bytes as UTF-8 only if they are well formed, otherwise as Windows-1252 one by one:
// ED A0 80 would be a surrogate, so it becomes U+00ED, U+00A0 and U+20AC. Byte 80 tells the
// single-byte encodings apart, a euro sign in Windows-1252 but U+0080 in Latin-1.
const DecodeCase kDecodeCases[] = {
    {"utf8", "Jos\xC3\xA9", CsvEncoding::Detect, "Jos\xC3\xA9", CsvEncoding::Utf8, false},
    {"utf8_bom", "\xEF\xBB\xBFJos\xC3\xA9", CsvEncoding::Detect, "Jos\xC3\xA9", CsvEncoding::Utf8, true},
    {"windows1252_euro_quotes_dash", "\x80 \x84x\x93 \x96", CsvEncoding::Detect,
     "\xE2\x82\xAC \xE2\x80\x9Ex\xE2\x80\x9C \xE2\x80\x93", CsvEncoding::Windows1252, false},
    {"windows1252_undefined_byte_kept", "\x81", CsvEncoding::Windows1252, "\xC2\x81", CsvEncoding::Windows1252,
     false},
    {"latin1_given", "\x80\xE9", CsvEncoding::Latin1, "\xC2\x80\xC3\xA9", CsvEncoding::Latin1, false},
    {"utf8_given_for_utf8", "\xC3\xA9", CsvEncoding::Utf8, "\xC3\xA9", CsvEncoding::Utf8, false},
    {"overlong_is_not_utf8", "\xC0\xAF", CsvEncoding::Detect, "\xC3\x80\xC2\xAF", CsvEncoding::Windows1252, false},
    {"surrogate_is_not_utf8", "\xED\xA0\x80", CsvEncoding::Detect, "\xC3\xAD\xC2\xA0\xE2\x82\xAC",
     CsvEncoding::Windows1252, false},
};

TEST(CsvText, DecodesTheWholeFile)
{
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        DecodedCsvText decoded;
        ASSERT_TRUE(DecodeCsvBytes(c.bytes, c.asked, decoded));
        EXPECT_EQ(decoded.utf8, c.utf8);
        EXPECT_EQ(decoded.encoding, c.used);
        EXPECT_EQ(decoded.hadByteOrderMark, c.bom);
    }
}

TEST(CsvText, DetectionLooksPastTheFirstKilobytes)
{
    // A Windows-1252 byte far behind a long UTF-8-clean start still makes the file Windows-1252.
    const std::string bytes = std::string(200000, 'a') + "\r\nCaf\xE9\r\n";
    DecodedCsvText decoded;
    ASSERT_TRUE(DecodeCsvBytes(bytes, CsvEncoding::Detect, decoded));
    EXPECT_EQ(decoded.encoding, CsvEncoding::Windows1252);
    // Seven bytes: three letters, the pair C3 A9 made from the single E9, and CR LF.
    EXPECT_EQ(decoded.utf8.substr(decoded.utf8.size() - 7), "Caf\xC3\xA9\r\n");
}

TEST(CsvText, InvalidUtf8IsRefusedWhenUtf8IsGiven)
{
    DecodedCsvText decoded;
    decoded.utf8 = "kept";
    std::string error;
    EXPECT_FALSE(DecodeCsvBytes("ok\r\nok\nbad \xE9\r\n", CsvEncoding::Utf8, decoded, &error));
    EXPECT_EQ(error, "The file is not valid UTF-8 (line 3).");
    EXPECT_EQ(decoded.utf8, "kept");
}

TEST(CsvText, EncodingNames)
{
    CsvEncoding encoding = CsvEncoding::Detect;
    ASSERT_TRUE(ParseCsvEncoding("CP1252", encoding));
    EXPECT_EQ(encoding, CsvEncoding::Windows1252);
    ASSERT_TRUE(ParseCsvEncoding("UTF8", encoding));
    EXPECT_EQ(encoding, CsvEncoding::Utf8);
    ASSERT_TRUE(ParseCsvEncoding("latin1", encoding));
    EXPECT_EQ(encoding, CsvEncoding::Latin1);
    // An unknown name leaves the argument alone, so Latin1 is still the result of the call before.
    EXPECT_FALSE(ParseCsvEncoding("ebcdic", encoding));
    EXPECT_EQ(encoding, CsvEncoding::Latin1);
}

}  // namespace
