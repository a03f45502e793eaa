/*
 * Builds a message naming a limited number of records and shows it in a modal box with three
 * buttons of its own. The button clicked decides the UncertainAnswer, and whatever is not one of
 * the two explicit choices comes back as Leave.
 */
#include "run/uncertainprompt.h"

#include <QMessageBox>
#include <QPushButton>

#include "common/tooltipsetting.h"
#include "common/messagebox.h"

UncertainAnswer AskAboutUncertainRecords(QWidget* parent, const QStringList& records)
{
    constexpr int kListed = 10;
    QString text = QStringLiteral("These records may have been mailed by a run that was cut short:\n");
    for (int i = 0; i < records.size() && i < kListed; ++i)
        text += QStringLiteral("\n") + records[i];
    // With 13 records the loop lists 10 and this adds "... and 3 more"; with exactly 10 nothing is
    // added.
    if (records.size() > kListed)
        text += QStringLiteral("\n... and %1 more").arg(records.size() - kListed);
    text += QStringLiteral("\n\nSend them again, mark them sent, or leave them out of this run?");

    QMessageBox box(QMessageBox::Question, ProgramTitle(), text, QMessageBox::NoButton, parent);
    QPushButton* sendAgain = box.addButton(QStringLiteral("Send again"), QMessageBox::AcceptRole);
    QPushButton* markSent = box.addButton(QStringLiteral("Mark sent"), QMessageBox::ActionRole);
    QPushButton* leave = box.addButton(QStringLiteral("Leave"), QMessageBox::RejectRole);
    // Enter and Escape both land on Leave, so a stray key neither mails nor marks a record.
    box.setDefaultButton(leave);
    box.setEscapeButton(leave);
    box.exec();
    ApplyToolTipSetting();
    if (box.clickedButton() == sendAgain)
        return UncertainAnswer::SendAgain;
    if (box.clickedButton() == markSent)
        return UncertainAnswer::MarkSent;
    return UncertainAnswer::Leave;
}
