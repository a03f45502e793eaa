/*
 * Recognises the undo and redo keys in ShortcutOverride events, which Qt sends to the focused
 * widget before it tries shortcuts.
 */
#include "common/undokeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace {

const QKeyEvent* KeyCheck(const QEvent* event)
{
    // Qt delivers this type as a QKeyEvent, so the cast holds.
    return event->type() == QEvent::ShortcutOverride ? static_cast<const QKeyEvent*>(event) : nullptr;
}

bool Is(const QKeyEvent* key, QKeyCombination combination)
{
    return key->keyCombination() == combination;
}

}  // namespace

bool IsUndoKeyCheck(const QEvent* event)
{
    const QKeyEvent* key = KeyCheck(event);
    // matches() follows the platform's bindings; the explicit combinations add keys it may lack.
    return key && (key->matches(QKeySequence::Undo) || Is(key, Qt::CTRL | Qt::Key_Z) ||
                   Is(key, Qt::ALT | Qt::Key_Backspace));
}

bool IsRedoKeyCheck(const QEvent* event)
{
    const QKeyEvent* key = KeyCheck(event);
    return key && (key->matches(QKeySequence::Redo) || Is(key, Qt::CTRL | Qt::Key_Y) ||
                   Is(key, Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
}
