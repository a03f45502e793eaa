#pragma once

#include <string>
#include <vector>

#include "cliargs.h"
#include "document/documentdata.h"

// Exit codes of quillery-cli.
inline constexpr int kExitOk = 0;        // every processed record delivered (or the command succeeded)
inline constexpr int kExitFailed = 1;    // a record failed
inline constexpr int kExitUsage = 2;     // usage or document error: nothing changed on disk
inline constexpr int kExitNoLock = 3;    // the mail lock was not obtained
inline constexpr int kExitProblems = 4;  // the check found problems (send: those records were not sent)

// One line on stderr.
void PrintError(const std::string& line);

// A usage error of `command`: one line on stderr; returns kExitUsage.
int UsageError(const std::string& command, const std::string& reason);

// Parses the sub-command's arguments; on failure prints the usage error and returns false.
[[nodiscard]] bool ParseOrReport(const std::string& command, const std::vector<std::string>& args,
                                 const std::vector<OptionSpec>& options, std::size_t minPositional,
                                 std::size_t maxPositional, CliArguments& out);

// Loads the document at `path` and takes its records over into the list. A missing file gives a
// new document when `createWhenMissing`. Prints the reason and returns false when the file cannot
// be read or is not a document.
[[nodiscard]] bool LoadCliDocument(const std::string& path, CDocumentData& document, bool createWhenMissing);

// Writes the document atomically; prints the reason and returns false on failure.
[[nodiscard]] bool SaveCliDocument(const std::string& path, const CDocumentData& document);

// The first active record with text, the one a run takes first, into `index`; prints the reason
// and returns false when there is none.
[[nodiscard]] bool FindFirstActiveRecord(const CRecordList& records, std::size_t& index);

int RunPreview(const std::vector<std::string>& args);
int RunSend(const std::vector<std::string>& args);
int RunImport(const std::vector<std::string>& args);
int RunExport(const std::vector<std::string>& args);
int RunSet(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);
int RunCheckServer(const std::vector<std::string>& args);
