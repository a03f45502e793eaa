#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/preflight.h"
#include "cliargs.h"
#include "document/documentdata.h"

// The check's input for a document: its templates and fields, the line width from the
// settings, the sender and the server's SIZE when known. The body is not copied: the input
// reads document's, which must outlive it unchanged.
[[nodiscard]] MailingCheckInput MakeCheckInput(const CDocumentData& document, const std::string& sender,
                                               std::optional<std::uint64_t> maxMailSize,
                                               bool writeBack = true);

// The value of `--name` as a number from `minimum` on. Nothing when the option is absent;
// false after printing a usage error of `command` when it is not such a number.
[[nodiscard]] bool ParseNumberOption(const CliArguments& parsed, const char* name, const char* command,
                                     std::uint64_t minimum, std::optional<std::uint64_t>& value);

// Every finding on its own line ("record N: ...") on `out`.
void PrintFindings(std::FILE* out, const std::vector<CheckFinding>& findings);
