#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

// A header strip above a list: the captions of the list's columns side by side, with
// dividers the user drags. The list draws its columns at Positions(); with a settings key the
// positions are kept in the settings (section "SplitLB", entry = the key, value = the
// positions as decimal numbers joined by ","), so the layout survives from one opening to
// the next. The header paints and reacts to the mouse only once it has a list and positions.
class CSplitLB : public QWidget {
    Q_OBJECT
public:
    explicit CSplitLB(QWidget* parent = nullptr);

    // The text the columns are made from: captions separated by line feeds.
    void SetCaptionText(const QString& text) { m_captionText = text; }
    QString CaptionText() const { return m_captionText; }

    // The list whose columns follow the header (not owned; repainted while a divider moves)
    // and the settings entry (empty: positions are neither loaded nor stored).
    void SetList(QWidget* list, const std::string& settingsKey);

    // One column per line of the caption text, stopping at the first empty line. Returns
    // false (and adds nothing) when the caption text is empty.
    bool ColumnsFromCaption();
    // Appends a column and spreads every column evenly over the header's width.
    void AddColumn(const QString& caption);
    // Reads the positions from the settings (missing ones follow the last read one at 5-pixel
    // steps; without a stored value they spread evenly), then stores them again.
    void LoadPositions();
    // Writes the positions to the settings (nothing without a key or positions).
    void SavePositions() const;

    const std::vector<QString>& Captions() const { return m_captions; }
    // The x of each column's left edge in the header's pixels; position i (i >= 1) is also the
    // divider between columns i-1 and i. The header's own storage: always current.
    const std::vector<int>& Positions() const { return m_positions; }

    // The divider under x (position i - 2 <= x < position i), or -1.
    int HitTest(int x) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool IsReady() const { return m_pList && !m_positions.empty(); }
    int Clamped(int x) const;

    QString m_captionText;
    std::vector<QString> m_captions;
    std::vector<int> m_positions;
    QWidget* m_pList = nullptr;
    std::string m_settingsKey;
    bool m_bResizeCursorShown = false;
    // Drag state, valid while a divider is being dragged (m_nDragIndex >= 0).
    int m_nDragIndex = -1;
    int m_nMinX = 0;
    int m_nMaxX = 0;
};
