/*
 * Paints the program icon in code: one vector drawing is rendered at six pixel sizes, and
 * ProgramIcon() collects them into a QIcon built on first use.
 */
#include "common/programicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn in a 64-unit square and scaled, so every size shows the same picture.
QPixmap DrawIcon(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 16 the factor is 0.25, so the 2.5-unit outline becomes 0.625 pixels wide.
    painter.scale(size / 64.0, size / 64.0);

    // The letter.
    painter.setPen(QPen(QColor(0x2b, 0x4a, 0x7a), 2.5));
    painter.setBrush(QColor(0xf4, 0xf1, 0xe6));
    painter.drawRoundedRect(QRectF(4, 18, 50, 38), 3, 3);
    painter.drawPolyline(QPolygonF({QPointF(4, 20), QPointF(29, 40), QPointF(54, 20)}));

    // The quill.
    QPainterPath feather;
    feather.moveTo(22, 50);
    feather.cubicTo(30, 30, 44, 12, 62, 4);
    feather.cubicTo(56, 20, 42, 38, 22, 50);
    painter.setPen(QPen(QColor(0x6b, 0x3e, 0x12), 1.5));
    painter.setBrush(QColor(0xd9, 0x8c, 0x2b));
    painter.drawPath(feather);
    painter.drawLine(QPointF(22, 50), QPointF(48, 22));
    return pixmap;
}

}  // namespace

QIcon ProgramIcon()
{
    // Built once, at the first call, which must come after the application object exists, since
    // QPixmap needs it.
    static const QIcon icon = [] {
        QIcon result;
        for (int size : {16, 22, 32, 48, 64, 128})
            result.addPixmap(DrawIcon(size));
        return result;
    }();
    return icon;
}
