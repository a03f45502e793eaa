/*
 * Runs CPosixSocket over real loopback connections, mostly against a scripted server process whose
 * steps decide what it sends, reads or withholds. Each test builds its own socket with a time-out
 * and, where needed, an abort callback, then checks the status of each call. Where a wait is
 * involved, elapsed time is measured as well, since the right status after the wrong wait would
 * still be a failure. The abort tests set their flag from a second thread while the main thread is
 * blocked in the socket.
 */
#include "transport/posixsocket.h"
#include "transport/smtpsession.h"

#include "networktest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace networktest;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// A port that was free a moment ago and has no listener now.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so bind picks a free one and getsockname reads it back into the same
    // address. The socket never listens, so a connect to that port is refused unless another
    // process takes it in the meantime.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A listener whose accept queue is full, so the kernel drops further connection requests and a
// connect to it stays in progress; the fillers are closed with the object.
class CFullListener {
public:
    // The smallest backlog and four connection attempts that are never accepted fill the queue.
    // The port is read back after bind, because the kernel chose it.
    CFullListener() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        for (int& filler : m_fillers) {
            // Non-blocking, so that a filler whose request is dropped returns from connect at once
            // and does not hang the constructor. The result of connect is ignored, because an
            // attempt still in progress is as good here as a finished one.
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        std::this_thread::sleep_for(50ms);  // let the fillers' handshakes settle
    }
    ~CFullListener() {
        for (const int filler : m_fillers) ::close(filler);
        ::close(m_listener);
    }
    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_fillers[4] = {-1, -1, -1, -1};
    int m_port = 0;
};

// Returns the text up to and including the first LF. Each byte gets a new deadline of 5 s, so the
// limit is on silence, not on the whole line. When a read fails, the part read so far is returned
// and status holds the reason.
std::string ReadLine(CPosixSocket& socket, SocketStatus* status) {
    std::string line;
    char c = 0;
    while ((*status = socket.GetChar(&c, Clock::now() + 5s)) == SocketStatus::Ok) {
        line += c;
        if (c == '\n') break;
    }
    return line;
}

}  // namespace

TEST(PosixSocket, ExchangesLinesAndBuffersWrites) {
    CTempFolder folder;
    CServerProcess server;
    ASSERT_TRUE(StartScripted(server, folder, {"send:220 hello\\r\\n", "line", "data", "send:250 done\\r\\n", "close"}));
    CPosixSocket socket(5s, nullptr);
    ASSERT_EQ(socket.Connect("127.0.0.1", std::to_string(server.Port())), SocketStatus::Ok);
    SocketStatus status;
    EXPECT_EQ(ReadLine(socket, &status), "220 hello\r\n");
    EXPECT_EQ(socket.PutData("HELO me\r\n"), SocketStatus::Ok);
    // A small, a very large and another small write must leave in call order as one stream. The
    // transcript compared at the end holds all 200000 bytes between the "a" and the final dot
    // line.
    const std::string big(200000, 'x');
    EXPECT_EQ(socket.PutDataBuffered("a"), SocketStatus::Ok);
    EXPECT_EQ(socket.PutDataBuffered(big), SocketStatus::Ok);
    EXPECT_EQ(socket.PutDataBuffered("\r\n.\r\n"), SocketStatus::Ok);
    EXPECT_EQ(socket.PutDataFlush(), SocketStatus::Ok);
    EXPECT_EQ(ReadLine(socket, &status), "250 done\r\n");
    char c = 0;
    // The script's last step closes the connection, so a read after the last reply must report
    // Closed well before its deadline and not TimedOut.
    EXPECT_EQ(socket.GetChar(&c, Clock::now() + 5s), SocketStatus::Closed);
    EXPECT_EQ(socket.Close(), SocketStatus::Ok);
    // The transcript is read only after the server has exited, when nothing more can be written to
    // it.
    ASSERT_TRUE(server.WaitForExit(5000));
    EXPECT_EQ(ReadWholeFile(folder.File("transcript")), "HELO me\r\na" + big + "\r\n.\r\n");
}

TEST(PosixSocket, RefusedConnection) {
    CPosixSocket socket(5s, nullptr);
    EXPECT_EQ(socket.Connect("127.0.0.1", std::to_string(ClosedPort())), SocketStatus::ConnectFailed);
    // The same object is tried again after each failure, so a failed Connect must leave it usable.
    // Names under .invalid are reserved and never resolve, which makes this case independent of
    // the network.
    EXPECT_EQ(socket.Connect("host.invalid", "25"), SocketStatus::HostNotFound);
    EXPECT_EQ(socket.Connect("127.0.0.1", "no-such-service-name"), SocketStatus::ServiceNotFound);
    char c = 0;
    // After three failed attempts there is no connection, and both directions must say so at once
    // instead of waiting for the deadline.
    EXPECT_EQ(socket.GetChar(&c, Clock::now() + 1s), SocketStatus::NotConnected);
    EXPECT_EQ(socket.PutData("x"), SocketStatus::NotConnected);
}

