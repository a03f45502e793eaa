// The yardstick for quillery-cli's send rate: the same SMTP dialogue, one connection per mail,
// with a mail composed in advance and nothing else. Usage:
//   bench_bare_smtp_client [--sessions K] HOST PORT MAILFILE COUNT [PER_SESSION [pipeline]]
// MAILFILE holds the bytes to send after DATA, end-of-data mark included. With PER_SESSION the
// dialogue of --per-connection: EHLO, up to PER_SESSION mails with RSET between, then QUIT;
// "pipeline" sends MAIL, RCPT and DATA in one write, and each further mail's RSET, MAIL, RCPT and
// DATA with the end of the data before. With --sessions K the dialogue of
// --connections: K threads at once, each session taking the next mail from a shared counter.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads one reply (continuation lines included); returns its code, 0 on failure.
int ReadReply(int fd, std::string& pending)
{
    for (;;) {
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            const std::string line = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            if (line.size() >= 4 && line[3] == '-')
                continue;
            return std::atoi(line.c_str());
        }
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return 0;
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}

bool SendAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool Step(int fd, std::string& pending, const std::string& command, int expected)
{
    return SendAll(fd, command) && ReadReply(fd, pending) == expected;
}

bool SendOne(const sockaddr_in& address, const std::string& mail)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    std::string pending;
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              ReadReply(fd, pending) == 220 && Step(fd, pending, "HELO bench\r\n", 250) &&
              Step(fd, pending, "MAIL From:<bench@example.com>\r\n", 250) &&
              Step(fd, pending, "RCPT To: <someone@example.com>\r\n", 250) && Step(fd, pending, "DATA\r\n", 354) &&
              Step(fd, pending, mail, 250);
    ok = SendAll(fd, "QUIT\r\n") && ok;
    ::close(fd);
    return ok;
}

// The mails left to send, shared by the workers; each takes the next as a send job's session
// takes the next record.
class Cursor {
public:
    explicit Cursor(long count) : m_count(count) {}
    bool Take() { return m_next.fetch_add(1) < m_count; }

private:
    std::atomic<long> m_next{0};
    const long m_count;
};

struct SessionResult {
    long taken = 0;
    long accepted = 0;
};

// One session of up to `limit` mails, each taken from the cursor just before it goes out; no
// session is opened once the cursor is spent.
SessionResult SendSession(const sockaddr_in& address, const std::string& mail, long limit, bool pipeline,
                          Cursor& cursor)
{
    SessionResult result;
    if (!cursor.Take())
        return result;
    result.taken = 1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return result;
    std::string pending;
    const bool opened = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                        ReadReply(fd, pending) == 220 && Step(fd, pending, "EHLO bench\r\n", 250);
    const std::string envelope = "MAIL From:<bench@example.com>\r\nRCPT To: <someone@example.com>\r\nDATA\r\n";
    // Pipelining: the next mail's RSET and envelope leave in the same write as this one's end of
    // data, so each further mail waits for one round trip.
    const std::string mailAndNext = mail + "RSET\r\n" + envelope;
    for (long i = 0; opened; ++i) {
        bool ok;
        if (pipeline) {
            ok = (i > 0 || SendAll(fd, envelope)) && (i == 0 || ReadReply(fd, pending) == 250) &&
                 ReadReply(fd, pending) == 250 && ReadReply(fd, pending) == 250 && ReadReply(fd, pending) == 354;
        } else {
            ok = (i == 0 || Step(fd, pending, "RSET\r\n", 250)) &&
                 Step(fd, pending, "MAIL From:<bench@example.com>\r\n", 250) &&
                 Step(fd, pending, "RCPT To: <someone@example.com>\r\n", 250) && Step(fd, pending, "DATA\r\n", 354);
        }
        if (!ok)
            break;
        const bool another = i + 1 < limit && cursor.Take();
        if (another)
            ++result.taken;
        if (!Step(fd, pending, pipeline && another ? mailAndNext : mail, 250))
            break;
        ++result.accepted;
        if (!another)
            break;
    }
    (void)SendAll(fd, "QUIT\r\n");
    ::close(fd);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    long sessions = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--sessions") == 0) {
        sessions = std::atol(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 5 || argc > 7 || sessions < 1) {
        std::fprintf(stderr, "usage: %s [--sessions K] HOST PORT MAILFILE COUNT [PER_SESSION [pipeline]]\n", argv[0]);
        return 2;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(std::atoi(argv[2])));
    if (::inet_pton(AF_INET, argv[1], &address.sin_addr) != 1) {
        std::fprintf(stderr, "not an IPv4 address: %s\n", argv[1]);
        return 2;
    }
    std::ifstream stream(argv[3], std::ios::binary);
    const std::string mail((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    const long count = std::atol(argv[4]);
    const long perSession = argc >= 6 ? std::atol(argv[5]) : 0;
    const bool pipeline = argc == 7 && std::strcmp(argv[6], "pipeline") == 0;
    Cursor cursor(count);
    std::atomic<long> failed{0};
    const auto work = [&] {
        if (perSession > 0) {
            // A failed session fails its mail and the next one opens afresh, until none is left.
            for (;;) {
                const SessionResult result = SendSession(address, mail, perSession, pipeline, cursor);
                if (result.taken == 0)
                    return;
                failed += result.taken - result.accepted;
            }
        }
        while (cursor.Take())
            failed += SendOne(address, mail) ? 0 : 1;
    };
    std::vector<std::thread> workers;
    for (long i = 1; i < sessions; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    if (failed > 0)
        std::fprintf(stderr, "%ld of %ld mails failed\n", failed.load(), count);
    return failed > 0 ? 1 : 0;
}
