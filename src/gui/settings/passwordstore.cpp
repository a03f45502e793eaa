#include "settings/passwordstore.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Quillery");

QString EntryKey(const QString& user)
{
    return QStringLiteral("SMTP ") + user;
}

// Most failures here mean that no secret service runs (no session bus, no keyring daemon, or
// no unlocked collection), and the store's own words rarely say so plainly.
QString Describe(const QKeychain::Job& job, const char* action)
{
    if (job.error() == QKeychain::AccessDenied || job.error() == QKeychain::AccessDeniedByUser)
        return QStringLiteral("The secret store refused access to the mail password (%1).").arg(job.errorString());
    return QStringLiteral("The mail password could not be %1 the secret store (%2). Is a secret service such as "
                          "GNOME Keyring or KWallet running and unlocked?")
        .arg(QLatin1String(action), job.errorString());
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
        *error = Describe(job, "read from");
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
        *error = Describe(job, "kept in");
        return false;
    }
    return true;
}
