/*
 * Splits CSV text into numbered rows of fields and guesses which separator a text uses. Both jobs
 * run the same single-pass parser: reading lets it go to the end of the text and reports an
 * unclosed quote, while detection runs it once per candidate over a limited sample and compares
 * the row widths. The parser fills the caller's vector as it goes, so rows read before a failure
 * remain there. No state is kept between calls.
 */
#include "recordfiles/csvreader.h"

#include <tuple>

namespace {

constexpr std::size_t kDetectionRows = 50;

// One pass over the text; stops after `rowLimit` rows. Returns false on an unclosed quote with
// the number of the row where it starts in *openRow.
bool Parse(std::string_view text, char separator, std::size_t rowLimit, std::vector<CsvRow>& rows,
           std::size_t* openRow)
{
    std::size_t at = 0;
    std::size_t rowNumber = 0;
    const std::size_t size = text.size();
    const auto atLineEnd = [&](std::size_t i) { return text[i] == '\r' || text[i] == '\n'; };
    const auto skipLineEnd = [&](std::size_t i) {
        if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n')
            return i + 2;
        return i + 1;
    };

    // The limit counts stored rows only, so skipped empty lines raise rowNumber without using up
    // the sample.
    while (at < size && rows.size() < rowLimit) {
        ++rowNumber;
        if (atLineEnd(at)) {
            at = skipLineEnd(at);
            continue;
        }
        CsvRow row;
        row.number = rowNumber;
        bool rowEnded = false;
        // Each pass reads one field. After a separator the loop runs again even at the end of the
        // text, so "a," gives two fields, the second empty.
        while (!rowEnded) {
            std::string field;
            if (at < size && text[at] == '"') {
                const std::size_t opened = rowNumber;
                ++at;
                bool closed = false;
                while (at < size) {
                    const std::size_t quote = text.find('"', at);
                    if (quote == std::string_view::npos) {
                        break;
                    }
                    field.append(text.substr(at, quote - at));
                    at = quote + 1;
                    // Two quotes in a row stand for one: "a""b" appends a, then a quote, then b,
                    // and the last quote closes the value.
                    if (at < size && text[at] == '"') {
                        field.push_back('"');
                        ++at;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (!closed) {
                    *openRow = opened;
                    return false;
                }
            }
            // Reads a whole unquoted field, or whatever follows a closing quote up to the next
            // separator or line end.
            const std::size_t start = at;
            while (at < size && text[at] != separator && !atLineEnd(at))
                ++at;
            field.append(text.substr(start, at - start));
            row.fields.push_back(std::move(field));
            if (at >= size) {
                rowEnded = true;
            } else if (text[at] == separator) {
                ++at;
            } else {
                at = skipLineEnd(at);
                rowEnded = true;
            }
        }
        rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace

bool ReadCsv(std::string_view text, char separator, std::vector<CsvRow>& rows, std::string* error)
{
    std::vector<CsvRow> parsed;
    std::size_t openRow = 0;
    // The largest size_t serves as no row limit. Parsing into a local vector keeps partial rows
    // from reaching the caller.
    if (!Parse(text, separator, static_cast<std::size_t>(-1), parsed, &openRow)) {
        if (error)
            *error = "Row " + std::to_string(openRow) + ": a quoted value is not closed before the end of the file.";
        return false;
    }
    rows = std::move(parsed);
    return true;
}

char DetectCsvSeparator(std::string_view text)
{
    char best = kCsvSeparatorCandidates[0];
    std::tuple<bool, std::size_t, std::size_t> bestScore{false, 0, 0};
    for (const char candidate : kCsvSeparatorCandidates) {
        std::vector<CsvRow> rows;
        std::size_t openRow = 0;
        // A quote left open by the cut after the sample still leaves the rows read before it.
        (void)Parse(text, candidate, kDetectionRows, rows, &openRow);
        if (rows.empty())
            continue;
        const std::size_t width = rows.front().fields.size();
        std::size_t consistent = 0;
        for (const CsvRow& row : rows)
            consistent += row.fields.size() == width ? 1 : 0;
        // Tuples compare left to right: splitting at all, then consistent rows, then width. For
        // the rows "a;b,c" and "1;2", the comma scores (true, 1, 2) and the semicolon (true, 2,
        // 2), so the semicolon wins.
        const std::tuple<bool, std::size_t, std::size_t> score{width > 1, width > 1 ? consistent : 0, width};
        // Strictly greater, so on a tie the earlier candidate stays.
        if (score > bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

std::string CsvSeparatorName(char separator)
{
    if (separator == '\t')
        return "TAB";
    return std::string("\"") + separator + "\"";
}
