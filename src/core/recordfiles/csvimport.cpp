/*
 * Turns CSV bytes into document records and records back into CSV. Reading decodes the bytes,
 * settles the CSV separator and parses the rows into a CsvFile; import and append then build a
 * Table from it, choose a document separator that no value holds and join each row into one record
 * text. Table and report are locals filled along the way, and the document is changed after the
 * last check, so a refused import leaves it as it was. Export goes the other way and splits each
 * record text at the document's separator.
 */
#include "recordfiles/csvimport.h"

#include <algorithm>

#include "recordfiles/csvwriter.h"
#include "recordfiles/recordfile.h"

namespace {

// Enough rows to judge which column holds addresses without reading a large file twice.
constexpr std::size_t kEmailSampleRows = 500;
// The separators an import may switch to when a value holds the document's, in this order.
constexpr const char* kSeparatorChoices[] = {";", "|", "\t", ",", "~", "^"};
constexpr const char* kEmailFieldNames[] = {"email", "e-mail", "mail"};
constexpr std::size_t kListedRows = 10;

// Line breaks do not count as blanks here, so Trimmed leaves them at the ends of a value.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A row's values are converted one after another, so comparing with the last entry is enough to
// list a row once however many of its values had breaks.
void NoteRow(std::vector<std::size_t>& rows, std::size_t number)
{
    if (rows.empty() || rows.back() != number)
        rows.push_back(number);
}

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// Falls back to the 1-based position for an empty name or a value beyond the header: with two
// names, index 2 gives "field 3".
std::string FieldLabel(const std::vector<std::string>& names, std::size_t index)
{
    if (index < names.size() && !names[index].empty())
        return "field " + Quoted(names[index]);
    return "field " + std::to_string(index + 1);
}

std::string SeparatorLabel(std::string_view separator)
{
    // A tab between quotes could not be told from blanks in a message, so it is spelled out.
    return separator == "\t" ? std::string("TAB") : Quoted(separator);
}

// Each line break (CR LF, LF or CR) as one blank.
std::string BlankForLineBreaks(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    // CR LF between two letters leaves one blank between them; LF CR counts as two breaks and
    // leaves two.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
            continue;  // the LF that follows gives the blank
        out.push_back(value[i] == '\r' || value[i] == '\n' ? ' ' : value[i]);
    }
    return out;
}

// The rows of a file in the document's byte form, with the header's names apart.
struct Table {
    // One name per field of the first row. The size of this list is the width that rows are
    // compared with.
    std::vector<std::string> names;
    // Runs parallel to numbers: entry r of both belongs to the same row, so the two must grow
    // together. A row may be shorter or longer than names.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> numbers;  // the spreadsheet row number of each row
};

// Takes one value into the document and applies the line-break choice.
bool ConvertValue(std::string_view utf8, std::size_t rowNumber, const std::vector<std::string>& names,
                  std::size_t index, CsvNewlines newlines, CsvImportReport& report, std::string& out,
                  std::string* error)
{
    out = utf8;
    if (out.find_first_of("\r\n") == std::string::npos)
        return true;
    // The first value with a break ends the import under this choice, and the message names its
    // row and field.
    if (newlines == CsvNewlines::Refuse) {
        if (error)
            *error = "Row " + std::to_string(rowNumber) + ", " + FieldLabel(names, index) +
                     ": the value holds a line break; nothing was imported.";
        return false;
    }
    out = BlankForLineBreaks(out);
    // Counts values, whereas lineBreakRows counts rows: three such values in one row add 3 here
    // and one entry there.
    ++report.lineBreakValues;
    NoteRow(report.lineBreakRows, rowNumber);
    return true;
}

