/*
 * Tests the mail account part of the Options dialog: the port suggested for a security choice, the
 * connection test, and where the password ends up. The connection tests start a local Python mail
 * server as a separate process, type its port into the dialog and wait for the testFinished signal
 * before reading the log. Certificates and the login secret are made once and shared by the tests,
 * while settings get a fresh sandbox in each. One of the two password store tests is skipped,
 * depending on whether the run has a secret service.
 */
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "guitestsupport.h"
#include "serverprocess.h"
#include "settings/accountgroup.h"
#include "settings/accountsettings.h"
#include "settings/optionsdlg.h"
#include "settings/passwordstore.h"
#include "settings/sendoptions.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"

namespace {

const std::string kPython = "/usr/bin/python3";
const std::string kSupport = QUILLERY_TEST_SUPPORT_DIR;
// The umlaut, the blanks and the ampersand make sure that a password beyond plain letters survives
// the encoding, the login and the store.
const QString kPassword = QStringLiteral("gr\u00FCn & secret");

// The keyring run (QUILLERY_TEST_SECRET_SERVICE=1) has a real secret service; the other run has
// none, its session bus pointing nowhere.
bool HaveSecretService()
{
    // Only the presence of the variable counts: even an empty value or 0 selects the keyring run.
    return qEnvironmentVariableIsSet("QUILLERY_TEST_SECRET_SERVICE");
}

}  // namespace

class TestAccount : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void SecurityChoiceSuggestsThePort_data();
    void SecurityChoiceSuggestsThePort();
    void TestConnection_ShowsEachStepWithTheServersAnswer();
    void TestConnection_WrongPasswordShowsTheRefusal();
    void TestConnection_PinnedFingerprintFromTheField();
    void ClosingDuringATest_EndsItAtOnce();
    void NoSecretService_SaysSoAndKeepsThePasswordOutOfTheSettings();
    void SecretService_KeepsThePasswordForTheRunAndOutOfTheSettings();

private:
    bool StartServer(CServerProcess& server, const QString& mode, const std::string& certificate = "good");
    CTempFolder m_certificates;
    CTempFolder m_secrets;
};

// QtTest calls this slot once before the others. If a check in it fails, the tests are not run, so
// they can rely on the certificates and the secret file.
void TestAccount::initTestCase()
{
    QCOMPARE(RunProcess({kPython, kSupport + "/make_test_certs.py", m_certificates.Path()}), 0);
    // Read at the first handshake of the process.
    qputenv("SSL_CERT_FILE", QByteArray::fromStdString(m_certificates.File("ca.pem")));
    QVERIFY(WriteWholeFile(m_secrets.File("secret"), kPassword.toStdString() + "\n"));
}

// The certificate name selects both files: "good" gives good.pem and good.key, "self" gives
// self.pem and self.key. The port is not chosen here; callers ask server.Port() for it after a
// successful start.
bool TestAccount::StartServer(CServerProcess& server, const QString& mode, const std::string& certificate)
{
    return server.Start({kPython, kSupport + "/tls_smtp_server.py", m_secrets.Path(), "--mode", mode.toStdString(),
                         "--cert", m_certificates.File(certificate + ".pem"), "--key",
                         m_certificates.File(certificate + ".key"), "--user",
                         "ann", "--secret-file", m_secrets.File("secret"), "--lifetime", "60"});
}

// Each row is one call of the test below: the server as typed, the index chosen in the security
// list and the text expected afterwards. The row names tell the indexes apart: 0 is none, 1
// STARTTLS and 2 TLS.
void TestAccount::SecurityChoiceSuggestsThePort_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("security");
    QTest::addColumn<QString>("shown");
    QTest::newRow("starttls_adds_587") << "mail.example.org" << 1 << "mail.example.org:587";
    QTest::newRow("tls_adds_465") << "mail.example.org" << 2 << "mail.example.org:465";
    // A port that is merely the default of the other security kind gives way, so 587 becomes 465.
    // A port of the user's own, such as 2525 below, must stay.
    QTest::newRow("tls_replaces_587") << "mail.example.org:587" << 2 << "mail.example.org:465";
    QTest::newRow("starttls_replaces_465") << "mail.example.org:465" << 1 << "mail.example.org:587";
    QTest::newRow("chosen_port_stays") << "mail.example.org:2525" << 2 << "mail.example.org:2525";
    QTest::newRow("none_changes_nothing") << "mail.example.org" << 0 << "mail.example.org";
    // A bare IPv6 address needs brackets before a port can be added, since its own colons could
    // not be told from the one before the port.
    QTest::newRow("ipv6_keeps_brackets") << "::1" << 1 << "[::1]:587";
    QTest::newRow("empty_stays_empty") << "" << 2 << "";
}

