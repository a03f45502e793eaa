/*
 * Puts together the account for a run from the stored settings and the secret store, stopping with
 * a message at the first thing that does not fit.
 */
#include "settings/accountsettings.h"

#include <QString>

#include "common/messagebox.h"
#include "settings/passwordstore.h"
#include "settings/settingsaccess.h"

bool LoadRunAccount(QWidget* parent, CSmtpAccount* account)
{
    using namespace settings;
    // Filled in here and moved to *account only at the end, so a failure leaves the caller's
    // account untouched.
    CSmtpAccount made;
    if (!SecurityFromSetting(ReadInt(kAccountSecurity), &made.security) ||
        !MechanismFromSetting(ReadInt(kAccountAuthentication), &made.mechanism)) {
        ShowMessage(parent, QStringLiteral("The \"Account\" settings hold a value out of range; choose the security "
                                           "again in the Options."));
        return false;
    }
    made.user = ReadString(kAccountUser);
    made.fingerprint = ReadString(kAccountCertificateFingerprint);
    // An empty user skips the store and leaves the password unset.
    if (!made.user.empty()) {
        const QString user = QString::fromStdString(made.user);
        QString secret;
        QString error;
        if (!ReadSmtpPassword(user, &secret, &error)) {
            ShowMessage(parent, error);
            return false;
        }
        // Reading can succeed and still find nothing, which needs its own message.
        if (secret.isEmpty()) {
            ShowMessage(parent, QStringLiteral("No password is kept for %1: enter it in the Options.").arg(user));
            return false;
        }
        made.password = secret.toStdString();
    }
    *account = std::move(made);
    return true;
}
