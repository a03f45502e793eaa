#pragma once

#include <QIcon>

// The program icon (a quill over a letter), drawn in several sizes. The same picture is
// installed for the desktop as packaging/quillery.svg.
QIcon ProgramIcon();
