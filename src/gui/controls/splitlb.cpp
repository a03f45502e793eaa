/*
 * Draws a strip of column captions and lets the user move the dividers between them. The column
 * edges are one vector of pixel positions: added columns are spread evenly, LoadPositions() then
 * replaces the spread with stored values, and painting, hit testing and dragging work on that
 * vector. A drag runs from press, which fixes the allowed range, through moves, which shift one
 * position and repaint the list, to release, which stores the result. SetList() and the columns
 * must come before LoadPositions(), which needs the key and the column count.
 */
#include "controls/splitlb.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <climits>

#include "settings/settingkeys.h"
#include "settings/settingsaccess.h"

namespace {

// The leading decimal number of `text`: blanks and a sign may come first, reading stops at the
// first non-digit, 0 without digits. Values beyond int are clamped.
int LeadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Held at INT_MAX + 1 so that more digits cannot overflow, while "-2147483648" still
        // yields INT_MIN.
        value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
        ++i;
    }
    value = negative ? -value : std::min<long long>(value, INT_MAX);
    return static_cast<int>(std::max<long long>(value, INT_MIN));
}

}  // namespace

CSplitLB::CSplitLB(QWidget* parent)
    : QWidget(parent)
{
    // Delivers moves without a pressed button, which the hover cursor in mouseMoveEvent() needs.
    setMouseTracking(true);
    // paintEvent() draws only lines and text; the grey surface comes from this fill.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(palette);
}

QSize CSplitLB::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 4);
}

void CSplitLB::SetList(QWidget* list, const std::string& settingsKey)
{
    m_pList = list;
    m_settingsKey = settingsKey;
}

bool CSplitLB::ColumnsFromCaption()
{
    QString text = m_captionText;
    if (text.isEmpty())
        return false;
    // With the text "A\nB\n\nC" the columns are A and B; the rest then starts with a line feed,
    // which ends the loop.
    while (!text.isEmpty()) {
        const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'));
        if (lineFeed < 0) {
            AddColumn(text);
            text.clear();
        } else if (lineFeed == 0) {
            break;
        } else {
            AddColumn(text.left(lineFeed));
            text = text.mid(lineFeed + 1);
        }
    }
    return true;
}

void CSplitLB::AddColumn(const QString& caption)
{
    const int before = static_cast<int>(m_positions.size());
    // A placeholder; the loop below overwrites it along with the others. In a 300-pixel header a
    // third column gives 0, 100 and 200.
    m_positions.push_back(before == 0 ? 0 : m_positions.back() + 10);
    const int clientWidth = width();
    for (int i = 0; i <= before; ++i)
        m_positions[static_cast<std::size_t>(i)] = i * clientWidth / (before + 1);
    m_captions.push_back(caption);
    update();
}