// Splits off the header, or makes up names when there is none, and converts the remaining rows.
// Returns false only when a data value is refused for its line break; the table and report are
// then partly filled, and the callers drop them.
bool BuildTable(const CsvFile& file, const CsvImportOptions& options, Table& table, CsvImportReport& report,
                std::string* error)
{
    std::size_t first = 0;
    if (options.hasHeader) {
        const CsvRow& header = file.rows.front();
        table.names.resize(header.fields.size());
        // A name with a line break counts in the report as a value does, so the header's row
        // number can appear among lineBreakRows.
        for (std::size_t i = 0; i < header.fields.size(); ++i) {
            // A line break in a name is never kept: the field list holds one line per name.
            (void)ConvertValue(header.fields[i], header.number, table.names, i, CsvNewlines::Blank, report,
                               table.names[i], nullptr);
        }
        first = 1;
    } else {
        // The first row sets the width here but is still data: first stays 0, so the loop below
        // reads it as well.
        for (std::size_t i = 0; i < file.rows.front().fields.size(); ++i)
            table.names.push_back("Column " + std::to_string(i + 1));
    }
    const std::size_t width = table.names.size();
    table.rows.reserve(file.rows.size() - first);
    table.numbers.reserve(file.rows.size() - first);
    for (std::size_t r = first; r < file.rows.size(); ++r) {
        const CsvRow& row = file.rows[r];
        std::vector<std::string> values(row.fields.size());
        bool allEmpty = true;
        for (std::size_t i = 0; i < row.fields.size(); ++i) {
            if (!ConvertValue(row.fields[i], row.number, table.names, i, options.newlines, report, values[i], error))
                return false;
            // Emptiness is exact: a row of empty fields is skipped, but one holding a single blank
            // is kept. A row without any fields leaves allEmpty true and is skipped too.
            allEmpty = allEmpty && values[i].empty();
        }
        if (allEmpty) {
            report.emptyRows.push_back(row.number);
            continue;
        }
        // Comes after the test for empty rows, so a short row with nothing in it is listed as
        // empty and not as ragged as well. The difference in width is reported, not repaired.
        if (row.fields.size() != width)
            report.raggedRows.push_back(row.number);
        table.rows.push_back(std::move(values));
        table.numbers.push_back(row.number);
    }
    // DescribeCsvImport takes the expected number of fields from this copy.
    report.fieldNames = table.names;
    return true;
}

// Searches row by row and stops at the first hit; the two outputs are written only then. An empty
// separator would be found in the first value there is, so callers must rule it out beforehand.
bool AnyValueHolds(const Table& table, std::string_view separator, std::size_t* rowIndex, std::size_t* field)
{
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        for (std::size_t i = 0; i < table.rows[r].size(); ++i) {
            if (table.rows[r][i].find(separator) != std::string::npos) {
                *rowIndex = r;
                *field = i;
                return true;
            }
        }
    }
    return false;
}

// The separator the records are joined by: the document's unless a value holds it; then, when
// `mayChange`, the first choice that no value holds.
bool ChooseSeparator(const Table& table, const std::string& current, bool mayChange, std::string& chosen,
                     std::string* error)
{
    std::size_t rowIndex = 0;
    std::size_t field = 0;
    // The test for an empty separator comes first and skips the search. An empty one counts as a
    // collision, so a replacement is sought for it as for one that a value holds.
    const bool collides = current.empty() || AnyValueHolds(table, current, &rowIndex, &field);
    if (!collides) {
        chosen = current;
        return true;
    }
    if (mayChange) {
        // With ";" as the current separator and a value "a;b|c", the ";" is passed over as the
        // current one, "|" is held by the value, and the tab is chosen if no value holds one.
        for (const char* candidate : kSeparatorChoices) {
            // Hits of the candidates go to throwaway variables, so rowIndex and field still hold
            // the position of the collision with the current separator if every choice fails.
            std::size_t unusedRow = 0;
            std::size_t unusedField = 0;
            if (candidate != current && !AnyValueHolds(table, candidate, &unusedRow, &unusedField)) {
                chosen = candidate;
                return true;
            }
        }
    }
    // rowIndex is a position in the table, and numbers turns it into the file's row number; the
    // two differ by the header and by skipped empty rows. An empty separator has no colliding row
    // and gets its own message.
    if (error) {
        if (current.empty())
            *error = kEmptySeparatorMessage;
        else
            *error = "Row " + std::to_string(table.numbers[rowIndex]) + ", " + FieldLabel(table.names, field) +
                     ": the value holds the field separator " + SeparatorLabel(current) +
                     (mayChange ? ", and so does some value for every other separator"
                                : ", which the document's records already use") +
                     "; nothing was imported.";
    }
    return false;
}

