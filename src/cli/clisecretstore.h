#pragma once

#include <string>

// The mail password the desktop program keeps for `user` in the Secret Service (the entry
// QtKeychain writes there: schema "org.qt.keychain", attributes server "Quillery" and user
// "SMTP " + user). True with *secret, empty when there is no such entry; false with *error when
// no secret service could be asked.
[[nodiscard]] bool LookupDesktopPassword(const std::string& user, std::string* secret, std::string* error);
