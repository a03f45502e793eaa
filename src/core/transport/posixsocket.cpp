#include "transport/posixsocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/time.h>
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
// Queued parts beyond this many are flushed; far below the system's limit on parts per call.
constexpr std::size_t kMaxQueuedParts = 64;
// Encrypted writes gather parts up to this size, one full TLS record (RFC 8446 5.1), so a mail
// of many small pieces does not become as many records.
constexpr std::size_t kTlsRecordSize = 16384;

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

SocketStatus CPosixSocket::NextSlice(Deadline deadline, int option, std::chrono::milliseconds& current) {
    if (m_abortRequested && m_abortRequested()) return SocketStatus::Aborted;
    const auto now = Clock::now();
    if (now >= deadline) return SocketStatus::TimedOut;
    // Rounded up, so the slice is never zero, which the socket options read as "wait for ever".
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    return SetWaitSlice(option, std::min<std::chrono::milliseconds>(remaining, kPollSlice), current)
               ? SocketStatus::Ok
               : SocketStatus::IoError;
}

bool CPosixSocket::SetWaitSlice(int option, std::chrono::milliseconds slice, std::chrono::milliseconds& current) {
    if (slice == current) return true;
    timeval value{};
    value.tv_sec = static_cast<time_t>(slice.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>(slice.count() % 1000 * 1000);
    if (::setsockopt(m_fd, SOL_SOCKET, option, &value, sizeof value) != 0) return false;
    current = slice;
    return true;
}

SocketStatus CPosixSocket::ConnectOne(const void* address, unsigned addressLength, int family) {
    // A blocking socket whose waits end after one slice: a reply then costs one recv instead of a
    // recv that finds nothing plus a poll, and the abort and deadline checks still run between
    // slices. SO_SNDTIMEO bounds connect; sends pass MSG_DONTWAIT and wait in poll instead.
    m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_fd < 0) return SocketStatus::IoError;
    m_receiveSlice = m_sendSlice = std::chrono::milliseconds::zero();
    SocketStatus status = SocketStatus::Ok;
    if (!SetWaitSlice(SO_RCVTIMEO, kPollSlice, m_receiveSlice)) status = SocketStatus::IoError;
    const auto deadline = Clock::now() + m_timeout;
    while (status == SocketStatus::Ok) {
        const SocketStatus slice = NextSlice(deadline, SO_SNDTIMEO, m_sendSlice);
        if (slice != SocketStatus::Ok) {
            status = slice;
            break;
        }
        if (::connect(m_fd, static_cast<const sockaddr*>(address), addressLength) == 0) break;
        // Linux: a connect still in progress after the slice answers EINPROGRESS, a repeated call
        // EALREADY after waiting another slice, and EISCONN once a repeated call finds it done.
        if (errno == EISCONN) break;
        if (errno != EINPROGRESS && errno != EALREADY && errno != EINTR) status = SocketStatus::ConnectFailed;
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
    m_tlsReason.clear();
    m_peerFingerprint.clear();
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
    if (m_tls) {
        const SocketStatus received = TlsReceive(deadline);
        if (received == SocketStatus::Ok) *out = m_readBuffer[m_readPosition++];
        return received;
    }
    for (;;) {
        const SocketStatus slice = NextSlice(deadline, SO_RCVTIMEO, m_receiveSlice);
        if (slice != SocketStatus::Ok) return Fail(slice);
        const ssize_t received = ::recv(m_fd, m_readBuffer, sizeof m_readBuffer, 0);
        if (received > 0) {
            m_readPosition = 1;
            m_readEnd = static_cast<std::size_t>(received);
            *out = m_readBuffer[0];
            return SocketStatus::Ok;
        }
        if (received == 0) return SocketStatus::Closed;
        // EAGAIN: the slice passed without data; the next round checks abort and deadline.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return SocketStatus::IoError;
    }
}

SocketStatus CPosixSocket::SendAll(const char* bytes, std::size_t length) {
    iovec part{const_cast<char*>(bytes), length};
    return SendAll(&part, 1);
}

SocketStatus CPosixSocket::SendAll(iovec* parts, std::size_t count) {
    if (m_tls) return TlsSendAll(parts, count);
    while (count > 0 && parts->iov_len == 0) ++parts, --count;
    while (count > 0) {
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        // MSG_NOSIGNAL: a peer that has gone away must give an error, not kill the process.
        // MSG_DONTWAIT: a full send buffer waits in poll, whose time-out restarts with each
        // progress, rather than in the socket's send slice.
        const ssize_t sent = ::sendmsg(m_fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            auto done = static_cast<std::size_t>(sent);
            while (count > 0 && done >= parts->iov_len) {
                done -= parts->iov_len;
                ++parts;
                --count;
            }
            if (count > 0) {
                parts->iov_base = static_cast<char*>(parts->iov_base) + done;
                parts->iov_len -= done;
            }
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
    if (m_queuedBytes + bytes.size() > kWriteBufferSize) {
        const SocketStatus flushed = PutDataFlush();
        if (flushed != SocketStatus::Ok) return flushed;
        // A block at least as large as the buffer gains nothing from being copied into it first.
        if (bytes.size() >= kWriteBufferSize) return SendAll(bytes.data(), bytes.size());
    }
    if (bytes.empty()) return SocketStatus::Ok;
    // Reserved once in full, so the buffer never moves while stretches of it are queued.
    if (m_writeBuffer.capacity() < kWriteBufferSize) m_writeBuffer.reserve(kWriteBufferSize);
    const std::size_t offset = m_writeBuffer.size();
    m_writeBuffer.append(bytes);
    if (!m_queue.empty() && !m_queue.back().view && m_queue.back().offset + m_queue.back().length == offset)
        m_queue.back().length += bytes.size();
    else
        m_queue.push_back({nullptr, offset, bytes.size()});
    m_queuedBytes += bytes.size();
    return SocketStatus::Ok;
}

SocketStatus CPosixSocket::PutDataBufferedView(std::string_view bytes) {
    if (m_fd < 0) return SocketStatus::NotConnected;
    if (m_deadStatus != SocketStatus::Ok) return m_deadStatus;
    if (bytes.empty()) return SocketStatus::Ok;
    // A mail's long unchanged stretches go to the kernel from the mail itself, with no copy into
    // the buffer; a bounded number of parts keeps each flush a single system call.
    m_queue.push_back({bytes.data(), 0, bytes.size()});
    m_queuedBytes += bytes.size();
    if (m_queuedBytes >= kWriteBufferSize || m_queue.size() >= kMaxQueuedParts) return PutDataFlush();
    return SocketStatus::Ok;
}

SocketStatus CPosixSocket::PutDataFlush() {
    if (m_fd < 0) return SocketStatus::NotConnected;
    if (m_deadStatus != SocketStatus::Ok) return m_deadStatus;
    iovec parts[kMaxQueuedParts + 1];
    std::size_t count = 0;
    SocketStatus status = SocketStatus::Ok;
    for (const QueuedPart& part : m_queue) {
        const char* base = part.view ? part.view : m_writeBuffer.data() + part.offset;
        parts[count++] = iovec{const_cast<char*>(base), part.length};
        if (count == kMaxQueuedParts + 1) {
            status = SendAll(parts, count);
            count = 0;
            if (status != SocketStatus::Ok) break;
        }
    }
    if (status == SocketStatus::Ok) status = SendAll(parts, count);
    m_queue.clear();
    m_queuedBytes = 0;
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
    m_queue.clear();
    m_queuedBytes = 0;
    m_writeBuffer.clear();
    m_deadStatus = SocketStatus::Ok;
    if (m_tls) m_tls->Shutdown();
    m_tls.reset();
    if (m_fd < 0) return SocketStatus::NotConnected;
    // Linux releases the descriptor even when close is interrupted, so it is never retried.
    ::close(m_fd);
    m_fd = -1;
    return SocketStatus::Ok;
}

SocketStatus CPosixSocket::GetLocalAddressLiteral(std::string* literal) {
    if (m_fd < 0) return SocketStatus::NotConnected;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return SocketStatus::IoError;
    char text[INET6_ADDRSTRLEN];
    if (local.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&local);
        if (!::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) return SocketStatus::IoError;
        *literal = std::string("[") + text + "]";
        return SocketStatus::Ok;
    }
    if (local.ss_family != AF_INET6) return SocketStatus::IoError;
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&local);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
        if (!::inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text)) return SocketStatus::IoError;
        *literal = std::string("[") + text + "]";
        return SocketStatus::Ok;
    }
    if (!::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) return SocketStatus::IoError;
    *literal = std::string("[IPv6:") + text + "]";
    return SocketStatus::Ok;
}

