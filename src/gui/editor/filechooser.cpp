#include "editor/filechooser.h"

#include <QFileDialog>
#include <QLineEdit>

#include "app/tooltipsetting.h"
#include "common/latin1.h"
#include "editor/textfiledialogs.h"

bool ChooseFileInto(QWidget* parent, const QString& title, QLineEdit* target)
{
    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(TextFileFilters());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    ApplyToolTipSetting();
    if (!accepted)
        return false;
    target->setText(FromBytes(NativeFilePath(dialog.selectedFiles().constFirst())));
    return true;
}
