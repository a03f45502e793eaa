#pragma once

#include <string>

class QWidget;

// Reads the server and sender a run or a test mail needs, opening the Options dialog once when
// one is missing or the sender holds a line break (the server would refuse it at every
// attempt); false, after saying what is still wrong, when nothing may be sent. needsServer:
// false for a run that writes files only.
[[nodiscard]] bool TransportForRun(QWidget* parent, bool needsServer, std::string& server, std::string& sender);
