// Mails per second over STARTTLS + AUTH and over TLS + AUTH, next to the classic plain dialogue,
// all against the same local aiosmtpd server program, so the figures differ by the cost of the
// handshake and the login alone. run_tls_bench.sh starts the servers and sets
// QUILLERY_BENCH_PLAIN, QUILLERY_BENCH_STARTTLS, QUILLERY_BENCH_TLS (127.0.0.1:PORT) and
// SSL_CERT_FILE. The Reuse100 rows carry 100 mails over one session, so the handshake and the
// login are paid once per 100 mails.

#include "transport/mailcomposer.h"
#include "transport/sendmail.h"
#include "transport/smtpconnection.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// The test servers' login; a benchmark account, not a secret.
constexpr const char* kBenchUser = "bench";
constexpr const char* kBenchPassword = "bench-password";

void Deliver(benchmark::State& state, const char* variable, SmtpSecurity security, int perConnection = 1) {
    const char* server = std::getenv(variable);
    if (!server) {
        state.SkipWithError((std::string(variable) + " not set").c_str());
        return;
    }
    CTransportConfig config;
    config.server = server;
    config.sender = "sender@example.org";
    config.timeout = std::chrono::seconds(10);
    if (security != SmtpSecurity::None) {
        config.account.security = security;
        config.account.user = kBenchUser;
        config.account.password = kBenchPassword;
    }
    std::string body;
    for (int line = 0; line < 30; ++line) body += std::string(66, 'x') + "\r\n";  // 2 KB
    config.mailsPerConnection = perConnection;
    CMailComposer composer;
    CSmtpConnection connection(config.timeout, nullptr);
    for (auto _ : state) {
        std::string error;
        const bool sent = perConnection > 1
                              ? SendMail(composer, connection, config, "ann@example.org", "Bench", body, {}, nullptr, &error)
                              : SendMail(config, "ann@example.org", "Bench", body, {}, nullptr, &error);
        if (!sent) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items_per_second = mails/s");
}

void BM_MailsPlain(benchmark::State& state) { Deliver(state, "QUILLERY_BENCH_PLAIN", SmtpSecurity::None); }
void BM_MailsStartTlsAuth(benchmark::State& state) { Deliver(state, "QUILLERY_BENCH_STARTTLS", SmtpSecurity::StartTls); }
void BM_MailsTlsAuth(benchmark::State& state) { Deliver(state, "QUILLERY_BENCH_TLS", SmtpSecurity::Tls); }
void BM_MailsStartTlsAuthReuse100(benchmark::State& state) {
    Deliver(state, "QUILLERY_BENCH_STARTTLS", SmtpSecurity::StartTls, 100);
}
void BM_MailsTlsAuthReuse100(benchmark::State& state) { Deliver(state, "QUILLERY_BENCH_TLS", SmtpSecurity::Tls, 100); }
BENCHMARK(BM_MailsPlain)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MailsStartTlsAuth)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MailsTlsAuth)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MailsStartTlsAuthReuse100)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MailsTlsAuthReuse100)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
