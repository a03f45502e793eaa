#pragma once

#include "transport/mailsocket.h"
#include "transport/smtpdata.h"

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The addresses of a recipient list, split at runs of space, comma, LF, TAB and CR. A list that
// starts with a separator yields an empty first address; an empty list yields none.
[[nodiscard]] std::vector<std::string> SplitRecipients(const std::string& recipients);

// One SMTP client dialogue over a socket (RFC 5321): connect, greeting, HELO, MAIL, one RCPT per
// address, DATA, the data stream, QUIT, close. Blocking and sequential; the object holds no state
// between calls besides the socket it was given, which it does not own.
class CSmtpSession {
public:
    // replyTimeout bounds the wait for each whole reply.
    CSmtpSession(CMailSocket& socket, std::chrono::milliseconds replyTimeout);

    // Delivers one mail. server is the "SMTP server" setting (see ParseServerSetting; without a
    // port the "smtp" service is tried, then port 25 when the service is unknown); data is the
    // output of ToSmtpData. Returns true exactly when the server answered 250 to the data; the
    // connection is closed in every case. On false, *error (when given) says which step failed.
    [[nodiscard]] bool Deliver(const std::string& server, const std::string& sender,
                               const std::string& recipients, const std::string& data,
                               std::string* error = nullptr);

    // As Deliver, but message is the composed mail itself: its DATA stream (ForEachSmtpDataPiece,
    // given cleanLines) goes into the socket's buffered writes piece by piece, with no second copy
    // of the mail.
    [[nodiscard]] bool DeliverMessage(const std::string& server, const std::string& sender,
                                      const std::string& recipients, std::string_view message,
                                      std::string* error = nullptr, std::span<const TextRange> cleanLines = {});

    // Called right before DATA; false ends the dialogue there as a failure (see
    // CTransportConfig::beforeData). Empty: nothing is called.
    void SetBeforeData(std::function<bool()> beforeData) { m_beforeData = std::move(beforeData); }

    // Reads one reply, continuation lines ("250-...") included, and returns the code of its last
    // line; std::nullopt when the socket failed first or the reply has too many lines. Lines may
    // be of any length; only their first four bytes are kept.
    [[nodiscard]] std::optional<int> ReadReply();

    // The status of the last failed socket operation, Ok when none failed.
    [[nodiscard]] SocketStatus LastSocketStatus() const { return m_lastStatus; }

private:
    bool Command(const std::string& line, int expected, const char* step, std::string* error);
    bool ExpectReply(int expected, const char* step, std::string* error);
    bool Connect(const std::string& server, std::string* error);
    bool FailureExit();
    // The dialogue around the data; writeData sends the DATA stream and returns the first failure.
    bool Dialogue(const std::string& server, const std::string& sender, const std::string& recipients,
                  const std::function<SocketStatus()>& writeData, std::string* error);

    CMailSocket& m_socket;
    std::chrono::milliseconds m_replyTimeout;
    SocketStatus m_lastStatus = SocketStatus::Ok;
    std::function<bool()> m_beforeData;
};
