/*
 * Turns socket statuses into text and supplies fallbacks for the optional operations, so a
 * connection type without TLS or a known local address need not override them.
 */
#include "transport/mailsocket.h"

const char* DescribeSocketStatus(SocketStatus status) {
    switch (status) {
    case SocketStatus::Ok: return "success";
    case SocketStatus::ServiceNotFound: return "unknown service";
    case SocketStatus::HostNotFound: return "host not found";
    case SocketStatus::ConnectFailed: return "connection refused or unreachable";
    case SocketStatus::TimedOut: return "connection timed out";
    case SocketStatus::Aborted: return "aborted";
    case SocketStatus::Closed: return "connection closed by the server";
    case SocketStatus::IoError: return "network error";
    case SocketStatus::NotConnected: return "not connected";
    case SocketStatus::TlsFailed: return "TLS failed";
    }
    // Reached only by a value outside the enumerators, since every named status returns above.
    return "unknown error";
}

// Virtual dispatch reaches the derived class's buffering, so its result and queue order apply here
// too.
SocketStatus CMailSocket::PutDataBufferedView(std::string_view bytes) {
    return PutDataBuffered(bytes);
}

// The output string is left untouched.
SocketStatus CMailSocket::GetLocalAddressLiteral(std::string*) {
    return SocketStatus::NotConnected;
}

SocketStatus CMailSocket::StartTls(const CTlsPolicy&, Deadline) {
    return SocketStatus::TlsFailed;
}

std::string CMailSocket::TlsReason() const {
    return "this connection cannot do TLS";
}

std::string CMailSocket::PeerFingerprint() const {
    return {};
}
