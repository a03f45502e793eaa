/*
 * Shared steps of the sub-commands: parsing with error reports, loading and saving a document, and
 * finding the first record to use. Failures are printed here as one line on stderr, so callers
 * need only return their exit code. A loaded or new document has its records taken over before its
 * field names are rebuilt.
 */
#include "clicommon.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

#include "document/documentfile.h"
#include "settings/settingsaccess.h"

void PrintError(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

int UsageError(const std::string& command, const std::string& reason)
{
    PrintError("quillery-cli " + command + ": " + reason + " (see quillery-cli --help)");
    return kExitUsage;
}

bool ParseOrReport(const std::string& command, const std::vector<std::string>& args,
                   const std::vector<OptionSpec>& options, std::size_t minPositional, std::size_t maxPositional,
                   CliArguments& out)
{
    std::string error;
    if (ParseCliArguments(args, options, minPositional, maxPositional, out, &error))
        return true;
    UsageError(command, error);
    return false;
}

bool LoadCliDocument(const std::string& path, CDocumentData& document, bool createWhenMissing)
{
    struct stat info {};
    // lstat does not follow links, so a dangling symlink counts as existing and goes to the
    // loader. Errors other than ENOENT go there too, rather than passing for a new document.
    if (createWhenMissing && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        // A new document starts with the last separator used, as the data-fields pane does.
        document.separator = ReadString(settings::kFieldSeparator);
        document.records.TakeLoadedRecords();
        document.RebuildFieldNames();
        return true;
    }
    std::string error;
    if (!LoadDocumentFile(path, document, &error)) {
        // The format error is a fixed text without the path, so the path is put in front; other
        // reasons are printed unchanged.
        PrintError(error == kUnexpectedFileFormat ? path + ": " + error : error);
        return false;
    }
    document.records.TakeLoadedRecords();
    if (document.fieldNames.empty())
        document.fieldNames.emplace_back();
    document.RebuildFieldNames();
    return true;
}

bool SaveCliDocument(const std::string& path, const CDocumentData& document)
{
    std::string error;
    if (SaveDocumentFile(path, document, &error))
        return true;
    PrintError(error);
    return false;
}

bool FindFirstActiveRecord(const CRecordList& records, std::size_t& index)
{
    index = 0;
    // The bound is tested first, so no record past the end is read. If record 0 is inactive and
    // record 1 is active but empty, index stops at 2.
    while (index < records.GetCount() &&
           (records.GetRecord(index).active == 0 || records.GetRecord(index).text.empty()))
        ++index;
    if (index < records.GetCount())
        return true;
    PrintError("The document has no active record with text.");
    return false;
}
