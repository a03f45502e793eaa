#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Reading CSV text (RFC 4180, tolerant of what spreadsheets and hand edits produce):
// - fields are split at the separator; a field starting with a double quote runs to the next
//   lone double quote and may hold separators, line breaks and doubled quotes ("" for ");
// - rows end at CR LF, LF or CR; a missing line end after the last row is fine;
// - a double quote inside an unquoted field is taken literally, text after a closing quote is
//   appended to the field (as spreadsheets read `"ab"c`);
// - nothing is trimmed; an empty line holds no row and is skipped;
// - rows may have different numbers of fields: the caller decides what that means.

struct CsvRow {
    std::vector<std::string> fields;
    // The row's number as a spreadsheet shows it: 1 for the first row, counting skipped empty
    // lines too; a row whose values hold line breaks counts once.
    std::size_t number = 0;
};

// The separators a file may use, in the order that breaks ties: , ; TAB |
inline constexpr char kCsvSeparatorCandidates[] = {',', ';', '\t', '|'};

// Reads every row of `text` split by `separator`. Returns false when a quoted field is not closed
// before the end of the text; then *error names the row where it starts and `rows` is left alone.
[[nodiscard]] bool ReadCsv(std::string_view text, char separator, std::vector<CsvRow>& rows,
                           std::string* error = nullptr);

// The candidate that splits the first rows (up to 50) most consistently: most rows with the
// first row's number of fields, that number above one, then more fields. "," when none
// splits anything.
char DetectCsvSeparator(std::string_view text);

// "," ";" "|" or "TAB": the separator as a person reads it in a message.
std::string CsvSeparatorName(char separator);
