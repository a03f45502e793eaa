#include "transport/smtpsession.h"

#include "transport/base64.h"
#include "transport/tlschannel.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

bool SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

std::string UpperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The names must stay in upper case: Authenticate compares them with the announced mechanisms,
// which ParseEhloReply stores in upper case.
const char* MechanismName(SmtpAuthMechanism mechanism) {
    switch (mechanism) {
    case SmtpAuthMechanism::Plain: return "PLAIN";
    case SmtpAuthMechanism::Login: return "LOGIN";
    case SmtpAuthMechanism::XOAuth2: return "XOAUTH2";
    case SmtpAuthMechanism::Automatic: break;
    }
    return "";
}

}  // namespace

CSmtpExtensions ParseEhloReply(const std::vector<std::string>& lines) {
    CSmtpExtensions extensions;
    // The first line carries the server's own name and greeting, not an extension, so it is
    // skipped.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].size() < 4) continue;
        // Drops the code and its separator: "250-SIZE 1000" leaves keyword "SIZE" and the
        // parameter "1000".
        std::istringstream words(lines[i].substr(4));
        std::string keyword;
        if (!(words >> keyword)) continue;
        keyword = UpperCase(keyword);
        std::vector<std::string> parameters;
        for (std::string word; words >> word;) parameters.push_back(UpperCase(word));
        // Some servers still announce "AUTH=LOGIN PLAIN", the form from before RFC 4954.
        if (keyword.rfind("AUTH=", 0) == 0) {
            // The first mechanism is glued to the keyword: "AUTH=LOGIN PLAIN" becomes the
            // parameters LOGIN, PLAIN, the same as from "AUTH LOGIN PLAIN".
            parameters.insert(parameters.begin(), keyword.substr(5));
            keyword = "AUTH";
        }
        if (keyword == "STARTTLS") {
            extensions.startTls = true;
        } else if (keyword == "8BITMIME") {
            extensions.eightBitMime = true;
        } else if (keyword == "SMTPUTF8") {
            extensions.smtpUtf8 = true;
        } else if (keyword == "PIPELINING") {
            extensions.pipelining = true;
        } else if (keyword == "SIZE" && !parameters.empty()) {
            std::uint64_t limit = 0;
            bool digits = true;
            for (const char c : parameters[0]) {
                // The bound is tested before multiplying, so limit * 10 + 9 still fits in 64 bits.
                // A number that is too large or not purely digits is dropped whole and leaves
                // sizeLimit as it was.
                if (c < '0' || c > '9' || limit > UINT64_MAX / 10 - 1) {
                    digits = false;
                    break;
                }
                limit = limit * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if (digits) extensions.sizeLimit = limit;
        } else if (keyword == "AUTH") {
            for (const std::string& mechanism : parameters) {
                // A server may announce both AUTH forms; each mechanism is kept once, in the order
                // first seen.
                if (std::find(extensions.authMechanisms.begin(), extensions.authMechanisms.end(), mechanism) ==
                    extensions.authMechanisms.end())
                    extensions.authMechanisms.push_back(mechanism);
            }
        }
    }
    return extensions;
}

// The setting's number is the enumerator's value, so the bound must follow the enum when it grows.
// On false, *security is left untouched; the pointer must not be null.
bool SecurityFromSetting(int value, SmtpSecurity* security) {
    if (value < 0 || value > 2) return false;
    *security = static_cast<SmtpSecurity>(value);
    return true;
}

bool MechanismFromSetting(int value, SmtpAuthMechanism* mechanism) {
    if (value < 0 || value > 3) return false;
    *mechanism = static_cast<SmtpAuthMechanism>(value);
    return true;
}

void CSmtpSession::Report(const std::string& step, const std::string& answer) const {
    if (m_observer && *m_observer) (*m_observer)(step, answer);
}

bool CSmtpSession::Ehlo(const std::string& name, std::string* error) {
    if (!Command("EHLO " + name + "\r\n", 250, "EHLO", error)) return false;
    // Must happen before another reply is read, because ReadReply clears m_replyLines.
    m_extensions = ParseEhloReply(m_replyLines);
    Report("EHLO", ReplyText());
    return true;
}

// Does only the handshake and leaves closing the socket to the caller. `step` names the phase in
// reports and errors: "TLS" from the first byte, or "STARTTLS" after the command.
bool CSmtpSession::StartTls(const char* step, std::string* error) {
    const CTlsPolicy policy{m_host, m_account.fingerprint};
    const SocketStatus status = m_socket.StartTls(policy, std::chrono::steady_clock::now() + m_replyTimeout);
    const std::string fingerprint = m_socket.PeerFingerprint();
    // Reported before the status is looked at, so the observer also gets the fingerprint when the
    // handshake failed after the certificate arrived.
    if (!fingerprint.empty()) Report("certificate", "SHA-256 " + fingerprint);
    if (status == SocketStatus::Ok) {
        Report(step, "encrypted");
        return true;
    }
    m_lastStatus = status;
    const std::string reason = status == SocketStatus::TlsFailed ? m_socket.TlsReason() : DescribeSocketStatus(status);
    return SetError(error, std::string(step) + " failed: " + reason);
}

