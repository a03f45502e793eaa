#pragma once

#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class QWidget;

// A fresh settings file, transport files and lock file for one test; the previous
// environment comes back when it goes out of scope.
class CSettingsSandbox {
public:
    CSettingsSandbox();
    ~CSettingsSandbox();
    QString Folder() const { return m_dir.path(); }
    QString SettingsPath() const { return m_dir.filePath(QStringLiteral("Quillery.ini")); }
    QString TransportPath() const { return m_dir.filePath(QStringLiteral("transport.ini")); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }
    // The settings file's text ("" when missing).
    QString SettingsText() const;

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

// Watches for the next modal window that is not yet open when this is called and hands it to
// `action` (which must close it, directly or through its buttons). A watcher that sees no new
// modal window within `timeoutMs` gives up; one that saw its window reports Seen() true.
// Closes any modal window still open when it gives up, so an unexpected exec() cannot hang.
class CModalWatcher {
public:
    explicit CModalWatcher(std::function<void(QWidget*)> action, int timeoutMs = 5000);
    bool Seen() const { return *m_seen; }

private:
    std::shared_ptr<bool> m_seen;
};

// Watches for the next message box: records its caption and text and presses `button`.
class CMessageBoxWatcher {
public:
    explicit CMessageBoxWatcher(QMessageBox::StandardButton button = QMessageBox::Ok);
    bool Seen() const { return m_watcher.Seen(); }
    QString Caption() const { return *m_caption; }
    QString Text() const { return *m_text; }

private:
    std::shared_ptr<QString> m_caption = std::make_shared<QString>();
    std::shared_ptr<QString> m_text = std::make_shared<QString>();
    CModalWatcher m_watcher;
};

// Watches for the next file dialog and answers it as a user would: goes to the folder of
// `path`, types its file name and presses the accept button.
CModalWatcher ChooseFileInDialog(const QString& path);

QByteArray ReadWholeFileForTest(const QString& path);
