#pragma once

#include "transport/mailsocket.h"
#include "transport/tlschannel.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/uio.h>

// A timeout setting as the transport applies it: values below one second count as one second, so
// no setting can make every wait end at once, or a silent server hang the run.
[[nodiscard]] inline std::chrono::milliseconds TransportTimeout(std::chrono::milliseconds setting) {
    return std::max<std::chrono::milliseconds>(setting, std::chrono::seconds(1));
}

// CMailSocket over POSIX TCP sockets, IPv4 and IPv6.
//
// Every wait is bounded: connecting to one address and each write that makes no progress give up
// after the time-out; reads wait until the deadline the caller passes. While waiting, the abort
// predicate (may be empty) is polled at least every 200 ms, so an abort ends any wait within a
// fraction of a second. After a time-out or an abort the connection is dead: every later
// operation but Close and Connect fails at once with the same status.
// Writes never raise SIGPIPE. Name resolution uses the system resolver and is bounded by its own
// time-outs, not by this object's. After StartTls the same holds for the encrypted connection.
class CPosixSocket final : public CMailSocket {
public:
    CPosixSocket(std::chrono::milliseconds timeout, std::function<bool()> abortRequested);
    ~CPosixSocket() override;
    CPosixSocket(const CPosixSocket&) = delete;
    CPosixSocket& operator=(const CPosixSocket&) = delete;

    [[nodiscard]] SocketStatus Connect(const std::string& host, const std::string& service) override;
    [[nodiscard]] SocketStatus GetChar(char* out, Deadline deadline) override;
    [[nodiscard]] SocketStatus PutData(std::string_view bytes) override;
    [[nodiscard]] SocketStatus PutDataBuffered(std::string_view bytes) override;
    [[nodiscard]] SocketStatus PutDataBufferedView(std::string_view bytes) override;
    [[nodiscard]] SocketStatus PutDataFlush() override;
    [[nodiscard]] SocketStatus GetHostName(std::string* name) override;
    SocketStatus Close() override;
    [[nodiscard]] SocketStatus GetLocalAddressLiteral(std::string* literal) override;
    [[nodiscard]] SocketStatus StartTls(const CTlsPolicy& policy, Deadline deadline) override;
    [[nodiscard]] std::string TlsReason() const override { return m_tlsReason; }
    [[nodiscard]] std::string PeerFingerprint() const override { return m_peerFingerprint; }

private:
    SocketStatus WaitFor(short events, Deadline deadline);
    // Checks abort and deadline, then sets the socket's wait `option` (SO_RCVTIMEO or
    // SO_SNDTIMEO) to the next slice; `current` caches its value so it is set only on change.
    SocketStatus NextSlice(Deadline deadline, int option, std::chrono::milliseconds& current);
    bool SetWaitSlice(int option, std::chrono::milliseconds slice, std::chrono::milliseconds& current);
    SocketStatus ConnectOne(const void* address, unsigned addressLength, int family);
    SocketStatus SendAll(const char* bytes, std::size_t length);
    // Sends the buffers of `parts` in order, in as few system calls as the peer allows; the
    // entries are used up on the way.
    SocketStatus SendAll(iovec* parts, std::size_t count);
    SocketStatus Fail(SocketStatus status);
    SocketStatus TlsReceive(Deadline deadline);
    SocketStatus TlsSendAll(const iovec* parts, std::size_t count);
    SocketStatus TlsWrite(const char* bytes, std::size_t length);
    // Waits as a TLS step asks; Failed and Closed become the matching status.
    SocketStatus TlsWait(TlsStep step, Deadline deadline);

    std::chrono::milliseconds m_timeout;
    std::function<bool()> m_abortRequested;
    int m_fd = -1;
    SocketStatus m_deadStatus = SocketStatus::Ok;
    std::chrono::milliseconds m_receiveSlice{0};
    std::chrono::milliseconds m_sendSlice{0};
    char m_readBuffer[16384];
    std::size_t m_readPosition = 0;
    std::size_t m_readEnd = 0;
    // What PutDataBuffered and PutDataBufferedView queued, in order: a copied stretch (view is
    // null) lies at offset in m_writeBuffer, a view is the caller's memory.
    struct QueuedPart {
        const char* view;
        std::size_t offset;
        std::size_t length;
    };
    std::vector<QueuedPart> m_queue;
    std::size_t m_queuedBytes = 0;
    std::string m_writeBuffer;
    std::unique_ptr<CTlsChannel> m_tls;  // set while the connection is encrypted
    std::string m_tlsStaging;            // small parts gathered into one TLS record
    std::string m_tlsReason;
    std::string m_peerFingerprint;
};