bool CSmtpSession::OpenExtended(const std::string& name, std::string* error) {
    const bool implicitTls = m_account.security == SmtpSecurity::Tls;
    // A login always travels encrypted: with a user and no security chosen, STARTTLS is still
    // required. Only a check of an open relay goes without.
    const bool wantsTls = m_account.security != SmtpSecurity::None || !m_account.user.empty();
    // With implicit TLS the server speaks only after the handshake, so this precedes the greeting.
    // A failed handshake closes the socket directly, since FailureExit would first write a QUIT.
    if (implicitTls && !StartTls("TLS", error)) {
        m_socket.Close();
        return false;
    }
    if (!ExpectReply(220, "greeting", error)) return FailureExit();
    Report("greeting", ReplyText());
    if (!Ehlo(name, error)) return FailureExit();
    if (wantsTls && !implicitTls) {
        if (!m_extensions.startTls) {
            SetError(error, m_account.user.empty()
                                ? "STARTTLS failed: the server does not offer STARTTLS"
                                : "STARTTLS failed: the server does not offer STARTTLS, and the password is never "
                                  "sent unencrypted");
            return FailureExit();
        }
        if (!Command("STARTTLS\r\n", 220, "STARTTLS", error)) return FailureExit();
        if (!StartTls("STARTTLS", error)) {
            m_socket.Close();
            return false;
        }
        // RFC 3207 4.2: what the server announced before TLS is forgotten and asked for again.
        m_extensions = {};
        if (!Ehlo(name, error)) return FailureExit();
    }
    // Comes after the last EHLO, because servers often announce AUTH only once the connection is
    // encrypted.
    if (!m_account.user.empty() && !Authenticate(error)) return FailureExit();
    return true;
}

bool CSmtpSession::Authenticate(std::string* error) {
    const std::vector<std::string>& offered = m_extensions.authMechanisms;
    const auto offers = [&offered](const char* name) {
        return std::find(offered.begin(), offered.end(), name) != offered.end();
    };
    if (offered.empty()) return SetError(error, "AUTH failed: the server offers no login");
    SmtpAuthMechanism mechanism = m_account.mechanism;
    if (mechanism == SmtpAuthMechanism::Automatic) {
        // Both send the password as it is, inside TLS; PLAIN needs one round trip instead of three.
        if (offers("PLAIN")) {
            mechanism = SmtpAuthMechanism::Plain;
        } else if (offers("LOGIN")) {
            mechanism = SmtpAuthMechanism::Login;
        } else {
            std::string list;
            for (const std::string& name : offered) list += (list.empty() ? "" : " ") + name;
            return SetError(error, "AUTH failed: the server offers neither PLAIN nor LOGIN, only " + list);
        }
    } else if (!offers(MechanismName(mechanism))) {
        return SetError(error, std::string("AUTH failed: the server does not offer ") + MechanismName(mechanism));
    }
    if (m_account.password.empty()) return SetError(error, "AUTH failed: no password was given");

    const std::string& user = m_account.user;
    const std::string& secret = m_account.password;
    bool accepted = false;
    switch (mechanism) {
    case SmtpAuthMechanism::Plain:
        // RFC 4616 2: authorization identity (empty), NUL, user, NUL, password.
        accepted = Command("AUTH PLAIN " + EncodeBase64(std::string(1, '\0') + user + '\0' + secret) + "\r\n", 235,
                           "AUTH", error);
        break;
    case SmtpAuthMechanism::Login:
        accepted = Command("AUTH LOGIN\r\n", 334, "AUTH", error) &&
                   Command(EncodeBase64(user) + "\r\n", 334, "AUTH", error) &&
                   Command(EncodeBase64(secret) + "\r\n", 235, "AUTH", error);
        break;
    case SmtpAuthMechanism::XOAuth2: {
        const std::string token = "user=" + user + "\x01" + "auth=Bearer " + secret + "\x01\x01";
        const SocketStatus written = m_socket.PutData("AUTH XOAUTH2 " + EncodeBase64(token) + "\r\n");
        if (written != SocketStatus::Ok) m_lastStatus = written;
        const std::optional<int> code = ReadReply();
        if (code && *code == 334) {
            // The server explains a refused token in a challenge; an empty answer lets it end
            // the exchange with its final code.
            (void)m_socket.PutData("\r\n");
            accepted = ExpectReply(235, "AUTH", error);
        } else if (code && *code == 235) {
            accepted = true;
        } else {
            accepted = SetError(error, FailureText("AUTH", code, 235));
        }
        break;
    }
    case SmtpAuthMechanism::Automatic:
        break;
    }
    if (accepted) Report("AUTH", ReplyText());
    return accepted;
}

bool CSmtpSession::CheckServer(const std::string& server, const StepObserver& observer, std::string* error) {
    m_lastStatus = SocketStatus::Ok;
    m_observer = &observer;
    // The observer belongs to the caller and is only borrowed for this call. The destructor clears
    // m_observer on every return path, so later dialogues report nothing.
    struct ObserverReset {
        const StepObserver*& observer;
        ~ObserverReset() { observer = nullptr; }
    } reset{m_observer};
    // Also sets m_host, which StartTls needs for its policy.
    if (!Connect(server, error)) return false;
    Report("connect", m_host);
    std::string name;
    if (!GreetingName(&name, error)) {
        m_socket.Close();
        return false;
    }
    if (!OpenExtended(name, error)) return false;
    (void)m_socket.PutData("QUIT\r\n");
    // The check has already succeeded, so a missing answer to QUIT only leaves out the report and
    // does not change the result.
    if (ReadReply()) Report("QUIT", ReplyText());
    m_socket.Close();
    return true;
}
