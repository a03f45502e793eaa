/*
 * Draws a field-name row from back to front, as the inverted selection and focus rectangles work
 * on what is already painted. The name and the state of the preview mark come from the model
 * through the index. The e-mail field name is read through a pointer at each paint, so after a
 * change to it a repaint is enough.
 */
#include "records/fieldlistdelegate.h"

#include <QPainter>

#include "common/latin1.h"
#include "document/fieldlistmodel.h"
#include "records/listmarks.h"

CFieldListDelegate::CFieldListDelegate(QObject* parent)
    : CInPlaceDelegate(kMarkAreaWidth, parent)
{
}

void CFieldListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect& row = option.rect;
    const int left = row.left();
    const int top = row.top();
    const int right = row.left() + row.width();
    const int bottom = row.top() + row.height();

    painter->save();
    painter->fillRect(row, QColor(192, 192, 192));

    const QString name = index.data(Qt::DisplayRole).toString();
    const bool isEmail = m_pEmailFieldName && ToBytes(name) == *m_pEmailFieldName;
    const QRect textArea(left + 2, top + 1, (right - 18) - (left + 2), (bottom - 1) - (top + 1));
    painter->setFont(option.font);
    painter->setPen(isEmail ? QColor(0, 0, 255) : QColor(Qt::black));
    painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);

    listmarks::DrawMark(*painter, listmarks::Mark::Preview, right - kMarkAreaWidth, right, top, bottom,
                        index.data(CFieldListModel::PreviewedRole).toBool());

    painter->setPen(Qt::black);
    painter->drawLine(left, bottom - 1, right, bottom - 1);
    painter->drawLine(right - kMarkAreaWidth, top, right - kMarkAreaWidth, bottom);

    // In a row 200 pixels wide and 16 high at 0,0 this inverts x 1 to 183 and y 1 to 14, so the
    // column line at x 184 and the bottom line at y 15 keep their black.
    if (option.state & QStyle::State_Selected)
        listmarks::InvertRect(*painter, QRect(left + 1, top + 1, (right - 16) - (left + 1), (bottom - 1) - (top + 1)));
    if (option.state & QStyle::State_HasFocus)
        listmarks::DrawFocusRect(*painter, QRect(left + 2, top + 2, (right - 18) - (left + 2), (bottom - 2) - (top + 2)));
    painter->restore();
}
