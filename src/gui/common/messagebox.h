#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Modal message boxes of the program: caption "Quillery", and ApplyToolTipSetting()
// once the box is gone. Call from the GUI thread.

// Shows `text` with an OK button.
void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Warning);

// Shows `text` with `buttons`; returns the button pressed (`escapeButton` when the box is
// closed without one).
QMessageBox::StandardButton AskMessage(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton,
                                       QMessageBox::StandardButton escapeButton,
                                       QMessageBox::Icon icon = QMessageBox::Question);

// The program title, also the caption of every message box.
QString ProgramTitle();