SocketStatus CPosixSocket::TlsWait(TlsStep step, Deadline deadline) {
    switch (step) {
    case TlsStep::Done: return SocketStatus::Ok;
    case TlsStep::Closed: return SocketStatus::Closed;
    case TlsStep::Failed:
        m_tlsReason = m_tls ? m_tls->Reason() : m_tlsReason;
        return SocketStatus::TlsFailed;
    case TlsStep::WantRead: return Fail(WaitFor(POLLIN, deadline));
    case TlsStep::WantWrite: return Fail(WaitFor(POLLOUT, deadline));
    }
    return SocketStatus::IoError;
}

SocketStatus CPosixSocket::StartTls(const CTlsPolicy& policy, Deadline deadline) {
    if (m_fd < 0) return SocketStatus::NotConnected;
    if (m_deadStatus != SocketStatus::Ok) return m_deadStatus;
    if (m_tls) {
        m_tlsReason = "the connection is encrypted already";
        return SocketStatus::TlsFailed;
    }
    const SocketStatus flushed = PutDataFlush();
    if (flushed != SocketStatus::Ok) return flushed;
    // RFC 3207 5: bytes that arrived before the handshake were not protected by it; taking them
    // as the server's later words would let anyone on the path inject replies.
    if (m_readPosition < m_readEnd) {
        m_tlsReason = "the server sent data before the TLS handshake";
        return SocketStatus::TlsFailed;
    }
    auto channel = std::make_unique<CTlsChannel>();
    if (!channel->Begin(m_fd, policy)) {
        m_tlsReason = channel->Reason();
        return SocketStatus::TlsFailed;
    }
    for (;;) {
        const TlsStep step = channel->Handshake();
        m_peerFingerprint = channel->PeerFingerprint();
        if (step == TlsStep::Done) break;
        if (step == TlsStep::Failed || step == TlsStep::Closed) {
            m_tlsReason = channel->Reason();
            return SocketStatus::TlsFailed;
        }
        const SocketStatus waited = TlsWait(step, deadline);
        if (waited != SocketStatus::Ok) return waited;
    }
    m_tls = std::move(channel);
    return SocketStatus::Ok;
}

