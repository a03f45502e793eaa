#pragma once

#include <QString>

// The SMTP password in the desktop's secret store (QtKeychain over the Secret Service: GNOME
// Keyring, KWallet). Nothing is ever kept in a plain file instead: without a secret service the
// calls fail with a message that says so. Each call waits for the store in a local event loop;
// call from the GUI thread.

// The password kept for `user`. False with *error when the store cannot be reached; an entry
// that does not exist is success with an empty *secret.
[[nodiscard]] bool ReadSmtpPassword(const QString& user, QString* secret, QString* error);

// Keeps `secret` for `user`, replacing an earlier one. False with *error on failure.
[[nodiscard]] bool WriteSmtpPassword(const QString& user, const QString& secret, QString* error);