// The whole trimmed name must match, ignoring case: " E-Mail " does, "email address" does not.
bool IsEmailFieldName(std::string_view name)
{
    const std::string_view trimmed = Trimmed(name);
    for (const char* candidate : kEmailFieldNames) {
        if (EqualsIgnoringCase(trimmed, candidate))
            return true;
    }
    return false;
}

// The index of `wanted` among `names`: the exact name first, else one equal ignoring case; npos
// when there is none.
std::size_t FindName(const std::vector<std::string>& names, std::string_view wanted)
{
    // The exact pass goes first so that columns named "Name" and "name" can each be reached by
    // their own spelling. Within either pass the leftmost match wins.
    auto found = std::find(names.begin(), names.end(), wanted);
    if (found == names.end()) {
        found = std::find_if(names.begin(), names.end(),
                             [&](const std::string& name) { return EqualsIgnoringCase(name, wanted); });
    }
    return found == names.end() ? std::string::npos : static_cast<std::size_t>(found - names.begin());
}

// A telling name beats the values: the first column with one is taken, whatever the other columns
// hold. Failing that, the named column with the largest share of addresses in the sample wins, the
// leftmost on a tie. Nameless columns are passed over because the result is a name. fromValues is
// set only when the values decided.
std::string DetectEmailField(const Table& table, bool& fromValues)
{
    fromValues = false;
    for (const std::string& name : table.names) {
        if (!name.empty() && IsEmailFieldName(name))
            return name;
    }
    const std::size_t sample = std::min(kEmailSampleRows, table.rows.size());
    // One past the last column stands for "none found yet".
    std::size_t bestColumn = table.names.size();
    double bestShare = 0.0;
    for (std::size_t column = 0; column < table.names.size(); ++column) {
        if (table.names[column].empty())
            continue;
        // Empty and absent values enter neither count, so a column with 3 addresses and 400 gaps
        // still has a share of 1.0.
        std::size_t filled = 0;
        std::size_t addresses = 0;
        for (std::size_t r = 0; r < sample; ++r) {
            if (column >= table.rows[r].size() || table.rows[r][column].empty())
                continue;
            ++filled;
            addresses += LooksLikeEmailAddress(table.rows[r][column]) ? 1 : 0;
        }
        // Most of the column's values must be addresses, not one stray one among names.
        if (addresses == 0 || addresses * 2 < filled)
            continue;
        // Half is enough to get here: 2 addresses among 4 filled values pass with 0.5, while 1
        // among 3 fails because 2 < 3. An address is counted only after filled has grown, so the
        // divisor is at least 1.
        const double share = static_cast<double>(addresses) / static_cast<double>(filled);
        if (share > bestShare) {
            bestShare = share;
            bestColumn = column;
        }
    }
    if (bestColumn == table.names.size())
        return kNoEmailField;
    fromValues = true;
    return table.names[bestColumn];
}

// An empty request asks for detection, which cannot fail, since finding nothing gives
// kNoEmailField. Any other request must be kNoEmailField or name a column; otherwise the import is
// refused.
bool ResolveEmailField(const Table& table, const std::string& asked, std::string& chosen, bool& fromValues,
                       std::string* error)
{
    fromValues = false;
    if (asked.empty()) {
        chosen = DetectEmailField(table, fromValues);
        return true;
    }
    // Tested before the columns, so a column whose name equals kNoEmailField cannot be picked by
    // asking for it.
    if (asked == kNoEmailField) {
        chosen = kNoEmailField;
        return true;
    }
    const std::size_t column = FindName(table.names, asked);
    if (column != std::string::npos) {
        // Takes the column's own spelling: asked for "EMAIL", a file with the column "Email" gives
        // "Email".
        chosen = table.names[column];
        return true;
    }
    if (error)
        *error = "No column of the file is named " + Quoted(asked) + "; nothing was imported.";
    return false;
}

