/*
 * Supplies the toolbar icon for a command id. A table pairs each id with a drawing function and,
 * for some, a desktop theme name; the theme's icon is taken when the current theme has it,
 * otherwise the drawing is painted at three sizes. The drawing functions share a 16-unit grid and
 * a few helpers for pages, rows and arrows. Each sets the pen and brush it needs, because the
 * helpers leave theirs changed on the painter.
 */
#include "app/toolbaricons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/commandids.h"

namespace {

// Drawn on a 16 x 16 grid, scaled for larger sizes.
using Drawing = void (*)(QPainter&);

const QColor kInk(0x30, 0x30, 0x38);
const QColor kPaper(0xfb, 0xfb, 0xf4);
const QColor kBlue(0x2f, 0x62, 0xb5);

void Page(QPainter& p, QRectF r)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

void DrawNew(QPainter& p) { Page(p, QRectF(3.5, 1.5, 9, 13)); }

void DrawOpen(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(0xe8, 0xc0, 0x5a));
    p.drawRect(QRectF(1.5, 4.5, 12, 9));
    p.setBrush(QColor(0xf5, 0xd7, 0x84));
    // The slanted front is painted after the back and hides its lower part.
    p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
}

void DrawSave(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kBlue);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.drawRect(QRectF(3.5, 9.5, 9, 5));
}

void DrawUndo(QPainter& p)
{
    p.setPen(QPen(kBlue, 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise: from the
    // top, 200 degrees round to just past the bottom. The arrowhead below sits at the arc's
    // starting end.
    p.drawArc(QRectF(4, 4, 9, 9), 90 * 16, -200 * 16);
    p.setBrush(kBlue);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(1, 4), QPointF(8, 0.5), QPointF(8, 7.5)}));
}

void DrawCut(QPainter& p)
{
    p.setPen(QPen(kInk, 1.2));
    p.drawLine(QPointF(4, 1), QPointF(10, 10));
    p.drawLine(QPointF(12, 1), QPointF(6, 10));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 10, 4, 4));
    p.drawEllipse(QRectF(10, 10, 4, 4));
}

void DrawCopy(QPainter& p)
{
    Page(p, QRectF(1.5, 1.5, 8, 10));
    // Painted second, so the sheet in front hides the overlapping part of the one behind.
    Page(p, QRectF(6.5, 4.5, 8, 10));
}

void DrawPaste(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(0xb0, 0x80, 0x50));
    p.drawRect(QRectF(1.5, 2.5, 10, 12));
    p.setBrush(QColor(0x90, 0x90, 0x90));
    p.drawRect(QRectF(4.5, 1.5, 4, 2));
    Page(p, QRectF(6.5, 6.5, 8, 9));
}

void DrawFont(QPainter& p)
{
    QFont font(QStringLiteral("Serif"));
    // The size is in grid units and grows with the painter's scale, so the letter is 28 pixels
    // high in the 32-pixel icon.
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
}

// The arrow points right either way; the flag only picks the half it lies in. Into the page it
// runs from 1 to 8, ending on a page that starts at 7.5; out of it, from 8 to 15.
void Arrow(QPainter& p, bool intoPage)
{
    p.setPen(QPen(QColor(0x2a, 0x8a, 0x3a), 2));
    const double from = intoPage ? 1 : 8;
    const double to = intoPage ? 8 : 15;
    // The shaft stops 2 units before the tip; its square cap adds 1 more, to where the head is
    // just as high as the shaft, so no corner sticks out.
    p.drawLine(QPointF(from, 8), QPointF(to - 2, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x8a, 0x3a));
    p.drawPolygon(QPolygonF({QPointF(to, 8), QPointF(to - 4, 4), QPointF(to - 4, 12)}));
}

