/*
 * Ties a caption to its field: "S&ecurity:" gives Alt+E and the accessible name "Security".
 */
#include "settings/buddylabel.h"

#include <QLabel>

QLabel* BuddyLabel(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    buddy->setAccessibleName(QString(text).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    return label;
}
