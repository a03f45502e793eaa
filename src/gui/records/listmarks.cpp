/*
 * Builds the mark pictures and inverts rectangles for the list delegates. DrawMark centres a
 * cached picture in its column and inverts it when pressed. Both inverting functions save and
 * restore the painter, so the XOR mode does not leak into later drawing.
 */
#include "records/listmarks.h"

#include <QPainter>
#include <QPen>
#include <QRect>
#include <array>

namespace listmarks {

namespace {

const QColor kDarkGrey(128, 128, 128);
const QColor kLightGrey(192, 192, 192);

// Every picture sits in a sunken frame: dark grey above and left, light grey and white
// below and right, like a recessed button face.
void DrawSunkenFrame(QPainter& p)
{
    // The order settles the shared corners: the white lines come last and overwrite the dark grey
    // ends at (0,11) and (11,0).
    p.setPen(kDarkGrey);
    p.drawLine(0, 0, kMarkSize - 1, 0);
    p.drawLine(0, 0, 0, kMarkSize - 1);
    p.setPen(kLightGrey);
    p.drawLine(1, kMarkSize - 2, kMarkSize - 2, kMarkSize - 2);
    p.drawLine(kMarkSize - 2, 1, kMarkSize - 2, kMarkSize - 2);
    p.setPen(Qt::white);
    p.drawLine(0, kMarkSize - 1, kMarkSize - 1, kMarkSize - 1);
    p.drawLine(kMarkSize - 1, 0, kMarkSize - 1, kMarkSize - 1);
}

QPixmap MakePicture(Mark mark)
{
    QPixmap picture(kMarkSize, kMarkSize);
    QPainter p(&picture);
    // Pixels 1 to 9 each way, which is what the frame lines at 0, 10 and 11 leave free.
    const QRect inner(1, 1, kMarkSize - 3, kMarkSize - 3);
    switch (mark) {
    case Mark::Preview:
        p.fillRect(picture.rect(), kLightGrey);
        p.setPen(Qt::black);
        p.drawEllipse(2, 2, 5, 5);        // lens
        p.drawLine(7, 7, 9, 9);           // handle
        p.drawLine(7, 8, 8, 9);
        p.setPen(Qt::white);
        p.drawPoint(4, 3);                // glint
        break;
    case Mark::Active:
        p.fillRect(picture.rect(), kLightGrey);
        p.fillRect(inner, QColor(0, 255, 0));
        break;
    case Mark::Inactive:
        p.fillRect(picture.rect(), kLightGrey);
        p.fillRect(inner, QColor(255, 0, 0));
        break;
    case Mark::Sent:
        p.fillRect(picture.rect(), Qt::white);
        p.setPen(Qt::black);
        p.drawLine(inner.topLeft(), inner.bottomRight());
        p.drawLine(inner.topRight(), inner.bottomLeft());
        break;
    case Mark::NotSent:
        p.fillRect(picture.rect(), Qt::white);
        break;
    }
    DrawSunkenFrame(p);
    return picture;
}

}  // namespace

const QPixmap& Picture(Mark mark)
{
    // The enum value is the index, so this list must keep the order of Mark, and a new mark needs
    // an entry here and a larger array size.
    static const std::array<QPixmap, 5> pictures = {MakePicture(Mark::Preview), MakePicture(Mark::Active),
                                                    MakePicture(Mark::Inactive), MakePicture(Mark::Sent),
                                                    MakePicture(Mark::NotSent)};
    return pictures[static_cast<std::size_t>(mark)];
}

void DrawMark(QPainter& painter, Mark mark, int left, int right, int top, int bottom, bool pressed)
{
    // For a column from 184 to 200 this gives x = (384 - 12) / 2 = 186, two pixels free on either
    // side.
    const int x = (left + right - kMarkSize) / 2;
    const int y = (top + bottom - kMarkSize) / 2;
    painter.drawPixmap(x, y, Picture(mark));
    if (pressed)
        InvertRect(painter, QRect(x, y, kMarkSize, kMarkSize));
}

void InvertRect(QPainter& painter, const QRect& rect)
{
    if (rect.isEmpty())
        return;
    painter.save();
    // XOR with white flips every colour bit: grey 192 becomes 63 and black becomes white.
    // Inverting the same rectangle twice restores it.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(rect, Qt::white);
    painter.restore();
}

void DrawFocusRect(QPainter& painter, const QRect& rect)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is shrunk
    // by one to stay inside `rect`.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

}  // namespace listmarks
