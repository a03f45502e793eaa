/*
 * Brings records from a record file or CSV file into a document, and writes them back out. Import
 * loads the document, folds in leftover marks, changes the copy in memory and then saves it; every
 * failure before that returns without saving. Export builds its whole output as one string before
 * it writes anything. Both choose between CSV and the plain record format before the document is
 * loaded.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "clicommon.h"
#include "csvcommands.h"
#include "fileio/wholefile.h"
#include "text/textfile.h"
#include "recordfiles/recordfile.h"
#include "run/markjournal.h"
#include "settings/settingsaccess.h"

namespace {

// A journal still written by a run means the document is in use; one left by an ended run
// carries marks that must survive the rewrite.
bool TakeJournalMarks(const std::string& path, CDocumentData& document)
{
    std::string error;
    // The marks go into the records in memory, so they last only once the caller saves the
    // document. Any status other than Busy or Error lets the import go on.
    const JournalStatus status = ApplyMarkJournal(path, document.records, nullptr, &error);
    if (status == JournalStatus::Busy || status == JournalStatus::Error) {
        PrintError(error);
        return false;
    }
    return true;
}

}  // namespace

int RunImport(const std::vector<std::string>& args)
{
    CliArguments parsed;
    std::vector<OptionSpec> options{{"append", false}};
    for (const OptionSpec& option : CsvImportOptionSpecs())
        options.push_back(option);
    if (!ParseOrReport("import", args, options, 2, 2, parsed))
        return kExitUsage;
    const std::string& documentPath = parsed.positional[0];
    const std::string& recordsPath = parsed.positional[1];
    const bool append = parsed.Has("append");
    bool csv = false;
    if (!ChooseCsvImport(parsed, recordsPath, csv))
        return kExitUsage;

    CDocumentData document;
    // The order matters: marks are applied while the records still stand as loaded, before the
    // import appends to them or replaces them.
    if (!LoadCliDocument(documentPath, document, true) || !TakeJournalMarks(documentPath, document))
        return kExitUsage;

    std::string bytes;
    if (!ReadWholeFile(recordsPath, bytes)) {
        PrintError(append ? CantOpenMessage(recordsPath) : std::string(kFileExceptionMessage));
        return kExitUsage;
    }
    // A CSV file is decoded by its own rules (Windows-1252 rather than ISO-8859-1).
    if (!csv)
        bytes = TextFileToUtf8(bytes);
    // Stays 0 for a CSV import, which is why the closing count line is printed only for the other
    // format.
    std::size_t count = 0;
    bool separatorFromHeader = false;
    if (csv) {
        if (!ImportCsvIntoDocument(parsed, recordsPath, bytes, append, document))
            return kExitUsage;
    } else if (append) {
        // Appending is given the record list alone, so this branch leaves the separator and e-mail
        // field as loaded.
        count = AppendRecords(bytes, document.records);
    } else {
        RecordData data{document.records, document.fieldNames, document.separator, document.emailFieldName};
        // One command per process, so the remembered e-mail field starts empty.
        std::string rememberedEmailField;
        ImportSummary summary;
        if (ImportRecords(bytes, data, rememberedEmailField, &summary) != RecordFileStatus::Ok) {
            PrintError(kEmptySeparatorMessage);
            return kExitUsage;
        }
        count = summary.recordCount;
        separatorFromHeader = summary.separatorFromHeader;
    }
    document.RebuildFieldNames();
    if (!SaveCliDocument(documentPath, document))
        return kExitUsage;
    std::string error;
    // The journal goes only after the save succeeded, since until then it may hold the sole stored
    // copy of the marks. A failed removal is reported but the import still counts as done.
    if (!RemoveMarkJournal(documentPath, &error))
        PrintError(error);
    // The setting follows the document: an import that failed earlier never reaches it, and a
    // failed write here does not change the exit code.
    if (separatorFromHeader)
        (void)WriteString(settings::kFieldSeparator, document.separator);
    if (!csv)
        std::fprintf(stderr, "%s %zu records.\n", append ? "Appended" : "Imported", count);
    return kExitOk;
}

int RunExport(const std::vector<std::string>& args)
{
    CliArguments parsed;
    std::vector<OptionSpec> options{{"separator", true}, {"header", false}};
    for (const OptionSpec& option : CsvExportOptionSpecs())
        options.push_back(option);
    if (!ParseOrReport("export", args, options, 2, 2, parsed))
        return kExitUsage;
    const std::string& documentPath = parsed.positional[0];
    const std::string& outPath = parsed.positional[1];
    bool csv = false;
    if (!ChooseCsvExport(parsed, outPath, csv))
        return kExitUsage;

    CDocumentData document;
    if (!LoadCliDocument(documentPath, document, false))
        return kExitUsage;
    std::string text;
    if (csv) {
        if (!ExportDocumentAsCsv(parsed, outPath, document, text))
            return kExitUsage;
    } else {
        // An option given as an empty string still counts as given, so it is kept; only a missing
        // option falls back to the document's separator.
        const std::string newSeparator = parsed.Value("separator").value_or(document.separator);
        // The document's separator splits the records; the one written between the fields may be
        // empty (the fields are then joined without anything between them).
        if (ExportRecords(document.records, document.fieldNames, document.separator, document.emailFieldName,
                          newSeparator, parsed.Has("header"), text) != RecordFileStatus::Ok) {
            PrintError(kEmptySeparatorMessage);
            return kExitUsage;
        }
        text = Utf8ToTextFile(text);
    }
    // "-" writes to standard output, so an export can feed another program.
    if (outPath == "-") {
        // Output is buffered, so a full disk or closed pipe may show only at the flush; both
        // results are checked. Empty text passes, as 0 bytes written equals its size.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            PrintError(kFileExceptionMessage);
            return kExitUsage;
        }
        return kExitOk;
    }
    if (!WriteFileAtomically(outPath, text)) {
        PrintError(kFileExceptionMessage);
        return kExitUsage;
    }
    return kExitOk;
}
