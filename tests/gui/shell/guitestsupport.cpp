/*
 * Redirects the program's settings into a temporary directory for the length of a scope, and
 * answers modal windows while the code that opened them is blocked. A polling timer does the
 * answering, since it keeps firing inside the modal window's own event loop. The message box and
 * file dialog helpers only supply the action for that timer. A watcher needs a running
 * QApplication and must be created before the call that opens the window.
 */
#include "guitestsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

// The two arrays belong together by index: variable i is pointed at file i, so they must keep the
// same length and order.
const char* const kVariables[] = {"QUILLERY_SETTINGS_FILE", "QUILLERY_TRANSPORT_FILE",
                                  "QUILLERY_TRANSPORT_USER_FILE", "QUILLERY_LOCK_FILE"};
const char* const kFiles[] = {"Quillery.ini", "transport.ini", "transport-user.ini", "mail.lock"};

}  // namespace

CSettingsSandbox::CSettingsSandbox()
{
    for (size_t i = 0; i < std::size(kVariables); ++i) {
        m_saved.append({kVariables[i], qgetenv(kVariables[i])});
        qputenv(kVariables[i], QFile::encodeName(m_dir.filePath(QLatin1String(kFiles[i]))));
    }
}

CSettingsSandbox::~CSettingsSandbox()
{
    for (const auto& [name, value] : m_saved)
        qputenv(name.constData(), value);
}

QString CSettingsSandbox::SettingsText() const
{
    return QString::fromLatin1(ReadWholeFileForTest(SettingsPath()));
}

CModalWatcher::CModalWatcher(std::function<void(QWidget*)> action, int timeoutMs)
    : m_seen(std::make_shared<bool>(false))
{
    // A window that is already open must not be taken for the awaited one. QPointer turns null
    // when that window is destroyed, so a new one at the same address is still recognised.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    // The timer belongs to the application and not to the watcher, so the watcher can be returned
    // by value; both share the seen flag.
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=, seen = m_seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before) {
            // The timer is stopped before the action runs, because an action may spin an event
            // loop of its own and would otherwise be called again.
            timer->stop();
            timer->deleteLater();
            *seen = true;
            action(modal);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (modal && modal != before)
                modal->close();
        }
    });
    timer->start();
}

// The action holds shared pointers to both strings, which works because they are declared, and so
// initialised, before m_watcher.
CMessageBoxWatcher::CMessageBoxWatcher(QMessageBox::StandardButton button)
    : m_watcher([caption = m_caption, text = m_text, button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            *text = QStringLiteral("<not a message box: %1>").arg(QString::fromLatin1(modal->metaObject()->className()));
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        *caption = box->windowTitle();
        *text = box->text();
        if (QAbstractButton* pressed = box->button(button))
            pressed->click();
        else
            box->reject();
    })
{
}

CModalWatcher ChooseFileInDialog(const QString& path)
{
    return CModalWatcher([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        const QFileInfo target(path);
        dialog->setDirectory(target.absolutePath());
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(target.fileName());
        else
            dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

QByteArray ReadWholeFileForTest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
