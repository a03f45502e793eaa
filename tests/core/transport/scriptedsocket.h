#pragma once

#include "transport/mailsocket.h"

#include <deque>
#include <string>
#include <vector>

// An in-memory peer for dialogue tests: replies come from a fixed byte string, and every
// operation is logged in order ("connect host smtp", "put HELO x\r\n", "buffered ...", "flush",
// "close") so a test can compare the whole dialogue.
class CScriptedSocket final : public CMailSocket {
public:
    explicit CScriptedSocket(std::string replies) : m_replies(std::move(replies)) {}

    [[nodiscard]] SocketStatus Connect(const std::string& host, const std::string& service) override;
    [[nodiscard]] SocketStatus GetChar(char* out, Deadline deadline) override;
    [[nodiscard]] SocketStatus PutData(std::string_view bytes) override;
    [[nodiscard]] SocketStatus PutDataBuffered(std::string_view bytes) override;
    [[nodiscard]] SocketStatus PutDataFlush() override;
    [[nodiscard]] SocketStatus GetHostName(std::string* name) override;
    SocketStatus Close() override;
    [[nodiscard]] SocketStatus GetLocalAddressLiteral(std::string* literal) override;
    // Logs "starttls HOST" (and " pin" with a fingerprint) and answers tlsResult.
    [[nodiscard]] SocketStatus StartTls(const CTlsPolicy& policy, Deadline deadline) override;
    [[nodiscard]] std::string TlsReason() const override { return tlsReason; }

    std::vector<std::string> log;
    std::deque<SocketStatus> connectResults;  // popped per Connect; Ok once empty
    SocketStatus endOfReplies = SocketStatus::Closed;
    int failPutFrom = -1;  // PutData calls from this index on (0-based) fail with Closed
    bool failBuffered = false;
    std::string hostName = "client.example.org";
    std::string localLiteral;  // empty: the socket tells none
    SocketStatus tlsResult = SocketStatus::Ok;
    std::string tlsReason;

private:
    std::string m_replies;
    std::size_t m_position = 0;
    int m_putCount = 0;
};
