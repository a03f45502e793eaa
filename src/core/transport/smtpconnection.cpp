#include "transport/smtpconnection.h"

#include <algorithm>

namespace {

bool SameAccount(const CSmtpAccount& a, const CSmtpAccount& b) {
    return a.security == b.security && a.user == b.user && a.password == b.password && a.mechanism == b.mechanism &&
           a.fingerprint == b.fingerprint;
}

}  // namespace

CSmtpConnection::CSmtpConnection(std::chrono::milliseconds timeout, std::function<bool()> abortRequested)
    : m_socket(std::max<std::chrono::milliseconds>(timeout, std::chrono::seconds(1)), std::move(abortRequested)),
      m_session(m_socket, std::max<std::chrono::milliseconds>(timeout, std::chrono::seconds(1))) {}

CSmtpConnection::~CSmtpConnection() { Close(); }

bool CSmtpConnection::Send(const std::string& server, const CSmtpAccount& account, int mailsPerConnection,
                           const std::function<bool()>& beforeData, const std::string& sender,
                           const std::string& recipients, std::string_view message,
                           std::span<const TextRange> cleanLines, std::string* error) {
    if (m_session.IsOpen() && (server != m_server || !SameAccount(account, m_account))) Close();
    // The server may have ended an idle session (RFC 5321 4.5.3.2.7, or a 421 as it shuts
    // down); the mail then goes over a fresh one.
    if (m_session.IsOpen() && !m_session.Reset()) m_session.Quit();
    if (!m_session.IsOpen()) {
        m_session.SetAccount(account);
        m_account = account;
        m_server = server;
        m_mailsOnSession = 0;
        ++m_sessionsOpened;
        if (!m_session.Open(server, error)) return false;
    }
    m_session.SetBeforeData(beforeData);
    const bool delivered = m_session.Transact(sender, recipients, message, error, cleanLines);
    m_session.SetBeforeData(nullptr);
    if (delivered && ++m_mailsOnSession >= mailsPerConnection) m_session.Quit();
    return delivered;
}

void CSmtpConnection::Close() { m_session.Quit(); }
