#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// The Browse buttons of the tag dialogs: an open dialog titled `title` offering text files and
// all files, accepting only an existing file. On OK the full path replaces the text of
// `target` and true is returned; Cancel leaves `target` as it was. The path is shown as the
// bytes the template will hold (the file system's encoding read as ISO-8859-1), so the tag
// opens the very file that was chosen. Re-applies the tool-tip setting afterwards.
bool ChooseFileInto(QWidget* parent, const QString& title, QLineEdit* target);
