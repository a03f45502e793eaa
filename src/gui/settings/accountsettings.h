#pragma once

#include "transport/smtpaccount.h"

class QWidget;

// The account a desktop run sends with: the "Account" settings and, with a user, the password
// from the secret store. False after telling the user why (no secret store, no password kept,
// a setting out of range); the run must then not start.
[[nodiscard]] bool LoadRunAccount(QWidget* parent, CSmtpAccount* account);