void CSplitLB::LoadPositions()
{
    if (m_settingsKey.empty())
        return;
    const int count = static_cast<int>(m_captions.size());
    m_positions.assign(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i)
        m_positions[static_cast<std::size_t>(i)] = 5 * i;

    std::string stored = ReadString(settings::kSplitListSection, m_settingsKey, settings::kSplitListDefault);
    if (stored.empty() && count > 0) {
        // Dividing by count + 1 leaves the last column double width: two columns in 300 pixels
        // start at 0 and 100.
        const double step = static_cast<double>(width()) / (count + 1);
        for (int i = 0; i < count; ++i)
            m_positions[static_cast<std::size_t>(i)] = static_cast<int>(step * i);
    }
    // One position per column: numbers beyond the last column are ignored.
    int read = 0;
    std::string_view rest = stored;
    while (!rest.empty()) {
        // An empty entry counts as 0, so "0,,90" reads as 0, 0 and 90, and a trailing comma adds
        // nothing.
        if (read < count)
            m_positions[static_cast<std::size_t>(read)] = LeadingInt(rest);
        ++read;
        const std::size_t comma = rest.find(',');
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    // Stored "0,80" for four columns becomes 0, 80, 85, 90.
    if (read > 0 && read < count)
        for (int i = read; i < count; ++i)
            m_positions[static_cast<std::size_t>(i)] = m_positions[static_cast<std::size_t>(i - 1)] + 5;
    SavePositions();
    update();
}

void CSplitLB::SavePositions() const
{
    // Without this check an empty list would overwrite a stored layout with an empty value.
    if (m_settingsKey.empty() || m_positions.empty())
        return;
    std::string value;
    for (std::size_t i = 0; i < m_positions.size(); ++i) {
        if (i > 0)
            value += ',';
        value += std::to_string(m_positions[i]);
    }
    // Losing a stored layout is harmless: the next opening spreads the columns again.
    (void)WriteString(settings::kSplitListSection, m_settingsKey, value);
}

int CSplitLB::HitTest(int x) const
{
    // A divider at 100 is hit at 98 and 99; 100 already belongs to its column. Of overlapping
    // zones the lowest index wins.
    for (std::size_t i = 0; i < m_positions.size(); ++i)
        if (m_positions[i] - 2 <= x && x < m_positions[i])
            return static_cast<int>(i);
    return -1;
}

int CSplitLB::Clamped(int x) const
{
    // std::clamp needs low <= high. With neighbours at 50 and 51 the range is 51 to 50, so the
    // upper bound is raised and the result is 51.
    return std::clamp(x, m_nMinX, std::max(m_nMinX, m_nMaxX));
}

void CSplitLB::paintEvent(QPaintEvent*)
{
    if (!IsReady())
        return;
    QPainter painter(this);
    painter.setFont(parentWidget() ? parentWidget()->font() : font());
    const QColor darkGrey(128, 128, 128);
    const QRect client = rect();
    const int left = client.left();
    const int top = client.top();
    const int right = client.left() + client.width();
    const int bottom = client.top() + client.height();

    // Raised outer frame: white above and left, dark grey below and right.
    painter.setPen(Qt::white);
    painter.drawLine(left, bottom - 1, left, top);
    painter.drawLine(left, top, right - 1, top);
    painter.setPen(darkGrey);
    painter.drawLine(right - 1, top, right - 1, bottom - 1);
    painter.drawLine(right - 1, bottom - 1, left, bottom - 1);

    const std::size_t count = std::min(m_positions.size(), m_captions.size());
    for (std::size_t i = 0; i < count; ++i) {
        const int cellLeft = m_positions[i];
        // Stops two pixels short of the next position, leaving the zone HitTest() treats as the
        // divider. Positions 0 and 100 in 300 pixels give cells 0 to 98 and 100 to 299.
        const int cellRight = i + 1 < count ? m_positions[i + 1] - 2 : right - 1;
        painter.setPen(Qt::white);
        painter.drawLine(cellLeft, top, cellLeft, bottom - 1);
        painter.setPen(darkGrey);
        painter.drawLine(cellRight, top, cellRight, bottom - 1);
        if (cellLeft < cellRight) {
            painter.setPen(Qt::black);
            painter.drawText(QRect(cellLeft, top, cellRight - cellLeft, bottom - top),
                             Qt::AlignCenter | Qt::TextSingleLine, m_captions[i]);
        }
    }
}

void CSplitLB::mousePressEvent(QMouseEvent* event)
{
    if (IsReady() && event->button() == Qt::LeftButton) {
        const int x = event->position().toPoint().x();
        const int divider = HitTest(x);
        if (divider >= 0) {
            const auto i = static_cast<std::size_t>(divider);
            m_nDragIndex = divider;
            // Keeps the dragged divider between its neighbours: with positions 0, 100 and 200,
            // divider 1 may move from 1 to 199.
            m_nMinX = divider == 0 ? 1 : m_positions[i - 1] + 1;
            m_nMaxX = i + 1 < m_positions.size() ? m_positions[i + 1] - 1 : width() - 2;
        }
    }
    QWidget::mousePressEvent(event);
}

void CSplitLB::mouseMoveEvent(QMouseEvent* event)
{
    if (!IsReady()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int x = event->position().toPoint().x();
    if (m_nDragIndex >= 0) {
        const int position = Clamped(x);
        m_positions[static_cast<std::size_t>(m_nDragIndex)] = position;
        update(QRect(m_nMinX, 0, m_nMaxX - m_nMinX + 1, height()));
        // The list shares the header's left edge; its columns follow the divider.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(m_pList))
            area->viewport()->update();
        else
            m_pList->update();
    } else if (!(event->buttons() & Qt::LeftButton)) {
        const bool overDivider = HitTest(x) >= 0;
        // Sets the cursor only when the pointer enters or leaves a divider, not on every move.
        if (overDivider != m_bResizeCursorShown) {
            m_bResizeCursorShown = overDivider;
            if (overDivider)
                setCursor(Qt::SplitHCursor);
            else
                setCursor(Qt::ArrowCursor);
        }
    }
    QWidget::mouseMoveEvent(event);
}

void CSplitLB::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_nDragIndex >= 0 && event->button() == Qt::LeftButton) {
        m_positions[static_cast<std::size_t>(m_nDragIndex)] = Clamped(event->position().toPoint().x());
        // Ends the drag, so later moves go back to hover handling.
        m_nDragIndex = -1;
        update();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(m_pList))
            area->viewport()->update();
        // Stored once per drag, not at each move.
        SavePositions();
    }
    QWidget::mouseReleaseEvent(event);
}
