/*
 * Reads record files into the document, appends their lines to a record list and writes records
 * out again. ImportRecords, AppendRecords and ExportRecords work on text in memory, and the
 * functions taking a path add file access and character conversion around them. Import parses the
 * header and records into locals and changes the document only at the end. Append follows looser
 * line rules and skips a header without reading its values.
 */
#include "recordfiles/recordfile.h"

#include <algorithm>

#include "fileio/wholefile.h"
#include "text/textfile.h"
#include "text/utf8.h"
#include "settings/settingsaccess.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kDelimiterLabel = "Delimiter:";
constexpr std::string_view kEmailLabel = "Email:";
constexpr std::string_view kHeadingsLabel = "Headings:";
// Append reads lines through a 2048-byte buffer, so a longer line arrives in pieces.
constexpr std::size_t kAppendPieceLength = 2047;

// 9 to 13 are tab, LF, vertical tab, form feed and CR. The test does not depend on the locale.
bool IsWhiteSpace(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// Cuts the label off `rest` and returns the value up to the first CR LF; `rest` continues after
// that CR LF, or is empty when there was none.
std::string_view ReadLabelledLine(std::string_view& rest, std::size_t labelLength)
{
    // The caller must have matched the label already, since remove_prefix may not go past the end.
    // The returned value is a view into the same bytes as `rest`.
    rest.remove_prefix(labelLength);
    const std::size_t end = rest.find(kCrLf);
    const std::string_view value = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kCrLf.size());
    return value;
}

// The name of an "Email:" line: leading white space skipped, up to the next white space.
std::string FirstWord(std::string_view value)
{
    // " mail x" gives "mail"; a value of nothing but white space gives an empty name.
    std::size_t begin = 0;
    while (begin < value.size() && IsWhiteSpace(value[begin]))
        ++begin;
    std::size_t end = begin;
    while (end < value.size() && !IsWhiteSpace(value[end]))
        ++end;
    return std::string(value.substr(begin, end - begin));
}

// Consecutive separators give empty names; a trailing separator adds no empty last name.
std::vector<std::string> SplitHeadings(std::string_view line, std::string_view separator)
{
    // With ";" the line "A;;B;" gives "A", "" and "B". The separator must not be empty: it would
    // be found at 0 each time, the line would never get shorter and the loop would not end.
    // ImportRecords refuses an empty one beforehand.
    std::vector<std::string> names;
    while (!line.empty()) {
        const std::size_t at = line.find(separator);
        names.emplace_back(line.substr(0, at));
        line = at == std::string_view::npos ? std::string_view() : line.substr(at + separator.size());
    }
    return names;
}

std::string ChooseEmailField(const std::vector<std::string>& fields, const std::string& remembered,
                             const std::string& previous)
{
    // The remembered name comes first, compared without case, then the previous field if a heading
    // equals it exactly, then kNoEmailField. The heading's own spelling is returned: remembered
    // "EMAIL" and heading "Email" give "Email".
    std::string chosen;
    if (!remembered.empty()) {
        // Every matching heading takes the choice in turn, so the last one wins.
        for (const std::string& field : fields) {
            if (EqualsIgnoringCase(field, remembered))
                chosen = field;
        }
    }
    if (!chosen.empty())
        return chosen;
    if (!previous.empty() && previous != kNoEmailField && std::find(fields.begin(), fields.end(), previous) != fields.end())
        return previous;
    return kNoEmailField;
}

