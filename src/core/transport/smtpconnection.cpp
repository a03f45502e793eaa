#include "transport/smtpconnection.h"

#include <algorithm>
#include <optional>

namespace {

bool SameAccount(const CSmtpAccount& a, const CSmtpAccount& b) {
    return a.security == b.security && a.user == b.user && a.password == b.password && a.mechanism == b.mechanism &&
           a.fingerprint == b.fingerprint;
}

}  // namespace

CSmtpConnection::CSmtpConnection(std::chrono::milliseconds timeout, std::function<bool()> abortRequested)
    : m_abortRequested(abortRequested),
      m_socket(TransportTimeout(timeout), std::move(abortRequested)),
      m_session(m_socket, TransportTimeout(timeout)) {}

CSmtpConnection::~CSmtpConnection() { Close(); }

bool CSmtpConnection::Send(const std::string& server, const CSmtpAccount& account, int mailsPerConnection,
                           const std::function<bool()>& beforeData, const std::string& sender,
                           const std::string& recipients, std::span<const std::string_view> pieces,
                           std::span<const TextRange> cleanLines, std::string* error, const SmtpEnvelope* next) {
    if (m_session.IsOpen() && (server != m_server || !SameAccount(account, m_account))) Close();
    // Another mail than the one announced: the session waits for that one's data, so it ends.
    if (m_session.AwaitsOtherMail(sender, recipients)) Close();
    // One attempt is announced once, even when it moves to a fresh session below.
    std::optional<bool> begun;
    const auto announceOnce = [&beforeData, &begun] {
        if (!begun) begun = beforeData();
        return *begun;
    };
    m_session.SetBeforeData(beforeData ? std::function<bool()>(announceOnce) : nullptr);
    struct HookReset {
        CSmtpSession& session;
        ~HookReset() { session.SetBeforeData(nullptr); }
    } hookReset{m_session};

    // The session's last mail announces none: QUIT follows it.
    const auto ahead = [&] { return m_mailsOnSession + 1 < mailsPerConnection ? next : nullptr; };
    if (m_session.IsOpen()) {
        if (m_session.Transact(sender, recipients, pieces, error, cleanLines, true, ahead()))
            return Delivered(mailsPerConnection);
        // The server may have ended the idle session (RFC 5321 4.5.3.2.7, or a 421 as it shuts
        // down): nothing of the mail was taken, so it goes over a fresh session.
        if (!m_session.ResetRefused() || (m_abortRequested && m_abortRequested())) return false;
    }
    m_session.SetAccount(account);
    m_account = account;
    m_server = server;
    m_mailsOnSession = 0;
    ++m_sessionsOpened;
    if (!m_session.Open(server, error)) return false;
    return m_session.Transact(sender, recipients, pieces, error, cleanLines, false, ahead()) &&
           Delivered(mailsPerConnection);
}

bool CSmtpConnection::Delivered(int mailsPerConnection) {
    // With a limit of 3 the third mail ends the session; with 1 or less the first does. The mail
    // is already accepted, so the outcome of Quit does not change the result.
    if (++m_mailsOnSession >= mailsPerConnection) m_session.Quit();
    return true;
}

void CSmtpConnection::Close() { m_session.Quit(); }
