/*
 * Plays the server side of an SMTP dialogue on the loopback interface, serving one connection at a
 * time on its own thread. The constructor has the port listening and known before the thread
 * starts, so a client may connect as soon as it returns. Serve picks a behaviour for each
 * connection, and Handle speaks the dialogue through ReadUntil, which keeps surplus bytes for the
 * next call. The list of recipients is shared with the test's thread under a mutex; the stop flag
 * and the connection count are atomics.
 */
#include "loopbacksmtp.h"

#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool SendText(int fd, const std::string& text)
{
    // MSG_NOSIGNAL turns a write to a client that has already closed into a failed send; without
    // it SIGPIPE could end the whole test process.
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Reads until `mark` has arrived or the deadline passes; returns what came, mark included.
bool ReadUntil(int fd, std::string& pending, const std::string& mark, std::string& out, Clock::time_point deadline)
{
    for (;;) {
        const std::size_t at = pending.find(mark);
        if (at != std::string::npos) {
            out = pending.substr(0, at + mark.size());
            // Bytes behind the mark stay in `pending`: "A\r\nB" with the mark "\n" gives "A\r\n"
            // and leaves "B" for the next call.
            pending.erase(0, at + mark.size());
            return true;
        }
        // Worked out anew on each pass, so a client that trickles bytes cannot stretch the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char buffer[65536];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

CLoopbackSmtpServer::CLoopbackSmtpServer(std::vector<Behaviour> script, Behaviour afterScript, int dataDelayMs)
    : m_script(std::move(script)), m_afterScript(afterScript), m_dataDelayMs(dataDelayMs)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one; getsockname then writes it back into
    // `address`.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 64) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

CLoopbackSmtpServer::~CLoopbackSmtpServer()
{
    // The flag must be set before the join, as Serve loops until it sees it, and the socket is
    // closed only once the thread no longer polls it.
    m_stop = true;
    m_thread.join();
    ::close(m_listenFd);
}

std::vector<std::string> CLoopbackSmtpServer::Delivered() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_delivered;
}

void CLoopbackSmtpServer::Serve()
{
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counted before the dialogue, so Connections() includes the one being served. With a
        // script of two, connections 0 and 1 take its entries and connection 2 gets m_afterScript.
        const auto index = static_cast<std::size_t>(m_connections++);
        Handle(fd, index < m_script.size() ? m_script[index] : m_afterScript);
        ::close(fd);
    }
}

void CLoopbackSmtpServer::Handle(int fd, Behaviour behaviour)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    if (!SendText(fd, "220 loopback ready\r\n") || behaviour == Behaviour::Drop)
        return;
    if (behaviour == Behaviour::Hang) {
        // Silent until the client gives up and closes, so the next connection is served.
        while (!m_stop && Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[4096];
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                return;
        }
        return;
    }
    std::string pending;
    std::string line;
    std::string recipient;
    while (!m_stop && ReadUntil(fd, pending, "\n", line, deadline)) {
        const std::string verb = line.substr(0, 4);
        if (verb == "RCPT") {
            if (behaviour == Behaviour::RefuseRecipient || behaviour == Behaviour::DeferRecipient) {
                SendText(fd, behaviour == Behaviour::RefuseRecipient ? "550 no such user\r\n" : "451 try again later\r\n");
                continue;
            }
            const std::size_t open = line.find('<');
            const std::size_t close = line.find('>');
            // "RCPT TO:<a@b>" has its brackets at 8 and 12, so three characters from 9 are taken:
            // "a@b".
            recipient = open != std::string::npos && close != std::string::npos ? line.substr(open + 1, close - open - 1) : "";
            SendText(fd, "250 ok\r\n");
        } else if (verb == "DATA") {
            SendText(fd, "354 go ahead\r\n");
            std::string data;
            if (!ReadUntil(fd, pending, "\r\n.\r\n", data, deadline))
                return;
            if (m_dataDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_dataDelayMs));
            {
                // Recorded before the 250 goes out, so a client that has seen the answer finds its
                // mail in Delivered().
                std::lock_guard<std::mutex> guard(m_mutex);
                m_delivered.push_back(recipient);
            }
            SendText(fd, "250 queued\r\n");
        } else if (verb == "QUIT") {
            SendText(fd, "221 bye\r\n");
            return;
        } else {
            SendText(fd, "250 ok\r\n");
        }
    }
}
