#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "recordfiles/csvreader.h"
#include "recordfiles/csvtext.h"
#include "recordfiles/recorddata.h"

// CSV files into and out of the document's records. The header row gives the field names; each
// further row becomes one record whose values are joined by the document's field separator.

enum class CsvNewlines {
    Blank,   // each line break inside a value (CR LF, LF or CR) becomes one blank; reported
    Refuse,  // a value with a line break refuses the import
};

struct CsvReadOptions {
    CsvEncoding encoding = CsvEncoding::Detect;
    char separator = 0;  // 0: detected among , ; TAB |
};

// A decoded and split CSV file; the values are UTF-8.
struct CsvFile {
    CsvEncoding encoding = CsvEncoding::Utf8;
    bool hadByteOrderMark = false;
    char separator = ',';
    std::vector<CsvRow> rows;
};

enum class CsvImportStatus {
    Ok,
    BadEncoding,         // the given encoding does not fit the bytes
    UnclosedQuote,       // a quoted value runs to the end of the file
    NoRows,              // the file holds no row (no header)
    UnknownEmailField,   // the e-mail column asked for is not among the header's names
    LineBreakRefused,    // a value holds a line break and CsvNewlines::Refuse was asked for
    SeparatorCollision,  // a value holds the field separator and no other could be chosen
};

struct CsvImportOptions {
    CsvReadOptions read;
    bool hasHeader = true;  // false: the fields are named "Column 1", "Column 2", ...
    // Empty: the column named "email", "e-mail" or "mail" (any case), else the one whose values
    // look like addresses. kNoEmailField: none. Else a header name (exact, then ignoring case).
    // Import only; Append keeps the document's e-mail field.
    std::string emailField;
    CsvNewlines newlines = CsvNewlines::Blank;
};

// What an import did, for the user. Row numbers count as a spreadsheet does (header = row 1).
struct CsvImportReport {
    CsvEncoding encoding = CsvEncoding::Utf8;
    bool hadByteOrderMark = false;
    char csvSeparator = ',';
    std::vector<std::string> fieldNames;  // the header's, in the document's byte form
    std::size_t recordCount = 0;
    std::vector<std::size_t> raggedRows;  // more or fewer fields than the header
    std::vector<std::size_t> emptyRows;   // every value empty: no record made
    std::size_t lineBreakValues = 0;
    std::vector<std::size_t> lineBreakRows;
    bool separatorChanged = false;        // values held the old separator; data.separator is new
    std::string previousSeparator;
    std::string separator;                // the document's after the import
    std::string emailField;               // after the import
    bool emailFromValues = false;         // chosen because its values look like addresses
    bool columnsByName = false;           // Append: columns matched to the fields by name
    std::vector<std::string> unusedColumns;  // Append by name: columns the document has no field for
    std::vector<std::string> missingFields;  // Append by name: fields the file has no column for
};

// Decodes and splits the file. Returns Ok, BadEncoding or UnclosedQuote (with *error).
[[nodiscard]] CsvImportStatus ReadCsvFile(std::string_view bytes, const CsvReadOptions& options, CsvFile& out,
                                          std::string* error = nullptr);

// Import: replaces the records, the field names, the e-mail field and, when a value holds the
// document's separator, the separator (with one that no value holds). The header row never
// becomes a record; rows whose values are all empty are skipped; rows of another width than the
// header are kept as they are and reported. Afterwards the lists hold at least one record and one
// field entry. On any status but Ok nothing of `data` is changed and *error names the row and
// the field where that applies.
[[nodiscard]] CsvImportStatus ImportCsv(const CsvFile& file, const CsvImportOptions& options, RecordData& data,
                                        CsvImportReport* report = nullptr, std::string* error = nullptr);
[[nodiscard]] CsvImportStatus ImportCsv(std::string_view bytes, const CsvImportOptions& options, RecordData& data,
                                        CsvImportReport* report = nullptr, std::string* error = nullptr);

// Append: adds the rows (after the header, when there is one) as records at the end and changes
// nothing else, except that a lone empty record (a new document's) is replaced and that the
// separator may be changed while no record has text. With a header that names at least one field
// of the document (exactly, else ignoring case) the columns are taken by name in the document's
// field order, fields without a column left empty and columns without a field left out (both
// reported); otherwise by position. Returns what ImportCsv does; SeparatorCollision when the records already use the
// separator that a value holds.
[[nodiscard]] CsvImportStatus AppendCsv(const CsvFile& file, const CsvImportOptions& options, RecordData& data,
                                        CsvImportReport* report = nullptr, std::string* error = nullptr);
[[nodiscard]] CsvImportStatus AppendCsv(std::string_view bytes, const CsvImportOptions& options, RecordData& data,
                                        CsvImportReport* report = nullptr, std::string* error = nullptr);

// The report as lines for the user (the first says how many records were read and how).
std::vector<std::string> DescribeCsvImport(const CsvImportReport& report, bool appended);

// Export: UTF-8 with a byte-order mark (so spreadsheets take it as UTF-8), a header row of every
// field entry, then one row per record with text, split into as many values as there are field
// entries (the last keeps any further separators), with `separator` between them and CR LF after
// each row. Returns false with kEmptySeparatorMessage's case: the document's separator is empty.
[[nodiscard]] bool ExportCsv(const CRecordList& records, const std::vector<std::string>& fieldEntries,
                             std::string_view documentSeparator, char separator, std::string& out);

// True when `value` (blanks around it ignored) has the form local@domain.tld, alone or inside
// "Name <...>".
bool LooksLikeEmailAddress(std::string_view value);
