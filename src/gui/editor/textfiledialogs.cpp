/*
 * Runs the modal open and save dialogs and moves whole files between the disk and UTF-8 strings.
 * Loading goes from the chosen path to raw bytes and then through TextFileToUtf8; saving goes
 * through Utf8ToTextFile and then to the disk. Both share the name filters and the error text, and
 * turn the path into file-system bytes just before the file is touched.
 */
#include "editor/textfiledialogs.h"

#include <QFile>
#include <QFileDialog>

#include "common/messagebox.h"
#include "common/tooltipsetting.h"
#include "fileio/wholefile.h"
#include "text/textfile.h"

namespace {

const char* const kFileError = "A file exception occured.";

// The last parenthesised group is the pattern; the dialogs hide it and show the name, so
// "All Files (*.*)" can list files without an extension too.
void SetUpDialog(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(TextFileFilters());
}

}  // namespace

QStringList TextFileFilters()
{
    // The doubled group is needed: "Text Files (*.txt) (*.txt)" appears as "Text Files (*.txt)"
    // once the details are hidden.
    return {QFileDialog::tr("Text Files (*.txt)") + QStringLiteral(" (*.txt)"),
            QFileDialog::tr("All Files (*.*)") + QStringLiteral(" (*)")};
}

std::string NativeFilePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString ChooseTextFileToOpen(QWidget* parent, const QString& title)
{
    QFileDialog dialog(parent, title);
    SetUpDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // Comes before the result is looked at, so a cancelled dialog re-applies the setting too.
    ApplyToolTipSetting();
    return accepted ? dialog.selectedFiles().constFirst() : QString();
}

bool LoadTextFromFile(QWidget* parent, std::string& text)
{
    const QString path = ChooseTextFileToOpen(parent);
    if (path.isEmpty())
        return false;

    // Read into a local, because `text` may be assigned only after the read has succeeded.
    std::string bytes;
    if (!ReadWholeFile(NativeFilePath(path), bytes)) {
        ShowMessage(parent, QString::fromLatin1(kFileError));
        return false;
    }
    text = TextFileToUtf8(bytes);
    return true;
}

bool SaveTextToFile(QWidget* parent, const std::string& text)
{
    QFileDialog dialog(parent);
    SetUpDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    ApplyToolTipSetting();
    if (!accepted)
        return false;

    if (!WriteFileAtomically(NativeFilePath(dialog.selectedFiles().constFirst()), Utf8ToTextFile(text))) {
        ShowMessage(parent, QString::fromLatin1(kFileError));
        return false;
    }
    return true;
}
