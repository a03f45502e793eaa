/*
 * Runs the program's modal message boxes: each helper builds a box on the stack, blocks in exec()
 * until the user answers, then reapplies the tool-tip setting before returning.
 */
#include "common/messagebox.h"

#include "common/tooltipsetting.h"

QString ProgramTitle()
{
    return QStringLiteral("Quillery");
}

void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, ProgramTitle(), text, QMessageBox::Ok, parent);
    box.exec();
    ApplyToolTipSetting();
}

QMessageBox::StandardButton AskMessage(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton,
                                       QMessageBox::StandardButton escapeButton, QMessageBox::Icon icon)
{
    QMessageBox box(icon, ProgramTitle(), text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // Takes effect only if the button is among `buttons`; the Escape key answers it too.
    box.setEscapeButton(escapeButton);
    // With standard buttons only, exec() answers the button's code; closing the box
    // counts as the escape button.
    const auto result = static_cast<QMessageBox::StandardButton>(box.exec());
    ApplyToolTipSetting();
    return result;
}
