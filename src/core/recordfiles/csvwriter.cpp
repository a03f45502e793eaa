/*
 * Builds CSV text in memory: WriteCsv passes one growing string to AppendCsvRow for each row, so
 * rows simply follow one another.
 */
#include "recordfiles/csvwriter.h"

void AppendCsvRow(std::string& out, const std::vector<std::string>& fields, char separator)
{
    // A row without fields does not come here and gives a bare CR LF.
    if (fields.size() == 1 && fields.front().empty()) {
        out.append("\"\"\r\n");
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        if (i > 0)
            out.push_back(separator);
        // With ';' as separator, a"b is written as "a""b", while a,b stays unquoted.
        const bool quoted = field.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string::npos;
        if (!quoted) {
            out.append(field);
            continue;
        }
        out.push_back('"');
        for (const char c : field) {
            if (c == '"')
                out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    out.append("\r\n");
}

std::string WriteCsv(const std::vector<std::vector<std::string>>& rows, char separator)
{
    std::string out;
    for (const std::vector<std::string>& row : rows)
        AppendCsvRow(out, row, separator);
    return out;
}