std::string Join(const std::vector<std::string>& values, std::string_view separator)
{
    // Counts one separator per value, one more than the text will hold, so the reserved space
    // suffices for all the appends.
    std::size_t size = 0;
    for (const std::string& value : values)
        size += value.size() + separator.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text.append(separator);
        text.append(values[i]);
    }
    return text;
}

std::vector<CRecord> MakeRecords(const Table& table, std::string_view separator)
{
    std::vector<CRecord> records;
    records.reserve(table.rows.size());
    // A short row joins to fewer separators; nothing pads it to the table's width.
    for (const std::vector<std::string>& values : table.rows)
        records.push_back(CRecord{Join(values, separator), 1, 0});
    return records;
}

// For Append by name: the column of each document field entry (npos when the file has none, or
// the name is empty), when at least one field names a column of the file.
bool MatchColumns(const std::vector<std::string>& fieldEntries, const std::vector<std::string>& names,
                  std::vector<std::size_t>& columns)
{
    // The result runs parallel to fieldEntries: for the fields "Name" and "City" and the columns
    // "city", "x" and "name" it is {2, 0}. One match is enough to return true; the other fields
    // keep npos.
    columns.assign(fieldEntries.size(), std::string::npos);
    bool anyMatch = false;
    for (std::size_t f = 0; f < fieldEntries.size(); ++f) {
        if (fieldEntries[f].empty())
            continue;
        columns[f] = FindName(names, fieldEntries[f]);
        anyMatch = anyMatch || columns[f] != std::string::npos;
    }
    return anyMatch;
}

std::string RowList(const std::vector<std::size_t>& rows)
{
    // Thirteen rows are given as the first ten and then "and 3 more", which bounds the length of
    // the line.
    std::string text = rows.size() == 1 ? "row " : "rows ";
    for (std::size_t i = 0; i < rows.size() && i < kListedRows; ++i) {
        if (i > 0)
            text.append(", ");
        text.append(std::to_string(rows[i]));
    }
    if (rows.size() > kListedRows)
        text.append(" and " + std::to_string(rows.size() - kListedRows) + " more");
    return text;
}

// The start that import and append share: resets the report, copies what reading found out about
// the file and fills the table.
CsvImportStatus Prepare(const CsvFile& file, const CsvImportOptions& options, Table& table, CsvImportReport& report,
                        std::string* error)
{
    report = CsvImportReport();
    report.encoding = file.encoding;
    report.hadByteOrderMark = file.hadByteOrderMark;
    report.csvSeparator = file.separator;
    // Must come before BuildTable, which looks at the first row without asking whether there is
    // one.
    if (file.rows.empty()) {
        if (error)
            *error = "The file holds no rows; nothing was imported.";
        return CsvImportStatus::NoRows;
    }
    if (!BuildTable(file, options, table, report, error))
        return CsvImportStatus::LineBreakRefused;
    return CsvImportStatus::Ok;
}

}  // namespace

// Parses into a local and moves it to out at the end, so a failed read leaves the caller's CsvFile
// as it was.
CsvImportStatus ReadCsvFile(std::string_view bytes, const CsvReadOptions& options, CsvFile& out, std::string* error)
{
    DecodedCsvText decoded;
    if (!DecodeCsvBytes(bytes, options.encoding, decoded, error))
        return CsvImportStatus::BadEncoding;
    CsvFile file;
    file.encoding = decoded.encoding;
    file.hadByteOrderMark = decoded.hadByteOrderMark;
    // A separator of 0 asks for detection. It works on the decoded text, so the encoding has to be
    // settled first.
    file.separator = options.separator != 0 ? options.separator : DetectCsvSeparator(decoded.utf8);
    if (!ReadCsv(decoded.utf8, file.separator, file.rows, error))
        return CsvImportStatus::UnclosedQuote;
    out = std::move(file);
    return CsvImportStatus::Ok;
}

