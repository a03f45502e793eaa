#include "records/inplaceedit.h"

#include <QFocusEvent>
#include <QMetaObject>
#include <limits>

#include "common/undokeys.h"

CInPlaceEdit::CInPlaceEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    // QLineEdit cuts its text at 32767 characters by default; a longer record must come back
    // from the editor whole.
    setMaxLength(std::numeric_limits<int>::max());
    setObjectName(QStringLiteral("inPlaceEdit"));
    setAccessibleName(tr("Edit entry"));
}

bool CInPlaceEdit::event(QEvent* event)
{
    if ((IsUndoKeyCheck(event) && !isUndoAvailable()) || (IsRedoKeyCheck(event) && !isRedoAvailable()))
        return true;
    return QLineEdit::event(event);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Alt pressed alone lends the focus to the menu bar, which gives it back on Escape.
    if (m_bNotifyOnFocusLoss && event->reason() != Qt::MenuBarFocusReason)
        QMetaObject::invokeMethod(this, &CInPlaceEdit::focusLost, Qt::QueuedConnection);
}
