/*
 * Lays out the account fields and tries out a connection to the mail server without blocking the
 * window. TestConnection copies the fields into a CTransportConfig on the GUI thread and hands it
 * to m_worker, which posts each step and the result back as queued calls, so the log and the
 * button are touched by the GUI thread only. A joinable m_worker is the mark of a running test,
 * and m_abort is how the destructor tells it to stop.
 */
#include "settings/accountgroup.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/latin1.h"
#include "settings/buddylabel.h"
#include "settings/passwordstore.h"
#include "settings/settingsaccess.h"
#include "transport/sendmail.h"
#include "transport/serveraddress.h"

CAccountGroup::CAccountGroup(QLineEdit* serverEdit, QWidget* parent)
    : QGroupBox(QStringLiteral("Account"), parent)
    , m_pServer(serverEdit)
    , m_pSecurity(new QComboBox)
    , m_pUser(new QLineEdit)
    , m_pPassword(new QLineEdit)
    , m_pFingerprint(new QLineEdit)
    , m_pTest(new QPushButton(QStringLiteral("Test connection")))
    , m_pLog(new QPlainTextEdit)
{
    m_pSecurity->setObjectName(QStringLiteral("security"));
    m_pSecurity->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS"), QStringLiteral("TLS")});
    m_pUser->setObjectName(QStringLiteral("user"));
    m_pPassword->setObjectName(QStringLiteral("password"));
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPassword->setPlaceholderText(QStringLiteral("kept in the secret store"));
    m_pFingerprint->setObjectName(QStringLiteral("fingerprint"));
    m_pFingerprint->setPlaceholderText(QStringLiteral("only for a server with its own certificate"));
    m_pTest->setObjectName(QStringLiteral("testConnection"));
    // Keeps the button from becoming the dialog's default when it has the focus.
    m_pTest->setAutoDefault(false);
    m_pLog->setObjectName(QStringLiteral("testLog"));
    m_pLog->setReadOnly(true);
    m_pLog->setAccessibleName(QStringLiteral("Test connection steps"));
    // Past 200 lines the log drops its oldest ones, so a long answer cannot make it grow without
    // end.
    m_pLog->setMaximumBlockCount(200);
    m_pLog->setFixedHeight(m_pLog->fontMetrics().lineSpacing() * 6);

    auto* form = new QFormLayout(this);
    form->addRow(BuddyLabel(QStringLiteral("S&ecurity:"), m_pSecurity), m_pSecurity);
    form->addRow(BuddyLabel(QStringLiteral("&User:"), m_pUser), m_pUser);
    form->addRow(BuddyLabel(QStringLiteral("Pass&word:"), m_pPassword), m_pPassword);
    form->addRow(BuddyLabel(QStringLiteral("Certificate f&ingerprint:"), m_pFingerprint), m_pFingerprint);
    form->addRow(m_pTest);
    form->addRow(m_pLog);

    // activated fires for a choice by the user, not for setCurrentIndex, so SetValues can show
    // stored settings without changing the port in the server field.
    connect(m_pSecurity, &QComboBox::activated, this, &CAccountGroup::SuggestPort);
    connect(m_pTest, &QPushButton::clicked, this, &CAccountGroup::TestConnection);
}

CAccountGroup::~CAccountGroup()
{
    // The flag has to be set before the join, or the wait would last as long as the test itself.
    // Destroying a std::thread that is still joinable would end the program. Queued calls not yet
    // delivered are dropped with this object.
    m_abort = true;
    if (m_worker.joinable())
        m_worker.join();
}

void CAccountGroup::SetValues(int security, const QString& user, const QString& fingerprint)
{
    // A stored value outside the list is shown as the first entry, "None".
    m_pSecurity->setCurrentIndex(security >= 0 && security < m_pSecurity->count() ? security : 0);
    m_pUser->setText(user);
    m_pPassword->clear();
    m_pFingerprint->setText(fingerprint);
}

int CAccountGroup::Security() const
{
    return m_pSecurity->currentIndex();
}

