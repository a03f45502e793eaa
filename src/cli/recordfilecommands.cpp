#include <string>
#include <vector>

#include "clicommon.h"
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
    if (!ParseOrReport("import", args, {{"append", false}}, 2, 2, parsed))
        return kExitUsage;
    const std::string& documentPath = parsed.positional[0];
    const std::string& recordsPath = parsed.positional[1];
    const bool append = parsed.Has("append");

    CDocumentData document;
    if (!LoadCliDocument(documentPath, document, true) || !TakeJournalMarks(documentPath, document))
        return kExitUsage;

    std::string bytes;
    if (!ReadWholeFile(recordsPath, bytes)) {
        PrintError(append ? CantOpenMessage(recordsPath) : std::string(kFileExceptionMessage));
        return kExitUsage;
    }
    bytes = TextFileToUtf8(bytes);
    std::size_t count = 0;
    bool separatorFromHeader = false;
    if (append) {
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
    if (!RemoveMarkJournal(documentPath, &error))
        PrintError(error);
    if (separatorFromHeader)
        (void)WriteString(settings::kFieldSeparator, document.separator);
    std::fprintf(stderr, "%s %zu records.\n", append ? "Appended" : "Imported", count);
    return kExitOk;
}

int RunExport(const std::vector<std::string>& args)
{
    CliArguments parsed;
    if (!ParseOrReport("export", args, {{"separator", true}, {"header", false}}, 2, 2, parsed))
        return kExitUsage;
    const std::string& documentPath = parsed.positional[0];
    const std::string& outPath = parsed.positional[1];

    CDocumentData document;
    if (!LoadCliDocument(documentPath, document, false))
        return kExitUsage;
    const std::string newSeparator = parsed.Value("separator").value_or(document.separator);
    // The document's separator splits the records; the one written between the fields may be
    // empty (the fields are then joined without anything between them).
    if (document.separator.empty()) {
        PrintError(kEmptySeparatorMessage);
        return kExitUsage;
    }
    RecordData data{document.records, document.fieldNames, document.separator, document.emailFieldName};
    std::string error;
    switch (ExportRecordsFile(outPath, data, newSeparator, parsed.Has("header"), &error)) {
    case RecordFileStatus::Ok:
        return kExitOk;
    case RecordFileStatus::EmptySeparator:
        PrintError(kEmptySeparatorMessage);
        return kExitUsage;
    case RecordFileStatus::FileError:
        break;
    }
    PrintError(kFileExceptionMessage);
    return kExitUsage;
}