void TestAccount::SecurityChoiceSuggestsThePort()
{
    QFETCH(QString, server);
    QFETCH(int, security);
    QFETCH(QString, shown);
    CSettingsSandbox sandbox;
    COptionsDlg dialog;
    dialog.MailServerEdit()->setText(server);
    QComboBox* list = dialog.AccountGroup()->SecurityList();
    list->setCurrentIndex(security);
    // setCurrentIndex() does not emit activated(), which Qt reserves for choices by the user, so
    // the test emits it by hand.
    emit list->activated(security);  // as a choice by the user
    QCOMPARE(dialog.MailServerEdit()->text(), shown);
}

void TestAccount::TestConnection_ShowsEachStepWithTheServersAnswer()
{
    CSettingsSandbox sandbox;
    CServerProcess server;
    QVERIFY(StartServer(server, QStringLiteral("starttls")));
    COptionsDlg dialog;
    CAccountGroup* account = dialog.AccountGroup();
    dialog.MailServerEdit()->setText(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    // Index 1 selects STARTTLS and so has to agree with the mode in which the server was started.
    account->SetValues(1, QStringLiteral("ann"));
    account->PasswordEdit()->setText(kPassword);
    // The spy is created before the click so that even a very quick result is counted.
    QSignalSpy finished(account, &CAccountGroup::testFinished);
    QTest::mouseClick(account->TestButton(), Qt::LeftButton);
    // This is checked before the event loop runs again, so the button must be disabled within the
    // click itself. That prevents a second test alongside the first; the button comes back once
    // the test has finished.
    QVERIFY(!account->TestButton()->isEnabled());
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.first().first().toBool(), true);
    const QString log = account->TestLog()->toPlainText();
    // The line breaks on both sides make this a match of the whole line and not of a part of a
    // longer one.
    QVERIFY2(log.contains(QStringLiteral("\nSTARTTLS: encrypted\n")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("\nAUTH: 235 2.7.0 Authentication successful\n")), qPrintable(log));
    QVERIFY2(log.endsWith(QStringLiteral("QUIT: 221 Bye\nThe connection works.")), qPrintable(log));
    // The log is shown on screen, so the password must not appear in it even after a successful
    // login.
    QVERIFY(!log.contains(kPassword));
    QVERIFY(account->TestButton()->isEnabled());
    // "PLAIN ann ok" and its line break are 13 characters, so exactly the first line is compared.
    // The log lies in the folder shared by the tests, and whatever follows that line is ignored.
    QCOMPARE(ReadWholeFile(m_secrets.File("auth.log")).substr(0, 13), std::string("PLAIN ann ok\n"));
}

void TestAccount::TestConnection_WrongPasswordShowsTheRefusal()
{
    CSettingsSandbox sandbox;
    CServerProcess server;
    QVERIFY(StartServer(server, QStringLiteral("tls")));
    COptionsDlg dialog;
    CAccountGroup* account = dialog.AccountGroup();
    dialog.MailServerEdit()->setText(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    account->SetValues(2, QStringLiteral("ann"));
    account->PasswordEdit()->setText(QStringLiteral("wrong"));
    QSignalSpy finished(account, &CAccountGroup::testFinished);
    account->TestConnection();
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.first().first().toBool(), false);
    const QString log = account->TestLog()->toPlainText();
    // endsWith() also checks that the refusal is the last entry: no further step may be logged
    // after the failed login.
    QVERIFY2(log.endsWith(QStringLiteral(
                 "AUTH failed: the server answered 535, expected 235: \"535 5.7.8 Authentication credentials invalid\"")),
             qPrintable(log));
}

