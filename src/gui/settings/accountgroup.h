#pragma once

#include <QGroupBox>

#include <atomic>
#include <thread>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The account part of the Options dialog: Security (None / STARTTLS / TLS), User, Password,
// Certificate fingerprint (a pinned SHA-256 for a server with its own certificate), and
// "Test connection", which runs connect, EHLO, STARTTLS, AUTH and QUIT against the server
// field on a worker thread and lists each step with the server's answer. Choosing STARTTLS or
// TLS while the server field names no port (or the other one's usual port) suggests 587 or 465.
class CAccountGroup : public QGroupBox {
    Q_OBJECT
public:
    // serverEdit is the dialog's "HOST:PORT" field; it must outlive the group.
    explicit CAccountGroup(QLineEdit* serverEdit, QWidget* parent = nullptr);
    // Ends a test still running (within a fraction of a second) and waits for its thread.
    ~CAccountGroup() override;

    // Shows the stored values; the password field starts empty (the stored one stays unless a
    // new one is typed).
    void SetValues(int security, const QString& user, const QString& fingerprint = QString());
    [[nodiscard]] int Security() const;
    [[nodiscard]] QString User() const;
    // The typed password; empty means "keep the stored one".
    [[nodiscard]] QString Password() const;
    [[nodiscard]] QString Fingerprint() const;

    // Starts the test; does nothing while one runs. testFinished follows.
    void TestConnection();
    [[nodiscard]] bool TestRunning() const { return m_worker.joinable(); }

    QComboBox* SecurityList() const { return m_pSecurity; }
    QLineEdit* UserEdit() const { return m_pUser; }
    QLineEdit* PasswordEdit() const { return m_pPassword; }
    QLineEdit* FingerprintEdit() const { return m_pFingerprint; }
    QPushButton* TestButton() const { return m_pTest; }
    QPlainTextEdit* TestLog() const { return m_pLog; }

signals:
    void testFinished(bool succeeded);

private:
    void SuggestPort(int security);
    void AppendLine(const QString& line);
    void FinishTest(bool succeeded, const QString& error);

    QLineEdit* m_pServer;
    QComboBox* m_pSecurity;
    QLineEdit* m_pUser;
    QLineEdit* m_pPassword;
    QLineEdit* m_pFingerprint;
    QPushButton* m_pTest;
    QPlainTextEdit* m_pLog;
    std::thread m_worker;
    std::atomic<bool> m_abort{false};
};
