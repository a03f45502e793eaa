#pragma once

#include <optional>
#include <string>

#include "transport/mailform.h"

class QWidget;

// Reads the server and sender a run or a test mail needs, opening the Options dialog once when
// one is missing or the sender holds a line break (the server would refuse it at every
// attempt); false, after saying what is still wrong, when nothing may be sent. needsServer:
// false for a run that writes files only.
[[nodiscard]] bool TransportForRun(QWidget* parent, bool needsServer, std::string& server, std::string& sender);

// The mail form of "Send Options"/"Mail Format" for a run or a test mail; nothing, after saying
// why, when it is the standard form and that cannot be composed here.
[[nodiscard]] std::optional<MailFormat> MailFormatForRun(QWidget* parent);