void TestAccount::TestConnection_PinnedFingerprintFromTheField()
{
    CSettingsSandbox sandbox;
    CServerProcess server;
    // This certificate is not issued by the test authority named in SSL_CERT_FILE, so the normal
    // check has to refuse it.
    QVERIFY(StartServer(server, QStringLiteral("tls"), "self"));
    const QString fingerprint = QString::fromStdString(ReadWholeFile(m_certificates.File("self.sha256")));
    // A failed check inside the handler leaves only the handler and not the test. The flag is set
    // after the last check there, so the test can tell whether the handler got through.
    bool seen = false;
    // The handler runs while RunSendOptions() below is blocked in the dialog. It uses the test's
    // local variables by reference, so they must live until that call returns.
    CModalWatcher watcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<COptionsDlg*>(modal);
        QVERIFY(dialog);
        CAccountGroup* account = dialog->AccountGroup();
        dialog->MailServerEdit()->setText(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        account->SetValues(2, QStringLiteral("ann"));
        account->PasswordEdit()->setText(kPassword);
        QSignalSpy finished(account, &CAccountGroup::testFinished);
        // Unpinned, the self-made certificate is refused and its fingerprint shown for pinning.
        account->TestConnection();
        QVERIFY(finished.wait(15000));
        // takeFirst() removes the result from the spy, so that the second test's result is again
        // the first entry.
        QCOMPARE(finished.takeFirst().first().toBool(), false);
        const QString refused = account->TestLog()->toPlainText();
        QVERIFY2(refused.contains(QStringLiteral("certificate: SHA-256 ") + fingerprint), qPrintable(refused));
        QVERIFY(refused.endsWith(QStringLiteral("TLS failed: the server's certificate comes from an unknown issuer")));
        // The same server and certificate are now accepted, which shows that the pinned
        // fingerprint alone made the difference.
        account->FingerprintEdit()->setText(fingerprint);
        account->TestConnection();
        QVERIFY(finished.wait(15000));
        QVERIFY2(finished.takeFirst().first().toBool(), qPrintable(account->TestLog()->toPlainText()));
        seen = true;
        account->PasswordEdit()->clear();  // no secret store in this run: keep none
        dialog->accept();
    });
    QVERIFY(RunSendOptions(nullptr));
    QVERIFY(seen);
    // Accepting the dialog must also have stored the fingerprint, so that it is not lost with the
    // dialog.
    QCOMPARE(QString::fromStdString(ReadString(settings::kAccountCertificateFingerprint)), fingerprint);
}

void TestAccount::ClosingDuringATest_EndsItAtOnce()
{
    CSettingsSandbox sandbox;
    CTempFolder folder;
    CServerProcess silent;
    // In this mode the server leaves the client waiting for an answer, which keeps the connection
    // test busy while the dialog is closed.
    QVERIFY(silent.Start({kPython, kSupport + "/scripted_smtp_server.py", folder.File("transcript"), "--host",
                          "127.0.0.1", "--lifetime", "30", "hang"}));
    auto dialog = std::make_unique<COptionsDlg>();
    dialog->MailServerEdit()->setText(QStringLiteral("127.0.0.1:%1").arg(silent.Port()));
    dialog->AccountGroup()->SetValues(0, QString());
    dialog->AccountGroup()->TestConnection();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->AccountGroup()->TestRunning(), 2000);
    // TestRunning() can be true before the connection stands; the extra 300 ms give the test time
    // to reach the point where it waits for the server.
    QTest::qWait(300);
    QElapsedTimer timer;
    timer.start();
    dialog.reset();  // the socket time-out is 60 s; the abort must not wait for it
    // The limit of 3 seconds leaves room for a slow machine and is still far below the socket
    // time-out.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
}