// Replaces the records, field list, separator and e-mail field together. The report is handed over
// only on success; a refusal shows in the status and the error text.
CsvImportStatus ImportCsv(const CsvFile& file, const CsvImportOptions& options, RecordData& data,
                          CsvImportReport* report, std::string* error)
{
    CsvImportReport local;
    Table table;
    const CsvImportStatus prepared = Prepare(file, options, table, local, error);
    if (prepared != CsvImportStatus::Ok)
        return prepared;
    std::string emailField;
    if (!ResolveEmailField(table, options.emailField, emailField, local.emailFromValues, error))
        return CsvImportStatus::UnknownEmailField;
    // Every record is replaced, so nothing holds the old separator any longer.
    std::string separator;
    if (!ChooseSeparator(table, data.separator, true, separator, error))
        return CsvImportStatus::SeparatorCollision;

    std::vector<CRecord> records = MakeRecords(table, separator);
    // Counted before the placeholder below is added, so a file with just a header reports 0
    // records while the document gets one empty record.
    local.recordCount = records.size();
    if (records.empty())
        records.push_back(CRecord{});
    std::vector<std::string> fields = table.names;
    if (fields.empty())
        fields.emplace_back();
    // Compared now, because data.separator is overwritten below and the old value would be lost to
    // the report.
    local.separatorChanged = separator != data.separator;
    local.previousSeparator = data.separator;
    local.separator = separator;
    local.emailField = emailField;

    // Nothing is refused from here on. Record texts and separator must change together: a text can
    // be split again only by the separator it was joined with.
    data.records.Assign(std::move(records));
    data.fieldEntries = std::move(fields);
    data.separator = separator;
    data.emailField = emailField;
    if (report)
        *report = std::move(local);
    return CsvImportStatus::Ok;
}

// Adds rows behind the existing records and leaves the document's field list and e-mail field
// alone. Columns go to fields by name when the header shares at least one with the document,
// otherwise by position.
CsvImportStatus AppendCsv(const CsvFile& file, const CsvImportOptions& options, RecordData& data,
                          CsvImportReport* report, std::string* error)
{
    CsvImportReport local;
    Table table;
    const CsvImportStatus prepared = Prepare(file, options, table, local, error);
    if (prepared != CsvImportStatus::Ok)
        return prepared;

    std::vector<std::size_t> columns;
    // Without a header the names are made up ("Column 1" and so on), so they are not matched
    // against the document's fields.
    if (options.hasHeader && MatchColumns(data.fieldEntries, table.names, columns)) {
        local.columnsByName = true;
        std::vector<bool> used(table.names.size(), false);
        for (std::size_t f = 0; f < columns.size(); ++f) {
            // A field with an empty name cannot match a column; it stays empty in the new records
            // and is not reported as missing.
            if (columns[f] != std::string::npos)
                used[columns[f]] = true;
            else if (!data.fieldEntries[f].empty())
                local.missingFields.push_back(data.fieldEntries[f]);
        }
        for (std::size_t c = 0; c < table.names.size(); ++c) {
            if (!used[c])
                local.unusedColumns.push_back(table.names[c]);
        }
        for (std::vector<std::string>& values : table.rows) {
            // Rebuilds the row in the order of the document's fields, so it ends with one value
            // per field. With columns {2, npos}, the row a, b, c becomes c and an empty value. A
            // row too short to reach its column leaves that field empty too.
            std::vector<std::string> ordered(columns.size());
            for (std::size_t f = 0; f < columns.size(); ++f) {
                if (columns[f] != std::string::npos && columns[f] < values.size())
                    ordered[f] = std::move(values[columns[f]]);
            }
            values = std::move(ordered);
        }
    }

    // Records with text are already joined by the current separator and would split differently
    // under another, so it may change only while every record is empty.
    const bool anyText = std::any_of(data.records.Records().begin(), data.records.Records().end(),
                                      [](const CRecord& record) { return !record.text.empty(); });
    std::string separator;
    // Runs after the reordering, so a separator inside a column that was left out does not stop
    // the append.
    if (!ChooseSeparator(table, data.separator, !anyText, separator, error))
        return CsvImportStatus::SeparatorCollision;

    std::vector<CRecord> records = MakeRecords(table, separator);
    local.recordCount = records.size();
    local.separatorChanged = separator != data.separator;
    local.previousSeparator = data.separator;
    local.separator = separator;
    // The document's field is reported as it stands; options.emailField is not consulted when
    // appending.
    local.emailField = data.emailField;
    // A lone empty record, such as ImportCsv leaves for a file without data, is a placeholder and
    // gives way to the new records. When there is nothing to add, it stays.
    if (data.records.GetCount() == 1 && data.records.GetRecord(0).text.empty() && !records.empty())
        data.records.Assign(std::move(records));
    else
        data.records.InsertRange(data.records.GetCount(), std::move(records));
    data.separator = separator;
    if (report)
        *report = std::move(local);
    return CsvImportStatus::Ok;
}

