#pragma once

#include "transport/posixsocket.h"
#include "transport/smtpaccount.h"
#include "transport/smtpdata.h"
#include "transport/smtpsession.h"

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// One SMTP session kept open over up to mailsPerConnection mails (CSmtpSession::Open and
// Transact): RSET between mails (pipelined with the next MAIL, and with the last mail's end of
// data when the next envelope is known, where the server allows), QUIT
// once that many went through it or on Close. A failure
// inside the session fails only that mail and closes the session; the next mail opens a fresh
// one. A session the server ended between mails (a dropped connection, a 421 to RSET) is
// opened again for the next mail without counting against it, as nothing of it was sent yet.
class CSmtpConnection {
public:
    // timeout bounds the connect, each reply and each stalled write; abortRequested (may be
    // empty) ends any wait within 200 ms.
    CSmtpConnection(std::chrono::milliseconds timeout, std::function<bool()> abortRequested);
    ~CSmtpConnection();
    CSmtpConnection(const CSmtpConnection&) = delete;
    CSmtpConnection& operator=(const CSmtpConnection&) = delete;

    // Delivers one mail (sender and recipients the envelope's addresses, pieces the composed
    // mail as consecutive pieces, see ForEachSmtpDataPiece, unchanged until the call returns) to
    // server with account; a session open to another server or account is closed first.
    // beforeData as CTransportConfig::beforeData. True exactly when the server accepted the
    // data; on false *error says why. LastReplyCode as CSmtpSession's.
    //
    // next (may be null) is the envelope of the mail expected to follow: while the session has
    // room for it, it goes out with this mail's end of data (see CSmtpSession::Transact). When
    // the mail that does follow has another envelope, the session is dropped and a fresh one
    // carries it.
    [[nodiscard]] bool Send(const std::string& server, const CSmtpAccount& account, int mailsPerConnection,
                            const std::function<bool()>& beforeData, const std::string& sender,
                            const std::string& recipients, std::span<const std::string_view> pieces,
                            std::span<const TextRange> cleanLines, std::string* error,
                            const SmtpEnvelope* next = nullptr);
    [[nodiscard]] int LastReplyCode() const { return m_session.LastReplyCode(); }

    // QUIT and close, when a session is open; the next Send opens a fresh one.
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_session.IsOpen(); }
    // How many sessions were opened so far, for tests and benchmarks.
    [[nodiscard]] int SessionsOpened() const { return m_sessionsOpened; }

private:
    // Counts a mail taken on the session; QUIT once it carried mailsPerConnection. True.
    bool Delivered(int mailsPerConnection);

    std::function<bool()> m_abortRequested;  // an aborted run opens no fresh session
    CPosixSocket m_socket;
    CSmtpSession m_session;
    std::string m_server;  // where the open session goes
    CSmtpAccount m_account;
    int m_mailsOnSession = 0;
    int m_sessionsOpened = 0;
};
