// Throughput of the mail transport: base64, composition, the DATA stream, and delivery to a fast
// local SMTP sink next to the bare dialogue over the same loopback.
// Delivery cases need QUILLERY_BENCH_SINK=127.0.0.1:PORT (run_bench.sh starts postfix's smtp-sink).

#include "transport/base64.h"
#include "transport/composemessage.h"
#include "transport/mailcomposer.h"
#include "transport/sendmail.h"
#include "transport/smtpdata.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string RandomBytes(std::size_t length) {
    std::mt19937 random(1);
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::string Body2K() {
    std::string body;
    while (body.size() < 2048) body += "Dear customer, here is the price list you asked for.\r\n";
    return body;
}

// A 100 KB attachment file that lives for the whole run.
const std::string& AttachmentPath() {
    static const std::string path = [] {
        std::string p = "/tmp/quillery-bench-attachment-" + std::to_string(::getpid()) + ".bin";
        std::ofstream(p, std::ios::binary) << RandomBytes(100 * 1024);
        std::atexit([] { ::unlink(AttachmentPath().c_str()); });
        return p;
    }();
    return path;
}

void BM_Base64Lines(benchmark::State& state) {
    const std::string input = RandomBytes(static_cast<std::size_t>(state.range(0)));
    std::string out;
    for (auto _ : state) {
        out.clear();
        AppendBase64Lines(input, &out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64Lines)->Arg(100 * 1024)->Arg(8 << 20);

void BM_ComposeWithAttachment(benchmark::State& state) {
    const std::string body = Body2K();
    const MailAttachments attachments = {{"Prices", AttachmentPath()}};
    for (auto _ : state) {
        std::string mail = ComposeMessage("sender@example.org", "ann@example.org", "Prices", body, attachments,
                                          870782589, nullptr);
        benchmark::DoNotOptimize(mail.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeWithAttachment);

// One composer whose buffers every mail reuses, with a file too fresh to keep its lines (the
// settle time is set beyond the run), so each mail reads and encodes it.
void BM_ComposeWithAttachmentReused(benchmark::State& state) {
    const std::string body = Body2K();
    const MailAttachments attachments = {{"Prices", AttachmentPath()}};
    CMailComposer composer(std::chrono::hours(24 * 365 * 100));
    for (auto _ : state) {
        const std::string& mail = composer.Compose("sender@example.org", "ann@example.org", "Prices", body,
                                                   attachments, 870782589, nullptr);
        benchmark::DoNotOptimize(mail.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeWithAttachmentReused);

// A run's mails after the first once the file has settled: the kept base64 lines serve. The file
// here was written moments ago, so the composer is told to trust it at once.
void BM_ComposeWithAttachmentKept(benchmark::State& state) {
    const std::string body = Body2K();
    const MailAttachments attachments = {{"Prices", AttachmentPath()}};
    CMailComposer composer(std::chrono::nanoseconds(0));
    for (auto _ : state) {
        const std::string& mail = composer.Compose("sender@example.org", "ann@example.org", "Prices", body,
                                                   attachments, 870782589, nullptr);
        benchmark::DoNotOptimize(mail.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeWithAttachmentKept);

void BM_ToSmtpData(benchmark::State& state) {
    const std::string mail = ComposeMessage("sender@example.org", "ann@example.org", "Prices", Body2K(),
                                            {{"Prices", AttachmentPath()}}, 870782589, nullptr);
    for (auto _ : state) {
        std::string data = ToSmtpData(mail);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mail.size()));
}
BENCHMARK(BM_ToSmtpData);

// What delivery does: the DATA stream handed on in pieces, with no copy of the mail.
void BM_SmtpDataPieces(benchmark::State& state) {
    const std::string mail = ComposeMessage("sender@example.org", "ann@example.org", "Prices", Body2K(),
                                            {{"Prices", AttachmentPath()}}, 870782589, nullptr);
    for (auto _ : state) {
        std::size_t total = 0;
        (void)ForEachSmtpDataPiece(mail, [&total](std::string_view piece) {
            total += piece.size();
            return true;
        });
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mail.size()));
}
BENCHMARK(BM_SmtpDataPieces);

// As delivery does it: the composer names its base64 lines, which the stream passes unread.
void BM_SmtpDataPiecesCleanLines(benchmark::State& state) {
    CMailComposer composer;
    const std::string& mail = composer.Compose("sender@example.org", "ann@example.org", "Prices", Body2K(),
                                               {{"Prices", AttachmentPath()}}, 870782589, nullptr);
    for (auto _ : state) {
        std::size_t total = 0;
        (void)ForEachSmtpDataPiece(
            mail,
            [&total](std::string_view piece) {
                total += piece.size();
                return true;
            },
            composer.CleanLines());
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mail.size()));
}
BENCHMARK(BM_SmtpDataPiecesCleanLines);

const char* Sink() { return std::getenv("QUILLERY_BENCH_SINK"); }

void Deliver(benchmark::State& state, bool withAttachment) {
    if (!Sink()) {
        state.SkipWithError("QUILLERY_BENCH_SINK not set");
        return;
    }
    CTransportConfig config;
    config.server = Sink();
    config.sender = "sender@example.org";
    config.timeout = std::chrono::seconds(10);
    MailAttachments attachments;
    if (withAttachment) attachments.push_back({"Prices", AttachmentPath()});
    const std::string body = Body2K();
    for (auto _ : state) {
        std::string error;
        if (!SendMail(config, "ann@example.org", "Prices", body, attachments, nullptr, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DeliverSmallMail(benchmark::State& state) { Deliver(state, false); }
BENCHMARK(BM_DeliverSmallMail)->UseRealTime()->MinTime(2.0);

void BM_DeliverMailWith100KAttachment(benchmark::State& state) { Deliver(state, true); }
BENCHMARK(BM_DeliverMailWith100KAttachment)->UseRealTime()->MinTime(2.0);
// A fixed count, so run_bench.sh can divide the system calls strace counts by 200.
BENCHMARK(BM_DeliverMailWith100KAttachment)->Name("Deliver200ForStrace")->Iterations(200);

// The floor: connect, the five round trips of a one-recipient mail with an empty body, QUIT,
// close, on a plain blocking socket with no composition at all.
bool ReadReplyLine(int fd) {
    char buffer[512];
    std::size_t used = 0;
    for (;;) {
        const ssize_t got = ::recv(fd, buffer + used, sizeof buffer - used, 0);
        if (got <= 0) return false;
        used += static_cast<std::size_t>(got);
        if (std::memchr(buffer, '\n', used)) return true;
        if (used == sizeof buffer) used = 0;
    }
}

void BM_BareDialogue(benchmark::State& state) {
    if (!Sink()) {
        state.SkipWithError("QUILLERY_BENCH_SINK not set");
        return;
    }
    const std::string sink = Sink();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(sink.substr(sink.find(':') + 1).c_str())));
    ::inet_pton(AF_INET, sink.substr(0, sink.find(':')).c_str(), &address.sin_addr);
    const char* commands[] = {"HELO bench\r\n", "MAIL From:<sender@example.org>\r\n", "RCPT To: <ann@example.org>\r\n",
                              "DATA\r\n", "\r\n.\r\n"};
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ReadReplyLine(fd);
        for (const char* command : commands) {
            ok = ok && ::send(fd, command, std::strlen(command), MSG_NOSIGNAL) > 0 && ReadReplyLine(fd);
        }
        ok = ok && ::send(fd, "QUIT\r\n", 6, MSG_NOSIGNAL) > 0;
        ::close(fd);
        if (!ok) {
            state.SkipWithError("bare dialogue failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareDialogue)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
