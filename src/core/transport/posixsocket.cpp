#include "transport/posixsocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Abort is polled at least this often while a wait is in progress.
constexpr std::chrono::milliseconds kPollSlice{200};
// Buffered data goes out in writes of up to this size, so a large mail costs a few system calls,
// and a mail with an attachment of a few hundred KB leaves together with its end-of-data mark in
// one write instead of being followed by a small one of its own.
constexpr std::size_t kWriteBufferSize = 256 * 1024;

}  // namespace

CPosixSocket::CPosixSocket(std::chrono::milliseconds timeout, std::function<bool()> abortRequested)
    : m_timeout(timeout), m_abortRequested(std::move(abortRequested)) {}

CPosixSocket::~CPosixSocket() { Close(); }

SocketStatus CPosixSocket::Fail(SocketStatus status) {
    // After a time-out or an abort the peer's state is unknown and every further wait would only
    // repeat the delay, so the connection is given up for good.
    if (status == SocketStatus::TimedOut || status == SocketStatus::Aborted) m_deadStatus = status;
    return status;
}

SocketStatus CPosixSocket::WaitFor(short events, Deadline deadline) {
    for (;;) {
        if (m_abortRequested && m_abortRequested()) return SocketStatus::Aborted;
        const auto now = Clock::now();
        if (now >= deadline) return SocketStatus::TimedOut;
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        const auto slice = std::min<std::chrono::milliseconds>(remaining, kPollSlice);
        pollfd entry{m_fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()));
        if (ready > 0) return SocketStatus::Ok;  // errors and hang-ups surface in the next call
        if (ready < 0 && errno != EINTR) return SocketStatus::IoError;
    }
}

SocketStatus CPosixSocket::ConnectOne(const void* address, unsigned addressLength, int family) {
    m_fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_fd < 0) return SocketStatus::IoError;
    SocketStatus status = SocketStatus::Ok;
    if (::connect(m_fd, static_cast<const sockaddr*>(address), addressLength) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            status = SocketStatus::ConnectFailed;
        } else {
            status = WaitFor(POLLOUT, Clock::now() + m_timeout);
            if (status == SocketStatus::Ok) {
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                    status = SocketStatus::ConnectFailed;
            }
        }
    }
    if (status != SocketStatus::Ok) {
        ::close(m_fd);
        m_fd = -1;
        return status;
    }
    // Every write is a complete command or a large block, so waiting for more data only adds
    // delayed-acknowledgement stalls.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return SocketStatus::Ok;
}

SocketStatus CPosixSocket::Connect(const std::string& host, const std::string& service) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* addresses = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
    if (lookup == EAI_SERVICE) return SocketStatus::ServiceNotFound;
    if (lookup != 0) return SocketStatus::HostNotFound;

    // Try each address in the resolver's order (RFC 6724); an abort stops the whole attempt.
    SocketStatus status = SocketStatus::ConnectFailed;
    for (addrinfo* entry = addresses; entry != nullptr; entry = entry->ai_next) {
        status = ConnectOne(entry->ai_addr, entry->ai_addrlen, entry->ai_family);
        if (status == SocketStatus::Ok || status == SocketStatus::Aborted) break;
    }
    ::freeaddrinfo(addresses);
    return status;
}

SocketStatus CPosixSocket::GetChar(char* out, Deadline deadline) {
    if (m_readPosition < m_readEnd) {
        *out = m_readBuffer[m_readPosition++];
        return SocketStatus::Ok;
    }
    if (m_fd < 0) return SocketStatus::NotConnected;
    if (m_deadStatus != SocketStatus::Ok) return m_deadStatus;
    for (;;) {
        const ssize_t received = ::recv(m_fd, m_readBuffer, sizeof m_readBuffer, 0);
        if (received > 0) {
            m_readPosition = 1;
            m_readEnd = static_cast<std::size_t>(received);
            *out = m_readBuffer[0];
            return SocketStatus::Ok;
        }
        if (received == 0) return SocketStatus::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return SocketStatus::IoError;
        const SocketStatus waited = WaitFor(POLLIN, deadline);
        if (waited != SocketStatus::Ok) return Fail(waited);
    }
}

SocketStatus CPosixSocket::SendAll(const char* bytes, std::size_t length) {
    while (length > 0) {
        // MSG_NOSIGNAL: a peer that has gone away must give an error, not kill the process.
        const ssize_t sent = ::send(m_fd, bytes, length, MSG_NOSIGNAL);
        if (sent > 0) {
            bytes += sent;
            length -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The time-out counts from the last progress, so a slow but moving peer is not cut off.
            const SocketStatus waited = WaitFor(POLLOUT, Clock::now() + m_timeout);
            if (waited != SocketStatus::Ok) return Fail(waited);
            continue;
        }
        return (errno == EPIPE || errno == ECONNRESET) ? SocketStatus::Closed : SocketStatus::IoError;
    }
    return SocketStatus::Ok;
}

SocketStatus CPosixSocket::PutData(std::string_view bytes) {
    const SocketStatus flushed = PutDataFlush();
    if (flushed != SocketStatus::Ok) return flushed;
    return SendAll(bytes.data(), bytes.size());
}

SocketStatus CPosixSocket::PutDataBuffered(std::string_view bytes) {
    if (m_fd < 0) return SocketStatus::NotConnected;
    if (m_deadStatus != SocketStatus::Ok) return m_deadStatus;
    if (m_writeBuffer.size() + bytes.size() <= kWriteBufferSize) {
        m_writeBuffer.append(bytes);
        return SocketStatus::Ok;
    }
    const SocketStatus flushed = PutDataFlush();
    if (flushed != SocketStatus::Ok) return flushed;
    // A block at least as large as the buffer gains nothing from being copied into it first.
    if (bytes.size() >= kWriteBufferSize) return SendAll(bytes.data(), bytes.size());
    m_writeBuffer.assign(bytes);
    return SocketStatus::Ok;
}

SocketStatus CPosixSocket::PutDataFlush() {
    if (m_fd < 0) return SocketStatus::NotConnected;
    if (m_deadStatus != SocketStatus::Ok) return m_deadStatus;
    const SocketStatus status = SendAll(m_writeBuffer.data(), m_writeBuffer.size());
    m_writeBuffer.clear();
    return status;
}

SocketStatus CPosixSocket::GetHostName(std::string* name) {
    char buffer[1024];
    if (::gethostname(buffer, sizeof buffer) != 0) return SocketStatus::IoError;
    buffer[sizeof buffer - 1] = '\0';  // POSIX leaves truncated names unterminated
    name->assign(buffer);
    return SocketStatus::Ok;
}

SocketStatus CPosixSocket::Close() {
    m_readPosition = m_readEnd = 0;
    m_writeBuffer.clear();
    m_deadStatus = SocketStatus::Ok;
    if (m_fd < 0) return SocketStatus::NotConnected;
    // Linux releases the descriptor even when close is interrupted, so it is never retried.
    ::close(m_fd);
    m_fd = -1;
    return SocketStatus::Ok;
}
