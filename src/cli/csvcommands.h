#pragma once

#include <string>
#include <vector>

#include "cliargs.h"
#include "document/documentdata.h"

// The CSV side of quillery-cli import and export.

// The options import and export take for CSV files, added to their record-file options.
std::vector<OptionSpec> CsvImportOptionSpecs();
std::vector<OptionSpec> CsvExportOptionSpecs();

// Whether `path` is read or written as CSV: "--format csv" or "records" decides, else a name
// ending in .csv or .tsv (any case) means CSV. Prints a usage error and returns false for another
// format, or for CSV-only options given with the record-file form (and the reverse).
[[nodiscard]] bool ChooseCsvImport(const CliArguments& parsed, const std::string& path, bool& csv);
[[nodiscard]] bool ChooseCsvExport(const CliArguments& parsed, const std::string& path, bool& csv);

// Imports (or appends) the CSV bytes into the document and prints what it did to stderr. Prints
// the reason and returns false, leaving the document alone, when the file is refused.
[[nodiscard]] bool ImportCsvIntoDocument(const CliArguments& parsed, const std::string& path, const std::string& bytes,
                                         bool append, CDocumentData& document);

// The document's records as CSV text; prints the reason and returns false when the document's
// separator is empty or the --separator option is not one character.
[[nodiscard]] bool ExportDocumentAsCsv(const CliArguments& parsed, const std::string& path,
                                       const CDocumentData& document, std::string& out);
