/*
 * Plays the server's side of a dialogue from memory: reads take bytes from a fixed reply string,
 * while connects, writes, flushes, TLS starts and closes are logged in call order and answered
 * with results set by the test. Nothing waits or looks at a deadline, so a test runs without delay
 * and gives the same log each time.
 */
#include "scriptedsocket.h"

#include "transport/tlschannel.h"

SocketStatus CScriptedSocket::Connect(const std::string& host, const std::string& service) {
    log.push_back("connect " + host + " " + service);
    if (connectResults.empty()) return SocketStatus::Ok;
    const SocketStatus status = connectResults.front();
    connectResults.pop_front();
    return status;
}

// When the replies are used up, every further call returns endOfReplies and leaves the output
// character as it was.
SocketStatus CScriptedSocket::GetChar(char* out, Deadline) {
    if (m_position >= m_replies.size()) return endOfReplies;
    *out = m_replies[m_position++];
    return SocketStatus::Ok;
}

SocketStatus CScriptedSocket::PutData(std::string_view bytes) {
    log.push_back("put " + std::string(bytes));
    // Calls are counted only while failPutFrom is 0 or more, because && stops at its first test.
    // With failPutFrom 1 the first call compares 0 >= 1 and succeeds, the second compares 1 >= 1
    // and fails, and so do all later ones. A failed write is already in the log.
    if (failPutFrom >= 0 && m_putCount++ >= failPutFrom) return SocketStatus::Closed;
    return SocketStatus::Ok;
}

SocketStatus CScriptedSocket::PutDataBuffered(std::string_view bytes) {
    log.push_back("buffered " + std::string(bytes));
    return failBuffered ? SocketStatus::Closed : SocketStatus::Ok;
}

SocketStatus CScriptedSocket::PutDataFlush() {
    log.push_back("flush");
    return SocketStatus::Ok;
}

SocketStatus CScriptedSocket::GetHostName(std::string* name) {
    *name = hostName;
    return SocketStatus::Ok;
}

SocketStatus CScriptedSocket::Close() {
    log.push_back("close");
    return SocketStatus::Ok;
}

SocketStatus CScriptedSocket::GetLocalAddressLiteral(std::string* literal) {
    if (localLiteral.empty()) return SocketStatus::NotConnected;
    *literal = localLiteral;
    return SocketStatus::Ok;
}

SocketStatus CScriptedSocket::StartTls(const CTlsPolicy& policy, Deadline) {
    log.push_back("starttls " + policy.host + (policy.fingerprint.empty() ? "" : " pin"));
    return tlsResult;
}
