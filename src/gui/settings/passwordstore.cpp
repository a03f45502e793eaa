#include "settings/passwordstore.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Quillery");

QString EntryKey(const QString& user)
{
    return QStringLiteral("SMTP ") + user;
}

QString Describe(const QKeychain::Job& job)
{
    if (job.error() == QKeychain::NoBackendAvailable)
        return QStringLiteral("No secret service (such as GNOME Keyring or KWallet) is running, so the password "
                              "cannot be kept. Start one and try again. (%1)")
            .arg(job.errorString());
    if (job.error() == QKeychain::AccessDenied || job.error() == QKeychain::AccessDeniedByUser)
        return QStringLiteral("The secret store refused access to the password. (%1)").arg(job.errorString());
    return QStringLiteral("The secret store failed: %1").arg(job.errorString());
}

void RunToEnd(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    // A plain file is no place for a password.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

bool ReadSmtpPassword(const QString& user, QString* secret, QString* error)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(EntryKey(user));
    RunToEnd(job);
    if (job.error() == QKeychain::EntryNotFound) {
        secret->clear();
        return true;
    }
    if (job.error() != QKeychain::NoError) {
        *error = Describe(job);
        return false;
    }
    *secret = job.textData();
    return true;
}

bool WriteSmtpPassword(const QString& user, const QString& secret, QString* error)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(EntryKey(user));
    job.setTextData(secret);
    RunToEnd(job);
    if (job.error() != QKeychain::NoError) {
        *error = Describe(job);
        return false;
    }
    return true;
}
