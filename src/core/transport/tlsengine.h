#pragma once

#include <cstddef>
#include <string>

#include "transport/tlschannel.h"

// The OpenSSL side of CTlsChannel. It lives in a module of its own ("quillery-tls.so"), opened at
// the first encrypted connection, so that a run over plain SMTP or into a folder does not load
// OpenSSL. Each call behaves as the CTlsChannel call of the same name.
class CTlsEngine {
public:
    virtual ~CTlsEngine() = default;

    // pin: the pinned certificate's SHA-256 as 32 bytes, or empty for the chain check.
    [[nodiscard]] virtual bool Begin(int fd, const std::string& host, const std::string& pin) = 0;
    [[nodiscard]] virtual TlsStep Handshake() = 0;
    [[nodiscard]] virtual TlsStep Read(char* buffer, std::size_t size, std::size_t* count) = 0;
    [[nodiscard]] virtual TlsStep Write(const char* bytes, std::size_t length, std::size_t* count) = 0;
    virtual void Shutdown() = 0;
    [[nodiscard]] virtual const std::string& Reason() const = 0;
    [[nodiscard]] virtual std::string PeerFingerprint() const = 0;
};

// The module's one entry point, "QuilleryNewTlsEngine": a new engine, which the caller deletes.
using NewTlsEngineFunction = CTlsEngine*();
