#pragma once

class QEvent;

// True when `event` is the shortcut check of a key of Edit > Undo or Redo (Ctrl+Z, Alt+Backspace,
// Ctrl+Y, Ctrl+Shift+Z). A text field that leaves such an event unaccepted lets the window's
// Undo or Redo command take the key instead of its own undo.
bool IsUndoKeyCheck(const QEvent* event);
bool IsRedoKeyCheck(const QEvent* event);

// The name of the property that marks a text field whose text is document text: its undo is
// the document's stack, never its own.
inline constexpr const char* kDocumentUndoProperty = "documentUndo";