TEST(PosixSocket, ConnectWithoutAnswerTimesOutAndAbortEndsIt) {
    CFullListener listener;
    {
        CPosixSocket socket(300ms, nullptr);
        const auto start = Clock::now();
        EXPECT_EQ(socket.Connect("127.0.0.1", std::to_string(listener.Port())), SocketStatus::TimedOut);
        // The lower bound shows that the connect really waited and was not refused at once; it
        // leaves 50 ms of slack below the 300 ms time-out.
        EXPECT_GE(Clock::now() - start, 250ms);
        EXPECT_LT(Clock::now() - start, 5s);
    }
    std::atomic<bool> abort{false};
    // With a time-out of 60 s only the abort flag can end the connect within the 10 s allowed
    // below.
    CPosixSocket socket(60s, [&abort] { return abort.load(); });
    std::thread aborter([&abort] {
        std::this_thread::sleep_for(100ms);
        abort = true;
    });
    const auto start = Clock::now();
    EXPECT_EQ(socket.Connect("127.0.0.1", std::to_string(listener.Port())), SocketStatus::Aborted);
    // A thread that is still joinable when destroyed ends the whole process, so the join must be
    // reached on every path. That is why the check before it is an EXPECT, which carries on after
    // a failure, and not an ASSERT, which would return.
    aborter.join();
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST(PosixSocket, Ipv6Loopback) {
    if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    CTempFolder folder;
    CServerProcess server;
    ASSERT_TRUE(StartScripted(server, folder, {"send:220 six\\r\\n", "close"}, "::1"));
    CPosixSocket socket(5s, nullptr);
    ASSERT_EQ(socket.Connect("::1", std::to_string(server.Port())), SocketStatus::Ok);
    SocketStatus status;
    EXPECT_EQ(ReadLine(socket, &status), "220 six\r\n");
}

TEST(PosixSocket, SilentServerTimesOutAndConnectionIsDead) {
    CTempFolder folder;
    CServerProcess server;
    ASSERT_TRUE(StartScripted(server, folder, {"send:220", "hang"}));
    CPosixSocket socket(300ms, nullptr);
    ASSERT_EQ(socket.Connect("127.0.0.1", std::to_string(server.Port())), SocketStatus::Ok);
    // The session reads through the same socket, so the time-out it meets is also what the direct
    // calls below find.
    CSmtpSession session(socket, 300ms);
    EXPECT_EQ(session.ReadReply(), std::nullopt);  // "220" arrives, its line end never does
    EXPECT_EQ(session.LastSocketStatus(), SocketStatus::TimedOut);
    // Nothing more waits on a connection that has timed out.
    const auto start = Clock::now();
    // The time-out sticks to the socket: the write and the read both repeat TimedOut, although the
    // read's own deadline is still 10 s away.
    EXPECT_EQ(socket.PutData("QUIT\r\n"), SocketStatus::TimedOut);
    char c = 0;
    EXPECT_EQ(socket.GetChar(&c, Clock::now() + 10s), SocketStatus::TimedOut);
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST(PosixSocket, WriteWithoutProgressTimesOut) {
    CTempFolder folder;
    CServerProcess server;
    ASSERT_TRUE(StartScripted(server, folder, {"hang"}));
    CPosixSocket socket(300ms, nullptr);
    ASSERT_EQ(socket.Connect("127.0.0.1", std::to_string(server.Port())), SocketStatus::Ok);
    // Far more than the kernel buffers on both sides hold, so the writer must stall.
    const std::string block(64 << 20, 'x');
    // The block is 64 << 20 = 67,108,864 bytes. The buffered call itself must report the time-out,
    // without a flush, because that much data cannot simply be kept for later.
    EXPECT_EQ(socket.PutDataBuffered(block), SocketStatus::TimedOut);
}

TEST(PosixSocket, AbortEndsAWaitPromptly) {
    CTempFolder folder;
    CServerProcess server;
    ASSERT_TRUE(StartScripted(server, folder, {"hang"}));
    std::atomic<bool> abort{false};
    CPosixSocket socket(60s, [&abort] { return abort.load(); });
    // This fatal check comes before the thread is started; after that point an early return would
    // destroy a running thread and end the process.
    ASSERT_EQ(socket.Connect("127.0.0.1", std::to_string(server.Port())), SocketStatus::Ok);
    std::thread aborter([&abort] {
        std::this_thread::sleep_for(100ms);
        abort = true;
    });
    const auto start = Clock::now();
    char c = 0;
    EXPECT_EQ(socket.GetChar(&c, Clock::now() + 60s), SocketStatus::Aborted);
    aborter.join();
    // Far below the 60 s time-out: the wait was ended by the abort.
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST(PosixSocket, WritingToAClosedPeerReturnsAnErrorInsteadOfSigpipe) {
    CTempFolder folder;
    CServerProcess server;
    ASSERT_TRUE(StartScripted(server, folder, {"close"}));
    CPosixSocket socket(5s, nullptr);
    ASSERT_EQ(socket.Connect("127.0.0.1", std::to_string(server.Port())), SocketStatus::Ok);
    ASSERT_TRUE(server.WaitForExit(5000));
    const std::string block(1 << 20, 'x');
    SocketStatus status = SocketStatus::Ok;
    // The first writes may still succeed, because the kernel takes bytes before it learns that the
    // peer is gone. The loop therefore goes on until a status other than Ok appears and gives up
    // after 20 blocks of 1 MiB.
    for (int i = 0; i < 20 && status == SocketStatus::Ok; ++i) status = socket.PutData(block);
    EXPECT_EQ(status, SocketStatus::Closed);  // and the process is still alive to see it
}
