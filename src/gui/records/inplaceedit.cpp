#include "records/inplaceedit.h"

#include <QMetaObject>

CInPlaceEdit::CInPlaceEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setObjectName(QStringLiteral("inPlaceEdit"));
    setAccessibleName(tr("Edit entry"));
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (m_bNotifyOnFocusLoss)
        QMetaObject::invokeMethod(this, &CInPlaceEdit::focusLost, Qt::QueuedConnection);
}
