#pragma once

#include <QRect>

class QFont;

// Converts the dialog-unit geometry of the program's form layouts to pixels for `font`: a
// horizontal unit is a quarter of the font's average character width, a vertical unit an
// eighth of its height.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    int X(int units) const { return units * m_nBaseX / 4; }
    int Y(int units) const { return units * m_nBaseY / 8; }
    QRect Rect(int x, int y, int width, int height) const { return QRect(X(x), Y(y), X(width), Y(height)); }

private:
    int m_nBaseX;
    int m_nBaseY;
};