SocketStatus CPosixSocket::TlsReceive(Deadline deadline) {
    for (;;) {
        std::size_t count = 0;
        const TlsStep step = m_tls->Read(m_readBuffer, sizeof m_readBuffer, &count);
        if (step == TlsStep::Done) {
            m_readPosition = 0;
            m_readEnd = count;
            return SocketStatus::Ok;
        }
        const SocketStatus waited = TlsWait(step, deadline);
        if (waited != SocketStatus::Ok) return waited;
    }
}

SocketStatus CPosixSocket::TlsWrite(const char* bytes, std::size_t length) {
    while (length > 0) {
        std::size_t count = 0;
        const TlsStep step = m_tls->Write(bytes, length, &count);
        if (step == TlsStep::Done) {
            bytes += count;
            length -= count;
            continue;
        }
        // As for plain writes, the time-out counts from the last progress.
        const SocketStatus waited = TlsWait(step, Clock::now() + m_timeout);
        if (waited != SocketStatus::Ok) return waited;
    }
    return SocketStatus::Ok;
}

SocketStatus CPosixSocket::TlsSendAll(const iovec* parts, std::size_t count) {
    m_tlsStaging.clear();
    SocketStatus status = SocketStatus::Ok;
    for (std::size_t i = 0; i < count && status == SocketStatus::Ok; ++i) {
        const char* base = static_cast<const char*>(parts[i].iov_base);
        if (parts[i].iov_len >= kTlsRecordSize) {
            if (!m_tlsStaging.empty()) status = TlsWrite(m_tlsStaging.data(), m_tlsStaging.size());
            m_tlsStaging.clear();
            if (status == SocketStatus::Ok) status = TlsWrite(base, parts[i].iov_len);
            continue;
        }
        m_tlsStaging.append(base, parts[i].iov_len);
        if (m_tlsStaging.size() >= kTlsRecordSize) {
            status = TlsWrite(m_tlsStaging.data(), m_tlsStaging.size());
            m_tlsStaging.clear();
        }
    }
    if (status == SocketStatus::Ok && !m_tlsStaging.empty()) status = TlsWrite(m_tlsStaging.data(), m_tlsStaging.size());
    m_tlsStaging.clear();
    return status;
}
