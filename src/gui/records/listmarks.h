#pragma once

#include <QPixmap>

class QPainter;
class QRect;

// The small pictures and the row frame shared by the owner-drawn lists (record list, field
// list). The pictures are drawn once per process on first use and shared; GUI thread only.
namespace listmarks {

inline constexpr int kRowHeight = 16;
inline constexpr int kMarkSize = 12;
inline constexpr int kMarkColumnWidth = 16;

enum class Mark { Preview, Active, Inactive, Sent, NotSent };

// The 12 x 12 picture of `mark`, with its sunken frame.
const QPixmap& Picture(Mark mark);

// Draws `mark` centred in the column [left, right) of the row [top, bottom); with `pressed`
// the picture's rectangle is inverted (a preview that is pending or open).
void DrawMark(QPainter& painter, Mark mark, int left, int right, int top, int bottom, bool pressed = false);

// Inverts the colours of `rect` (selection) on a raster surface.
void InvertRect(QPainter& painter, const QRect& rect);

// A dotted rectangle that inverts what it covers, the usual focus mark of the rows.
void DrawFocusRect(QPainter& painter, const QRect& rect);

}  // namespace listmarks
