#pragma once

#include <chrono>
#include <string>
#include <string_view>

struct CTlsPolicy;

// Outcome of one socket operation. Ok is the only success.
enum class SocketStatus {
    Ok,
    ServiceNotFound,  // the service name is unknown here; the caller may retry with a port number
    HostNotFound,     // the host name does not resolve
    ConnectFailed,    // every address refused or was unreachable
    TimedOut,         // nothing happened within the time-out
    Aborted,          // the caller's abort predicate turned true while waiting
    Closed,           // the peer closed the connection
    IoError,          // any other system error
    NotConnected,     // the operation needs an open connection
    TlsFailed,        // TLS could not be started or broke down; the socket's TlsReason says why
};

// A short English description of a status for error texts ("connection timed out").
[[nodiscard]] const char* DescribeSocketStatus(SocketStatus status);

// The operations the SMTP session needs from a connection. One object holds at most one
// connection; Connect on an open object closes the old connection first.
class CMailSocket {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    virtual ~CMailSocket() = default;

    // Opens a connection to host (name or address literal) and service (name such as "smtp", or
    // a port number). Returns ServiceNotFound when only the service name is unknown.
    [[nodiscard]] virtual SocketStatus Connect(const std::string& host, const std::string& service) = 0;

    // Stores the next received byte in *out, waiting until deadline at most. Closed at end of stream.
    [[nodiscard]] virtual SocketStatus GetChar(char* out, Deadline deadline) = 0;

    // Sends bytes now: buffered data is flushed first so the order on the wire is kept.
    [[nodiscard]] virtual SocketStatus PutData(std::string_view bytes) = 0;

    // Queues bytes; they go out when the buffer fills or on PutDataFlush.
    [[nodiscard]] virtual SocketStatus PutDataBuffered(std::string_view bytes) = 0;

    // As PutDataBuffered, but the bytes are not copied: the caller keeps them valid and unchanged
    // until the next PutDataFlush, PutData or Close. The default copies them like PutDataBuffered.
    [[nodiscard]] virtual SocketStatus PutDataBufferedView(std::string_view bytes);

    // Sends whatever PutDataBuffered queued.
    [[nodiscard]] virtual SocketStatus PutDataFlush() = 0;

    // Stores the local host name in *name.
    [[nodiscard]] virtual SocketStatus GetHostName(std::string* name) = 0;

    // Closes the connection; NotConnected when none is open. Queued data is dropped.
    virtual SocketStatus Close() = 0;

    // The local end of the open connection as an address literal (RFC 5321 4.1.3): "[192.0.2.7]"
    // or "[IPv6:2001:db8::7]". The default has none and answers NotConnected.
    [[nodiscard]] virtual SocketStatus GetLocalAddressLiteral(std::string* literal);

    // Turns the open connection into a TLS client connection checked against policy, waiting
    // until deadline at most; everything read or written afterwards is encrypted. TlsFailed
    // with the reason in TlsReason when the handshake or the certificate check fails. The
    // default cannot do TLS and answers TlsFailed.
    [[nodiscard]] virtual SocketStatus StartTls(const CTlsPolicy& policy, Deadline deadline);

    // Why the last StartTls (or a later encrypted read or write) failed; empty otherwise.
    [[nodiscard]] virtual std::string TlsReason() const;

    // The SHA-256 fingerprint of the server's certificate ("AB:01:..."), empty without TLS.
    [[nodiscard]] virtual std::string PeerFingerprint() const;
};
