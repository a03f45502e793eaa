#pragma once

#include <optional>
#include <string>

#include "cliargs.h"
#include "document/documentdata.h"
#include "transport/mailform.h"

// Checks "--mail-format": false, with the usage error of `command` printed, for a value other
// than "classic" or "standard". Touches nothing else, so a bad command line changes no file.
[[nodiscard]] bool CheckMailFormatOption(const std::string& command, const CliArguments& parsed);

// The form of the mails: "--mail-format" when given (checked before), else the setting
// "Send Options"/"Mail Format" (read and written back). Nothing, with the reason printed, when
// the standard form is chosen but cannot be composed here.
[[nodiscard]] std::optional<MailFormat> ChosenMailFormat(const CliArguments& parsed, bool writeBack = true);

// Before a classic run: one warning line on stderr when the templates, the sender or an active
// record hold text the classic form cannot carry as written.
void WarnAboutClassicForm(const CDocumentData& document, const std::string& sender);
