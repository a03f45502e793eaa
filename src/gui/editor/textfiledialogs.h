#pragma once

#include <QString>
#include <QStringList>
#include <string>

class QWidget;

// Whole text files behind the open and save dialogs, for the message and record file commands.
// Both re-apply the tool-tip setting after their dialogs and report a file error to the user
// with "A file exception occured." (over `parent`).

// The file types offered: text files first, then all files.
QStringList TextFileFilters();

// The open dialog for an existing text file, titled `title` (the platform's title when empty).
// Returns the chosen path, or an empty string when the user cancels. Re-applies the tool-tip
// setting afterwards.
QString ChooseTextFileToOpen(QWidget* parent, const QString& title = QString());

// Asks for an existing file and reads it into `text` as UTF-8 (see TextFileToUtf8; line ends
// as they are).
// Returns false when the user cancels or the file cannot be read; `text` is then unchanged.
[[nodiscard]] bool LoadTextFromFile(QWidget* parent, std::string& text);

// Asks for a file name (".txt" added to a name without extension; replacing an existing file
// is confirmed first) and writes `text` to it (see Utf8ToTextFile). The file is replaced as a whole, so a
// failed write leaves an existing file as it was. Returns false on cancel or error.
[[nodiscard]] bool SaveTextToFile(QWidget* parent, const std::string& text);

// Paths are bytes of the file system's encoding wherever the core opens them.
std::string NativeFilePath(const QString& path);