// The forms taking bytes read first and hand the parsed file to the overload above. When reading
// fails, neither the document nor the report is touched.
CsvImportStatus ImportCsv(std::string_view bytes, const CsvImportOptions& options, RecordData& data,
                          CsvImportReport* report, std::string* error)
{
    CsvFile file;
    const CsvImportStatus status = ReadCsvFile(bytes, options.read, file, error);
    return status == CsvImportStatus::Ok ? ImportCsv(file, options, data, report, error) : status;
}

CsvImportStatus AppendCsv(std::string_view bytes, const CsvImportOptions& options, RecordData& data,
                          CsvImportReport* report, std::string* error)
{
    CsvFile file;
    const CsvImportStatus status = ReadCsvFile(bytes, options.read, file, error);
    return status == CsvImportStatus::Ok ? AppendCsv(file, options, data, report, error) : status;
}

// Puts the report into sentences for the user, one per entry. The first line is given in every
// case; the others appear only when there is something to tell.
std::vector<std::string> DescribeCsvImport(const CsvImportReport& report, bool appended)
{
    std::vector<std::string> lines;
    std::string first = std::string(appended ? "Appended " : "Imported ") + std::to_string(report.recordCount) +
                        (report.recordCount == 1 ? " record" : " records") + " (" +
                        CsvEncodingName(report.encoding) + (report.hadByteOrderMark ? " with byte-order mark" : "") +
                        ", separator " + CsvSeparatorName(report.csvSeparator) + ").";
    lines.push_back(first);
    // Appending does not choose an e-mail field, so this line belongs to an import.
    if (!appended) {
        std::string email = "E-mail field: " + report.emailField;
        if (report.emailFromValues)
            email += " (its values look like addresses)";
        lines.push_back(email + ".");
    }
    if (appended && report.columnsByName) {
        std::string byName = "Columns taken by name into the document's fields";
        if (!report.unusedColumns.empty()) {
            byName += "; left out: ";
            for (std::size_t i = 0; i < report.unusedColumns.size(); ++i)
                byName += (i > 0 ? ", " : "") + Quoted(report.unusedColumns[i]);
        }
        if (!report.missingFields.empty()) {
            byName += "; left empty: ";
            for (std::size_t i = 0; i < report.missingFields.size(); ++i)
                byName += (i > 0 ? ", " : "") + Quoted(report.missingFields[i]);
        }
        lines.push_back(byName + ".");
    }
    // Rows 4 and 9 in a file of three columns give "2 rows have more or fewer than 3 fields, kept
    // as they are: rows 4, 9."
    if (!report.raggedRows.empty())
        lines.push_back(std::to_string(report.raggedRows.size()) +
                        (report.raggedRows.size() == 1 ? " row has" : " rows have") + " more or fewer than " +
                        std::to_string(report.fieldNames.size()) + " fields, kept as they are: " +
                        RowList(report.raggedRows) + ".");
    if (!report.emptyRows.empty())
        lines.push_back(std::to_string(report.emptyRows.size()) + " empty " +
                        (report.emptyRows.size() == 1 ? "row" : "rows") + " skipped: " + RowList(report.emptyRows) +
                        ".");
    if (report.lineBreakValues > 0)
        lines.push_back(std::to_string(report.lineBreakValues) +
                        (report.lineBreakValues == 1 ? " value" : " values") +
                        " had line breaks, each now a blank: " + RowList(report.lineBreakRows) + ".");
    if (report.separatorChanged)
        lines.push_back("The field separator is now " + SeparatorLabel(report.separator) + ": values held " +
                        (report.previousSeparator.empty() ? std::string("none was set")
                                                          : SeparatorLabel(report.previousSeparator)) + ".");
    return lines;
}

