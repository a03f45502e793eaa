#pragma once

#include <QString>

class QLabel;
class QWidget;

// A new label showing `text` with `buddy` as the field its accelerator focuses; `buddy` takes the
// text without its '&' and ':' as its accessible name. The caller's layout owns the label.
QLabel* BuddyLabel(const QString& text, QWidget* buddy);
