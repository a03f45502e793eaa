#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How the connection to the server is protected; the values are those of "Account"/"Security".
enum class SmtpSecurity {
    None = 0,      // plain text; with no user, the classic HELO dialogue
    StartTls = 1,  // plain connect, then STARTTLS (RFC 3207), usually port 587
    Tls = 2,       // TLS from the first byte (RFC 8314), usually port 465
};

// The login mechanism; the values are those of "Account"/"Authentication".
enum class SmtpAuthMechanism {
    Automatic = 0,  // PLAIN, else LOGIN, whichever the server offers
    Plain = 1,      // RFC 4616
    Login = 2,      // the widespread user name / password exchange
    XOAuth2 = 3,    // a bearer token in place of the password
};

// What a session needs to submit through a provider. The secret is held in memory only: it is
// never written to a file, a log, a status line or a message.
struct CSmtpAccount {
    SmtpSecurity security = SmtpSecurity::None;
    std::string user;      // empty: no login
    std::string password;  // the password, or the token for XOAUTH2
    SmtpAuthMechanism mechanism = SmtpAuthMechanism::Automatic;
    std::string fingerprint;  // pinned SHA-256 of the server's certificate, or empty

    // False exactly for the classic dialogue (no security, no user), which stays as it always was.
    [[nodiscard]] bool UsesExtendedDialogue() const { return security != SmtpSecurity::None || !user.empty(); }
};

// The service extensions an EHLO reply announced (RFC 5321 4.1.1.1).
struct CSmtpExtensions {
    bool startTls = false;
    bool eightBitMime = false;
    bool smtpUtf8 = false;
    bool pipelining = false;
    std::uint64_t sizeLimit = 0;  // RFC 1870 SIZE; 0 when none was given
    std::vector<std::string> authMechanisms;  // upper case, in the server's order
};

// Reads the extensions from the lines of a 250 reply to EHLO (each line with its code, without
// CR LF); the first line, the server's greeting, is skipped.
[[nodiscard]] CSmtpExtensions ParseEhloReply(const std::vector<std::string>& lines);

// The "Account"/"Security" and "Account"/"Authentication" values as enums; false for a value
// out of range (then the output is unchanged).
[[nodiscard]] bool SecurityFromSetting(int value, SmtpSecurity* security);
[[nodiscard]] bool MechanismFromSetting(int value, SmtpAuthMechanism* mechanism);
