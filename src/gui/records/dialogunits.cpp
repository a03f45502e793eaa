#include "records/dialogunits.h"

#include <QFontMetrics>
#include <algorithm>

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The rounded mean width over the 52 Latin letters, as dialog layouts measure it.
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    m_nBaseX = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    m_nBaseY = std::max(1, metrics.height());
}