std::string BaseName(const std::string& path)
{
    // Only '/' ends a folder name; a path without one is returned whole.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

RecordFileStatus ImportRecords(std::string_view bytes, RecordData& data, std::string& rememberedEmailField,
                               ImportSummary* summary)
{
    if (data.separator.empty())
        return RecordFileStatus::EmptySeparator;

    // Everything is parsed before anything changes, so a refused header leaves the document alone.
    std::string_view rest = bytes;
    std::string separator = data.separator;
    bool separatorFromHeader = false;
    bool hasEmailLine = false;
    std::string emailName;
    std::vector<std::string> fields;
    // The other labels are looked for only after a "Delimiter:" line, and only in this order.
    // Without that line the whole text is records and the document's separator stays in use.
    if (StartsWithIgnoringCase(rest, kDelimiterLabel)) {
        // The value is taken untrimmed, so "Delimiter: ;" gives a separator of a space and a
        // semicolon.
        separator = std::string(ReadLabelledLine(rest, kDelimiterLabel.size()));
        if (separator.empty())
            return RecordFileStatus::EmptySeparator;  // the headings could not be split by it
        separatorFromHeader = true;
        if (StartsWithIgnoringCase(rest, kEmailLabel)) {
            hasEmailLine = true;
            emailName = FirstWord(ReadLabelledLine(rest, kEmailLabel.size()));
        }
        if (StartsWithIgnoringCase(rest, kHeadingsLabel))
            fields = SplitHeadings(ReadLabelledLine(rest, kHeadingsLabel.size()), separator);
    }

    std::vector<CRecord> records;
    // An empty line becomes an empty record, but a final CR LF adds none: "a\r\n\r\nb\r\n" gives
    // three records.
    while (!rest.empty()) {
        const std::size_t end = rest.find(kCrLf);
        records.push_back(CRecord{std::string(rest.substr(0, end)), 1, 0});
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kCrLf.size());
    }
    if (records.empty())
        records.push_back(CRecord{});
    if (fields.empty())
        fields.emplace_back();

    // From here on the document changes, and no return for a refusal may follow. The remembered
    // name must be replaced before ChooseEmailField uses it.
    if (hasEmailLine)
        rememberedEmailField = emailName;
    // Must come before `fields` is moved into the document below, as the choice is made among its
    // names.
    data.emailField = ChooseEmailField(fields, rememberedEmailField, data.emailField);
    data.separator = separator;
    data.fieldEntries = std::move(fields);
    // Taken now because the move in the next statement gives the vector away.
    const std::size_t count = records.size();
    data.records.Assign(std::move(records));
    if (summary) {
        summary->separatorFromHeader = separatorFromHeader;
        summary->recordCount = count;
    }
    return RecordFileStatus::Ok;
}

std::size_t AppendRecords(std::string_view bytes, CRecordList& records)
{
    std::vector<std::string_view> lines;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // A CR is dropped only when an LF followed it; a CR that ends the text without an LF stays
        // in the record.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
    }

    std::size_t first = 0;
    // The three header lines are dropped unread. The minimum keeps the start within range when the
    // file has fewer lines, and then nothing is appended.
    if (!lines.empty() && lines[0].substr(0, kDelimiterLabel.size()) == kDelimiterLabel)
        first = std::min<std::size_t>(3, lines.size());

    std::vector<CRecord> appended;
    for (std::size_t i = first; i < lines.size(); ++i) {
        // A line of 5000 characters gives records of 2047, 2047 and 906 characters. An empty line
        // never enters this loop and so gives no record.
        for (std::string_view line = lines[i]; !line.empty();) {
            // Counted in characters, so a line of an ISO-8859-1 file is cut where it always was.
            std::size_t take = 0;
            // `n` counts characters while `take` counts bytes, moved on by DecodeCharacter, so a
            // multi-byte character is not split between two records.
            for (std::size_t n = 0; n < kAppendPieceLength && take < line.size(); ++n)
                (void)DecodeCharacter(line, take);
            appended.push_back(CRecord{std::string(line.substr(0, take)), 1, 0});
            line.remove_prefix(take);
        }
    }
    const std::size_t count = appended.size();
    records.InsertRange(records.GetCount(), std::move(appended));
    return count;
}

std::string ReplaceFieldSeparators(std::string_view text, std::string_view oldSeparator,
                                   std::string_view newSeparator, long fieldCount)
{
    // The count is signed, so zero and negative values end here too, before the subtraction below.
    if (text.empty() || oldSeparator.empty() || fieldCount <= 1)
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    long replaced = 0;
    std::size_t from = 0;
    // With a field count of 3, changing ";" to "," turns "a;b;c;d" into "a,b,c;d": the last field
    // takes the rest of the text and keeps its separators.
    while (replaced < fieldCount - 1) {
        const std::size_t at = text.find(oldSeparator, from);
        if (at == std::string_view::npos)
            break;
        result.append(text.substr(from, at - from));
        result.append(newSeparator);
        // The search goes on in the source text, so a new separator that contains the old one is
        // not replaced again.
        from = at + oldSeparator.size();
        ++replaced;
    }
    result.append(text.substr(from));
    return result;
}