// Takes the page's left edge, as RecordRows does, so both must get the x given to Page and be
// called after it, or the sheet would cover them.
void TextLines(QPainter& p, double left)
{
    p.setPen(QPen(kInk, 1));
    for (double y : {5.5, 8.5, 11.5})
        p.drawLine(QPointF(left + 2, y), QPointF(left + 6, y));
}

void RecordRows(QPainter& p, double left)
{
    p.setPen(QPen(kInk, 1));
    for (double y : {5.5, 8.5, 11.5}) {
        p.setBrush(QColor(0x40, 0xb0, 0x40));
        // Reaches 1 unit above and below y, which centres the square on its line.
        p.drawRect(QRectF(left + 1.5, y - 1, 2, 2));
        p.drawLine(QPointF(left + 4.5, y), QPointF(left + 7, y));
    }
}

void DrawImportMessage(QPainter& p) { Page(p, QRectF(7.5, 1.5, 8, 13)); TextLines(p, 7.5); Arrow(p, true); }
void DrawExportMessage(QPainter& p) { Page(p, QRectF(0.5, 1.5, 8, 13)); TextLines(p, 0.5); Arrow(p, false); }
void DrawImportRecords(QPainter& p) { Page(p, QRectF(7.5, 1.5, 8, 13)); RecordRows(p, 7.5); Arrow(p, true); }
void DrawExportRecords(QPainter& p) { Page(p, QRectF(0.5, 1.5, 8, 13)); RecordRows(p, 0.5); Arrow(p, false); }

void DrawSend(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
}

void DrawAbort(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0x30, 0x30));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(11, 5), QPointF(5, 11));
}

void DrawContextHelp(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(1, 12), QPointF(4, 9), QPointF(6, 14), QPointF(8, 13),
                             QPointF(6, 8), QPointF(10, 8)}));
    QFont font;
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kBlue);
    p.drawText(QRectF(8, 0, 8, 11), Qt::AlignCenter, QStringLiteral("?"));
}

// A null theme name means the icon is always drawn. The drawing is required in every entry, as it
// is called without a test when the theme has nothing to offer.
struct IconSpec {
    int commandId;
    const char* themeName;
    Drawing draw;
};

const IconSpec kIcons[] = {
    {command::kFileNew, "document-new", DrawNew},
    {command::kFileOpen, "document-open", DrawOpen},
    {command::kFileSave, "document-save", DrawSave},
    {command::kEditUndo, "edit-undo", DrawUndo},
    {command::kEditCut, "edit-cut", DrawCut},
    {command::kEditCopy, "edit-copy", DrawCopy},
    {command::kEditPaste, "edit-paste", DrawPaste},
    {command::kSelectMessageFont, "preferences-desktop-font", DrawFont},
    {command::kImportMessage, nullptr, DrawImportMessage},
    {command::kExportMessage, nullptr, DrawExportMessage},
    {command::kImportRecords, nullptr, DrawImportRecords},
    {command::kExportRecords, nullptr, DrawExportRecords},
    {command::kSend, "mail-send", DrawSend},
    {command::kAbortSend, "process-stop", DrawAbort},
    {command::kContextHelp, "help-contextual", DrawContextHelp},
};

// Each size is painted afresh rather than scaled from one bitmap, so edges stay sharp: size 24
// scales the grid by 1.5 and 32 by 2. The divisor must stay 16.0, as whole-number division would
// turn 1.5 into 1.
QIcon Drawn(Drawing draw)
{
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        draw(painter);
        // Painting has to be finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon ToolBarIcon(int commandId)
{
    for (const IconSpec& icon : kIcons) {
        if (icon.commandId != commandId)
            continue;
        // Asked first because fromTheme() gives an empty icon for a name the theme lacks, which
        // would leave the button blank.
        if (icon.themeName && QIcon::hasThemeIcon(QLatin1String(icon.themeName)))
            return QIcon::fromTheme(QLatin1String(icon.themeName));
        return Drawn(icon.draw);
    }
    // A command without a table entry gets a null icon.
    return {};
}
