// Not a test: shows the message pane with a body using every tag, and the Conditional Insert
// dialog, as real windows, and saves a picture of each into the folder given as argument.
// Run under Xvfb (xvfb-run -a ./editor_screenshots docs/screenshots).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "document/quillerydoc.h"
#include "editor/conditionalinsertdialog.h"
#include "editor/fieldnametable.h"
#include "editor/messageview.h"

namespace {

bool SaveWindow(QWidget* window, const QString& path)
{
    window->show();
    window->raise();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QTest::qWait(300);
    const QPixmap picture = window->screen()->grabWindow(window->winId());
    return picture.save(path);
}

}  // namespace

int main(int argc, char** argv)
{
    // A settings file of its own, so the picture shows the default message font.
    QTemporaryDir settings;
    qputenv("QUILLERY_SETTINGS_FILE", QFile::encodeName(settings.filePath("Quillery.ini")));
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    CQuilleryDoc doc;
    CMessageView view(&doc);
    view.resize(495, 300);
    view.setWindowTitle("Message pane");
    view.SetSubject("Your offer, <%FIELD_First Name%>");
    view.SetBody("Dear <%FIELD_First Name%> <%FIELD_Name%>,\r\n"
                 "\r\n"
                 "<%IF Age >= \"30\" TEXT \"As one of our long-standing customers, \" %>"
                 "we are glad to send you our new price list.\r\n"
                 "<%FILE /home/office/letters/offer.txt %>\r\n"
                 "<%ATTACH \"/home/office/prices.pdf\" DESCRIPTION \"Price list\" %>\r\n"
                 "<%IF City = \"Berlin\" FIELD \"Branch\" %>\r\n"
                 "\r\n"
                 "Kind regards,\r\n"
                 "Quillery Office");
    view.SetMessageSelection(0, 0);
    if (!SaveWindow(&view, folder + "/message-pane.png"))
        return 1;

    FieldNameTable::Refill({"First Name", "Name", "Age", "City", "Branch"});
    CConditionalInsertDialog dialog;
    dialog.FieldCombo()->setCurrentText("Age");
    dialog.ConditionCombo()->setCurrentText(">=");
    dialog.ConstantEdit()->setText("30");
    dialog.TextEdit()->setText("As one of our long-standing customers, ");
    if (!SaveWindow(&dialog, folder + "/conditional-insert.png"))
        return 1;
    return 0;
}