RecordFileStatus ExportRecords(const CRecordList& records, const std::vector<std::string>& fieldEntries,
                               std::string_view separator, std::string_view emailField,
                               std::string_view newSeparator, bool includeHeader, std::string& out)
{
    if (separator.empty())
        return RecordFileStatus::EmptySeparator;
    std::string text;
    if (includeHeader) {
        text.append(kDelimiterLabel).append(newSeparator).append(kCrLf);
        text.append(kEmailLabel).append(emailField.empty() ? std::string_view(kNoEmailField) : emailField).append(kCrLf);
        // No CR LF is added after the headings, because each record written below brings its own
        // in front.
        text.append(kHeadingsLabel);
        // An empty name is left out with its separator, so a list ending in one keeps a trailing
        // separator; the importer then reads one field fewer.
        for (std::size_t i = 0; i < fieldEntries.size(); ++i) {
            if (fieldEntries[i].empty())
                continue;
            text.append(fieldEntries[i]);
            // The test is on the position in the list, not on the names still to come: "A", "",
            // "B" gives "A;B" with ";".
            if (i + 1 < fieldEntries.size())
                text.append(newSeparator);
        }
    }
    // Empty names count here as well, although the headings leave them out.
    const long fieldCount = static_cast<long>(fieldEntries.size());
    for (const CRecord& record : records.Records()) {
        if (record.text.empty())
            continue;
        // The line end goes before the record, so the text has none at its end, and without a
        // header it begins with CR LF.
        text.append(kCrLf);
        text.append(ReplaceFieldSeparators(record.text, separator, newSeparator, fieldCount));
    }
    out = std::move(text);
    return RecordFileStatus::Ok;
}

RecordFileStatus ImportRecordsFile(const std::string& path, RecordData& data, std::string& rememberedEmailField,
                                   ImportSummary* summary, std::string* error)
{
    // Tested before the file is read, so an empty separator is reported even when the file could
    // not be opened.
    if (data.separator.empty())
        return RecordFileStatus::EmptySeparator;
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error))
        return RecordFileStatus::FileError;
    // A local is used because the header flag is needed below even when the caller passes no
    // summary.
    ImportSummary local;
    const RecordFileStatus status = ImportRecords(TextFileToUtf8(bytes), data, rememberedEmailField, &local);
    // After a successful import data.separator already holds the header's value, so that is what
    // gets stored.
    if (status == RecordFileStatus::Ok && local.separatorFromHeader)
        (void)WriteString(settings::kFieldSeparator, data.separator);  // a setting, not the document: best effort
    // Written on a refused import too, and then holds the defaults, false and 0.
    if (summary)
        *summary = local;
    return status;
}

RecordFileStatus AppendRecordsFile(const std::string& path, CRecordList& records, std::size_t* appended,
                                   std::string* error)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error))
        return RecordFileStatus::FileError;
    const std::size_t count = AppendRecords(TextFileToUtf8(bytes), records);
    if (appended)
        *appended = count;
    return RecordFileStatus::Ok;
}

RecordFileStatus ExportRecordsFile(const std::string& path, const RecordData& data, std::string_view newSeparator,
                                   bool includeHeader, std::string* error)
{
    std::string text;
    const RecordFileStatus status =
        ExportRecords(data.records, data.fieldEntries, data.separator, data.emailField, newSeparator, includeHeader, text);
    // Returning before the write means a refused export does not touch a file already at that
    // path.
    if (status != RecordFileStatus::Ok)
        return status;
    if (!WriteFileAtomically(path, Utf8ToTextFile(text), error))
        return RecordFileStatus::FileError;
    return RecordFileStatus::Ok;
}

std::string CantOpenMessage(const std::string& path)
{
    return "Can't open " + BaseName(path);
}