QString CAccountGroup::User() const
{
    return m_pUser->text().trimmed();
}

QString CAccountGroup::Password() const
{
    // Not trimmed, unlike the user and the fingerprint, because blanks can be part of a password.
    return m_pPassword->text();
}

QString CAccountGroup::Fingerprint() const
{
    return m_pFingerprint->text().trimmed();
}

void CAccountGroup::SuggestPort(int security)
{
    // Choosing STARTTLS (1) turns "mail.example.com:465" into "mail.example.com:587", while
    // "mail.example.com:2525" stays as it is. "None", an empty field and text that does not parse
    // are left alone.
    const char* suggested = security == 1 ? "587" : security == 2 ? "465" : nullptr;
    CServerAddress address;
    if (!suggested || m_pServer->text().trimmed().isEmpty() || !ParseServerSetting(ToBytes(m_pServer->text()), &address))
        return;
    // Only a missing port or the other mode's usual one is replaced: any other was chosen on purpose.
    if (!address.port.empty() && address.port != "587" && address.port != "465")
        return;
    // An IPv6 host has colons of its own and needs brackets to stay apart from the port: "::1"
    // becomes "[::1]:465".
    const std::string host = address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    m_pServer->setText(FromBytes(host + ":" + suggested));
}

void CAccountGroup::AppendLine(const QString& line)
{
    m_pLog->appendPlainText(line);
}

void CAccountGroup::TestConnection()
{
    if (TestRunning())
        return;
    m_pLog->clear();
    CTransportConfig config;
    config.server = ToBytes(m_pServer->text());
    config.timeout = std::chrono::seconds(ReadInt(settings::kSocketTimeout));
    config.account.security = static_cast<SmtpSecurity>(Security());
    config.account.user = User().toStdString();
    config.account.fingerprint = Fingerprint().toStdString();
    (void)MechanismFromSetting(ReadInt(settings::kAccountAuthentication), &config.account.mechanism);
    // Without a user no password is looked up. With one, a typed password wins and the store is
    // read only when the field is empty, so a new password can be tried before it is saved. Both
    // failures below finish before a thread is started, so testFinished is then emitted before
    // this method returns.
    if (!config.account.user.empty()) {
        QString secret = Password();
        QString error;
        if (secret.isEmpty() && !ReadSmtpPassword(User(), &secret, &error)) {
            FinishTest(false, error);
            return;
        }
        if (secret.isEmpty()) {
            FinishTest(false, QStringLiteral("No password is kept for %1: type it above.").arg(User()));
            return;
        }
        config.account.password = secret.toStdString();
    }
    config.abortRequested = [this] { return m_abort.load(); };
    m_pTest->setEnabled(false);
    // The worker owns its config by move, so edits made in the fields during the test do not reach
    // it.
    m_worker = std::thread([this, config = std::move(config)] {
        std::string error;
        const bool succeeded = CheckSmtpServer(
            config,
            [this](const std::string& step, const std::string& answer) {
                // The text is converted and captured by value because the queued call runs after
                // this callback has returned and its arguments may be gone.
                const QString line = FromBytes(step + ": " + answer);
                QMetaObject::invokeMethod(this, [this, line] { AppendLine(line); }, Qt::QueuedConnection);
            },
            &error);
        const QString reason = FromBytes(error);
        // Posted last, so it arrives after all step lines. The join is short, as the worker has
        // nothing left to do, and it comes before FinishTest so that TestRunning is already false
        // when testFinished is emitted and a slot may start another test.
        QMetaObject::invokeMethod(
            this,
            [this, succeeded, reason] {
                m_worker.join();
                FinishTest(succeeded, reason);
            },
            Qt::QueuedConnection);
    });
}

void CAccountGroup::FinishTest(bool succeeded, const QString& error)
{
    m_pTest->setEnabled(true);
    AppendLine(succeeded ? QStringLiteral("The connection works.") : error);
    emit testFinished(succeeded);
}
