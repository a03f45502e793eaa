#pragma once

#include <QStringList>

class QWidget;

// What to do with records whose mail was in flight when an earlier run died or was aborted:
// they may have arrived.
enum class UncertainAnswer {
    SendAgain,  // mail them in this run like any active record
    MarkSent,   // mark them sent (and inactive) without mailing
    Leave,      // leave them out of this run, still uncertain
};

// Asks, modal over `parent`, listing `records` (their texts; the first ten, then how many
// more). Closing the box leaves them (the answer that mails nobody).
UncertainAnswer AskAboutUncertainRecords(QWidget* parent, const QStringList& records);
