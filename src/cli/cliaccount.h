#pragma once

#include <string>
#include <vector>

#include "cliargs.h"
#include "transport/smtpaccount.h"

// The options send and check-server share for the account: --security none|starttls|tls,
// --user NAME, --password-command CMD, --fingerprint SHA256, --auth auto|plain|login|xoauth2.
extern const std::vector<OptionSpec> kAccountOptions;

// The account from the "Account" settings, overridden by the options. With a user, the secret
// comes from --password-command (the first line the command prints, run by /bin/sh) or else
// from the environment variable QUILLERY_SMTP_PASSWORD, else from the secret store where the
// desktop program keeps it (clisecretstore.h). Returns false with a one-line reason for
// a bad option value, a failing password command, or a user with no secret to be found. The
// secret is never printed.
[[nodiscard]] bool BuildCliAccount(const CliArguments& parsed, CSmtpAccount* account, std::string* error);
