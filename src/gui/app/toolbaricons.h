#pragma once

#include <QIcon>

// The toolbar picture of command `commandId`: the desktop's icon theme when it has one for
// the command, else a small drawing of the program's own. Null for commands without one.
QIcon ToolBarIcon(int commandId);
