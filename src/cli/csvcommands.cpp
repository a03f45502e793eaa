/*
 * Decides whether an import or export works on CSV, turns the command-line options into CSV
 * settings and hands the data to the CSV reader or writer. The two Choose functions share
 * ChooseFormat, which settles the form first and then refuses options that belong to the other
 * one. ImportCsvIntoDocument and ExportDocumentAsCsv do not look at --format themselves, so the
 * choice has to be made before they are called. Each function that can fail prints its reason and
 * returns false, which leaves the caller only the exit code to pick.
 */
#include "csvcommands.h"

#include <cstdio>

#include "clicommon.h"
#include "recordfiles/csvimport.h"
#include "recordfiles/recordfile.h"

namespace {

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix)
{
    // The length test comes first because the subtraction would wrap around for a shorter text and
    // substr would throw. For "list.CSV" and ".csv" it compares from position 8 - 4 = 4, so ".CSV"
    // matches.
    return text.size() >= suffix.size() && EqualsIgnoringCase(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

bool IsTsvPath(const std::string& path)
{
    return EndsWithIgnoringCase(path, ".tsv");
}

bool ChooseFormat(const std::string& command, const CliArguments& parsed, const std::string& path,
                  const std::vector<std::string>& csvOnly, const std::vector<std::string>& recordsOnly, bool& csv)
{
    const std::optional<std::string> format = parsed.Value("format");
    if (format && *format != "csv" && *format != "records") {
        UsageError(command, "unknown format '" + *format + "' (csv or records)");
        return false;
    }
    // An explicit format beats the file name. With "--format records" and "list.csv", csv becomes
    // false, and the loop below then refuses an import that also gives --encoding.
    csv = format ? *format == "csv" : EndsWithIgnoringCase(path, ".csv") || IsTsvPath(path);
    for (const std::string& name : csv ? recordsOnly : csvOnly) {
        if (parsed.Has(name)) {
            UsageError(command, "option '--" + name + "' applies to " + (csv ? "record files" : "CSV files") + " only");
            return false;
        }
    }
    return true;
}

// One character, or "TAB"/"\t" for the tab; never a quote or a line end.
bool ParseSeparator(const std::string& command, const std::string& text, char& separator)
{
    // The tab has three spellings, the last being a backslash followed by the letter t. Otherwise
    // the length is counted in bytes, so an empty text and a character that takes several bytes in
    // UTF-8 are both refused.
    if (text == "TAB" || text == "tab" || text == "\\t")
        separator = '\t';
    else if (text.size() == 1 && text != "\"" && text != "\r" && text != "\n")
        separator = text[0];
    else {
        UsageError(command, "a CSV separator is one character other than a quote or a line end, or TAB");
        return false;
    }
    return true;
}

}  // namespace

std::vector<OptionSpec> CsvImportOptionSpecs()
{
    return {{"format", true},      {"separator", true}, {"encoding", true},
            {"email-field", true}, {"newlines", true},  {"no-header", false}};
}

std::vector<OptionSpec> CsvExportOptionSpecs()
{
    return {{"format", true}};
}

bool ChooseCsvImport(const CliArguments& parsed, const std::string& path, bool& csv)
{
    return ChooseFormat("import", parsed, path, {"separator", "encoding", "email-field", "newlines", "no-header"}, {},
                        csv);
}

bool ChooseCsvExport(const CliArguments& parsed, const std::string& path, bool& csv)
{
    // Export has no option here that is limited to CSV; only --header is tied to record files,
    // since CSV output has its own header row.
    return ChooseFormat("export", parsed, path, {}, {"header"}, csv);
}

bool ImportCsvIntoDocument(const CliArguments& parsed, const std::string& path, const std::string& bytes, bool append,
                           CDocumentData& document)
{
    CsvImportOptions options;
    if (const auto separator = parsed.Value("separator")) {
        if (!ParseSeparator("import", *separator, options.read.separator))
            return false;
    } else if (IsTsvPath(path)) {
        // Reached only without --separator, so an explicit separator wins over the .tsv ending.
        // For other names the separator keeps the default of CsvImportOptions.
        options.read.separator = '\t';
    }
    if (const auto encoding = parsed.Value("encoding")) {
        if (!ParseCsvEncoding(*encoding, options.read.encoding)) {
            UsageError("import", "unknown encoding '" + *encoding + "' (auto, utf-8, windows-1252, iso-8859-1)");
            return false;
        }
    }
    if (const auto newlines = parsed.Value("newlines")) {
        if (*newlines != "blank" && *newlines != "refuse") {
            UsageError("import", "--newlines takes blank or refuse");
            return false;
        }
        options.newlines = *newlines == "refuse" ? CsvNewlines::Refuse : CsvNewlines::Blank;
    }
    if (const auto emailField = parsed.Value("email-field")) {
        // Tested before the value itself, so with --append even a valid column name is refused.
        if (append) {
            UsageError("import", "--email-field applies to import without --append");
            return false;
        }
        if (emailField->empty()) {
            UsageError("import", "--email-field needs a column name or (none)");
            return false;
        }
        options.emailField = *emailField;
    }
    options.hasHeader = !parsed.Has("no-header");

    // All option checks lie above this point, so a bad option returns before the records or field
    // names are handed to the importer.
    RecordData data{document.records, document.fieldNames, document.separator, document.emailFieldName};
    CsvImportReport report;
    std::string error;
    const CsvImportStatus status = append ? AppendCsv(bytes, options, data, &report, &error)
                                          : ImportCsv(bytes, options, data, &report, &error);
    if (status != CsvImportStatus::Ok) {
        PrintError(path + ": " + error);
        return false;
    }
    // The summary goes out through PrintError although the import succeeded, which keeps it off
    // stdout.
    for (const std::string& line : DescribeCsvImport(report, append))
        PrintError(line);
    return true;
}

bool ExportDocumentAsCsv(const CliArguments& parsed, const std::string& path, const CDocumentData& document,
                         std::string& out)
{
    // The file name sets only the default; "out.tsv" with "--separator ;" is written with
    // semicolons.
    char separator = IsTsvPath(path) ? '\t' : ',';
    if (const auto given = parsed.Value("separator")) {
        if (!ParseSeparator("export", *given, separator))
            return false;
    }
    // Two separators are passed: the document's own, which divides the fields inside a record's
    // text, and the one to write between CSV columns.
    if (!ExportCsv(document.records, document.fieldNames, document.separator, separator, out)) {
        PrintError(kEmptySeparatorMessage);
        return false;
    }
    return true;
}