void TestAccount::NoSecretService_SaysSoAndKeepsThePasswordOutOfTheSettings()
{
    if (HaveSecretService())
        QSKIP("this run has a secret service");
    CSettingsSandbox sandbox;
    QString secret;
    QString error;
    QVERIFY(!WriteSmtpPassword(QStringLiteral("ann"), kPassword, &error));
    // Only the start and the end of the message are compared, because the part in parentheses
    // depends on the system.
    QVERIFY2(error.startsWith(QStringLiteral("The mail password could not be kept in the secret store (")),
             qPrintable(error));
    QVERIFY2(error.endsWith(QStringLiteral("Is a secret service such as GNOME Keyring or KWallet running and unlocked?")),
             qPrintable(error));

    // OK in the Options dialog stores the account and shows the message; the password goes nowhere.
    QStringList messages;
    bool seen = false;
    std::unique_ptr<CModalWatcher> box;  // for the message that OK shows
    CModalWatcher watcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<COptionsDlg*>(modal);
        QVERIFY(dialog);
        dialog->AccountGroup()->SecurityList()->setCurrentIndex(1);
        dialog->AccountGroup()->UserEdit()->setText(QStringLiteral("ann"));
        dialog->AccountGroup()->PasswordEdit()->setText(kPassword);
        seen = true;
        // The second watcher is created while the Options dialog is still open. It thereby takes
        // that dialog as already known and waits for the message box that accept() brings up.
        box = std::make_unique<CModalWatcher>([&messages](QWidget* message) {
            messages.append(qobject_cast<QMessageBox*>(message)->text());
            qobject_cast<QMessageBox*>(message)->accept();
        });
        dialog->accept();
    });
    QVERIFY(RunSendOptions(nullptr));
    QVERIFY(seen);
    // The message is awaited for up to 5 seconds, so it may also appear after RunSendOptions() has
    // returned.
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 5000);
    QVERIFY(messages.first().startsWith(QStringLiteral("The mail password could not be kept")));
    // Security and user are stored although the password was not: a failing secret store does not
    // discard the rest of the account.
    QCOMPARE(ReadInt(settings::kAccountSecurity), 1);
    QCOMPARE(ReadString(settings::kAccountUser), std::string("ann"));
    QVERIFY(!sandbox.SettingsText().contains(kPassword));

    // A run cannot find the password either, and says why instead of starting.
    CModalWatcher runMessage([&messages](QWidget* message) {
        messages.append(qobject_cast<QMessageBox*>(message)->text());
        qobject_cast<QMessageBox*>(message)->accept();
    });
    CSmtpAccount account;
    QVERIFY(!LoadRunAccount(nullptr, &account));
    // The first message came from the Options dialog, so a count of 2 means that the failed load
    // showed exactly one of its own.
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages.last().startsWith(QStringLiteral("The mail password could not be read from the secret store")));
}

void TestAccount::SecretService_KeepsThePasswordForTheRunAndOutOfTheSettings()
{
    if (!HaveSecretService())
        QSKIP("needs the keyring run (dbus-run-session with gnome-keyring)");
    CSettingsSandbox sandbox;
    bool seen = false;
    CModalWatcher watcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<COptionsDlg*>(modal);
        QVERIFY(dialog);
        dialog->AccountGroup()->SecurityList()->setCurrentIndex(2);
        dialog->AccountGroup()->UserEdit()->setText(QStringLiteral("ann"));
        dialog->AccountGroup()->PasswordEdit()->setText(kPassword);
        seen = true;
        dialog->accept();
    });
    QVERIFY(RunSendOptions(nullptr));
    QVERIFY(seen);
    QVERIFY(!sandbox.SettingsText().contains(kPassword));
    // The transport settings live in a file of their own, so that file is searched for the
    // password as well.
    QVERIFY(!QString::fromStdString(ReadWholeFile(sandbox.TransportPath().toStdString())).contains(kPassword));

    QString secret;
    QString error;
    QVERIFY2(ReadSmtpPassword(QStringLiteral("ann"), &secret, &error), qPrintable(error));
    QCOMPARE(secret, kPassword);
    // A user without an entry is not an error: the call succeeds and yields an empty password. As
    // `secret` still held the real one from the call before, the comparison also shows that it was
    // overwritten.
    QVERIFY(ReadSmtpPassword(QStringLiteral("nobody"), &secret, &error));
    QCOMPARE(secret, QString());

    CSmtpAccount account;
    // The run's account is put together from two places: security and user come from the settings,
    // the password from the secret store. List index 2 must arrive as SmtpSecurity::Tls.
    QVERIFY(LoadRunAccount(nullptr, &account));
    QCOMPARE(account.security, SmtpSecurity::Tls);
    QCOMPARE(account.user, std::string("ann"));
    QCOMPARE(QString::fromStdString(account.password), kPassword);

    // Test connection takes the kept password when none is typed.
    CServerProcess server;
    QVERIFY(StartServer(server, QStringLiteral("tls")));
    COptionsDlg dialog;
    dialog.MailServerEdit()->setText(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    // The password field is left untouched, so a successful login can only come from the password
    // kept for "ann".
    dialog.AccountGroup()->SetValues(2, QStringLiteral("ann"));
    QSignalSpy finished(dialog.AccountGroup(), &CAccountGroup::testFinished);
    dialog.AccountGroup()->TestConnection();
    QVERIFY(finished.wait(15000));
    QVERIFY2(finished.first().first().toBool(), qPrintable(dialog.AccountGroup()->TestLog()->toPlainText()));
}

QTEST_MAIN(TestAccount)
#include "tst_account.moc"
