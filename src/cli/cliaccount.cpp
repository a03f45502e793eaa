/*
 * Builds the SMTP account for a command in layers: stored settings first, then options on top,
 * then the secret for the resulting user. The secret is looked up last because the user name
 * decides whether one is needed and which desktop entry to ask for. Work happens on a local
 * account that is moved to the caller only at the end, so a failure leaves the caller's account as
 * it was.
 */
#include "cliaccount.h"

#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>

#include "clisecretstore.h"
#include "settings/settingsaccess.h"

const std::vector<OptionSpec> kAccountOptions = {
    {"security", true}, {"user", true}, {"password-command", true}, {"fingerprint", true}, {"auth", true}};

namespace {

// The first line the command writes to its stdout, as msmtp's passwordeval takes it. The
// command runs under /bin/sh with the user's environment; only the command itself is in its
// argv, never the secret.
bool RunPasswordCommand(const std::string& command, std::string* secret, std::string* error)
{
    // The "e" marks the pipe close-on-exec, so programs started later do not inherit it.
    std::FILE* output = ::popen(command.c_str(), "re");
    if (!output) {
        *error = "the password command cannot be started";
        return false;
    }
    std::string line;
    bool lineEnded = false;
    // c is an int because EOF must stay distinct from every byte value, 0xFF included.
    for (int c; (c = std::fgetc(output)) != EOF;) {
        if (lineEnded)
            continue;  // read to the end so the command is not killed by a broken pipe
        if (c == '\n')
            lineEnded = true;
        else
            line.push_back(static_cast<char>(c));
    }
    const int status = ::pclose(output);
    // A command that prints "abc\r\n" leaves "abc\r" here, and the CR is not part of the secret.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // A non-zero exit or death by a signal discards the line, even if one was printed.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "the password command failed";
        return false;
    }
    // Only the first line counts: an empty one fails although later lines may hold text.
    if (line.empty()) {
        *error = "the password command printed no password";
        return false;
    }
    *secret = std::move(line);
    return true;
}

}  // namespace

bool BuildCliAccount(const CliArguments& parsed, CSmtpAccount* account, std::string* error)
{
    CSmtpAccount made;
    // The stored value is validated before the options are read, so an invalid one fails even when
    // --security is given.
    if (!SecurityFromSetting(ReadInt(settings::kAccountSecurity), &made.security)) {
        *error = "\"Account\"/\"Security\" must be 0, 1 or 2";
        return false;
    }
    if (!MechanismFromSetting(ReadInt(settings::kAccountAuthentication), &made.mechanism)) {
        *error = "\"Account\"/\"Authentication\" must be 0, 1, 2 or 3";
        return false;
    }
    made.user = ReadString(settings::kAccountUser);
    made.fingerprint = ReadString(settings::kAccountCertificateFingerprint);
    if (const auto security = parsed.Value("security")) {
        if (*security == "none")
            made.security = SmtpSecurity::None;
        else if (*security == "starttls")
            made.security = SmtpSecurity::StartTls;
        else if (*security == "tls")
            made.security = SmtpSecurity::Tls;
        else {
            *error = "'--security' takes 'none', 'starttls' or 'tls'";
            return false;
        }
    }
    if (const auto mechanism = parsed.Value("auth")) {
        if (*mechanism == "auto")
            made.mechanism = SmtpAuthMechanism::Automatic;
        else if (*mechanism == "plain")
            made.mechanism = SmtpAuthMechanism::Plain;
        else if (*mechanism == "login")
            made.mechanism = SmtpAuthMechanism::Login;
        else if (*mechanism == "xoauth2")
            made.mechanism = SmtpAuthMechanism::XOAuth2;
        else {
            *error = "'--auth' takes 'auto', 'plain', 'login' or 'xoauth2'";
            return false;
        }
    }
    // An option given as "--user=" is present but empty: it clears the stored user, and the secret
    // lookup below is skipped.
    made.user = parsed.Value("user").value_or(made.user);
    made.fingerprint = parsed.Value("fingerprint").value_or(made.fingerprint);
    if (made.user.find_first_of("\r\n") != std::string::npos) {
        *error = "the user name contains a line break";
        return false;
    }
    if (!made.user.empty()) {
        // The first source present decides: a failing command does not fall back to the
        // environment. An empty environment variable counts as unset and leads on to the secret
        // store.
        if (const auto command = parsed.Value("password-command")) {
            if (!RunPasswordCommand(*command, &made.password, error))
                return false;
        } else if (const char* fromEnvironment = std::getenv("QUILLERY_SMTP_PASSWORD"); fromEnvironment && *fromEnvironment) {
            made.password = fromEnvironment;
        } else {
            std::string storeError;
            const bool asked = LookupDesktopPassword(made.user, &made.password, &storeError);
            // Tests the password, not the return value, since a lookup can succeed without finding
            // an entry; asked then only picks the wording.
            if (made.password.empty()) {
                *error = "no password for " + made.user + ": set QUILLERY_SMTP_PASSWORD or give --password-command (" +
                         (asked ? std::string("the secret store keeps none") : "no secret store: " + storeError) + ")";
                return false;
            }
        }
    }
    *account = std::move(made);
    return true;
}
