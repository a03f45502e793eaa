#pragma once

class QWidget;

// The Send Options command: fills the Options dialog from the transport settings and the
// settings file (writing every key it reads back at once, so Cancel still leaves them in the
// file), runs it modally over `parent`, stores everything on OK (SaveTransportSettings for
// server and sender), and re-applies the tool-tip setting either way. Returns true on OK.
bool RunSendOptions(QWidget* parent);
