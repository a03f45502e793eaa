/*
 * Puts a chosen file's path into a line edit, converted to native bytes and then to Latin-1 text.
 */
#include "editor/filechooser.h"

#include <QLineEdit>

#include "common/latin1.h"
#include "editor/textfiledialogs.h"

bool ChooseFileInto(QWidget* parent, const QString& title, QLineEdit* target)
{
    const QString path = ChooseTextFileToOpen(parent, title);
    // An empty path means nothing was chosen.
    if (path.isEmpty())
        return false;
    target->setText(FromBytes(NativeFilePath(path)));
    return true;
}
