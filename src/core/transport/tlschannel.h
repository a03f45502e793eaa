#pragma once

#include <cstddef>
#include <memory>
#include <string>

class CTlsEngine;

// What the client asks of the server's certificate.
struct CTlsPolicy {
    // The name (or address literal) the connection was made to: sent as SNI and checked
    // against the certificate.
    std::string host;
    // A pinned SHA-256 fingerprint of the server's certificate (64 hex digits, colons and case
    // free). When set, a certificate with exactly this fingerprint is taken without a chain
    // check, and any other is refused; when empty, the system's CA store decides.
    std::string fingerprint;
};

// The outcome of one step of a TLS channel.
enum class TlsStep {
    Done,       // the step completed (for reads and writes: *count bytes moved, at least one)
    WantRead,   // wait until the socket is readable, then repeat the same call
    WantWrite,  // wait until the socket is writable, then repeat the same call
    Closed,     // the peer ended the connection
    Failed,     // anything else; Reason() says what
};

// The client side of TLS 1.2 or newer (OpenSSL 3, from the module "quillery-tls.so", opened at
// the first Begin) over a connected socket that the caller owns and waits on. Every call returns at once: the socket is driven with non-blocking reads and
// writes that never raise SIGPIPE, and the caller repeats the call after waiting as told.
class CTlsChannel {
public:
    CTlsChannel();
    ~CTlsChannel();
    CTlsChannel(const CTlsChannel&) = delete;
    CTlsChannel& operator=(const CTlsChannel&) = delete;

    // Prepares the channel over fd with the policy. False (with Reason()) when OpenSSL or its
    // module cannot be set up or the pinned fingerprint is malformed.
    [[nodiscard]] bool Begin(int fd, const CTlsPolicy& policy);

    // One round of the handshake and the certificate check.
    [[nodiscard]] TlsStep Handshake();
    [[nodiscard]] TlsStep Read(char* buffer, std::size_t size, std::size_t* count);
    [[nodiscard]] TlsStep Write(const char* bytes, std::size_t length, std::size_t* count);
    // Sends the close notification once, without waiting for the peer's.
    void Shutdown();

    // Why the last step failed, in a few words ("the server's certificate has expired").
    [[nodiscard]] const std::string& Reason() const { return m_reason; }
    // The SHA-256 fingerprint of the server's certificate as colon-separated upper-case hex
    // pairs; empty before the handshake has received one.
    [[nodiscard]] std::string PeerFingerprint() const;

private:
    // The step's outcome, with the engine's reason taken over when it failed.
    bool Outcome(bool done);
    TlsStep Outcome(TlsStep step);

    std::unique_ptr<CTlsEngine> m_engine;  // from the TLS module, once Begin has opened it
    std::string m_reason;
};

// The 32 bytes of a fingerprint written as hex digits, with or without colons or blanks between
// pairs; false for anything else.
[[nodiscard]] bool ParseFingerprint(const std::string& text, std::string* bytes);