// Writes the field names as the header row and then one row per record with text. The result is
// built in a local, and out is replaced at the end.
bool ExportCsv(const CRecordList& records, const std::vector<std::string>& fieldEntries,
               std::string_view documentSeparator, char separator, std::string& out)
{
    // Without a separator the record texts cannot be split into fields, so the export is refused
    // and out keeps its contents.
    if (documentSeparator.empty())
        return false;
    // The UTF-8 byte-order mark, by which spreadsheet programs recognise the encoding.
    std::string text = "\xEF\xBB\xBF";
    std::vector<std::string> values;
    AppendCsvRow(text, fieldEntries, separator);
    // At least one column, so that a document without field names still has its record texts
    // written.
    const std::size_t width = std::max<std::size_t>(1, fieldEntries.size());
    for (const CRecord& record : records.Records()) {
        if (record.text.empty())
            continue;
        // Starts each record from empty values, so a record with too few fields ends in empty ones
        // and not in those of the record before.
        values.assign(width, std::string());
        std::string_view rest = record.text;
        for (std::size_t i = 0; i < width; ++i) {
            // The last column takes all that remains, separators included: with two fields,
            // "a;b;c" gives "a" and "b;c".
            const std::size_t at = i + 1 < width ? rest.find(documentSeparator) : std::string_view::npos;
            values[i] = rest.substr(0, at);
            if (at == std::string_view::npos)
                break;
            rest.remove_prefix(at + documentSeparator.size());
        }
        AppendCsvRow(text, values, separator);
    }
    out = std::move(text);
    return true;
}

// A check of shape for guessing a column, not a full test of address syntax: one "@" with text
// before it, no blanks or list and quoting marks, and a dot inside the domain.
bool LooksLikeEmailAddress(std::string_view value)
{
    value = Trimmed(value);
    // Reduces a display name followed by an address in angle brackets to the part between them. In
    // a value of 10 characters with "<" at index 4, the length is 10 - 4 - 2 = 4, indexes 5 to 8.
    const std::size_t open = value.rfind('<');
    if (open != std::string_view::npos && !value.empty() && value.back() == '>')
        value = value.substr(open + 1, value.size() - open - 2);
    const std::size_t at = value.find('@');
    if (at == 0 || at == std::string_view::npos || value.find('@', at + 1) != std::string_view::npos)
        return false;
    for (const char c : value) {
        // The cast matters where char is signed: the bytes of non-ASCII UTF-8 text would be
        // negative and count as control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == ';' || c == '<' || c == '>' || c == '"')
            return false;
    }
    const std::string_view domain = value.substr(at + 1);
    const std::size_t dot = domain.find('.');
    // The test for npos comes first: it also rules out an empty domain, on which back() would be
    // undefined.
    return dot != std::string_view::npos && dot > 0 && domain.back() != '.';
}
