/*
 * Sets the application's identity, passes the arguments without the program name to CQuilleryApp,
 * and runs the event loop only when InitInstance succeeds; otherwise the exit code is 1.
 */
#include <QApplication>

#include "app/quilleryapp.h"
#include "common/programicon.h"
#include "common/tooltipsetting.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillery"));
    QApplication::setDesktopFileName(QStringLiteral("quillery"));
    QApplication::setWindowIcon(ProgramIcon());
    InstallToolTipSwitch(&application);

    CQuilleryApp app;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!app.InitInstance(arguments))
        return 1;
    return application.exec();
}
