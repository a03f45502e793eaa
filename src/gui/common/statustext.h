#pragma once

class QMainWindow;
class QString;

// Shows `text` in the status bar of `window` at once (repainted, so it is seen before a long
// step that keeps the event loop busy). `window` must not be null.
void ShowStatusText(QMainWindow* window, const QString& text);
