// Mails per second over STARTTLS + AUTH and over TLS + AUTH, next to the classic plain dialogue,
// all against the same local aiosmtpd server program, so the figures differ by the cost of the
// handshake and the login alone. run_tls_bench.sh starts the servers and sets
// QUILLERY_BENCH_PLAIN, QUILLERY_BENCH_STARTTLS, QUILLERY_BENCH_TLS (127.0.0.1:PORT) and
// SSL_CERT_FILE.

#include "transport/sendmail.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// The test servers' login; a benchmark account, not a secret.
constexpr const char* kBenchUser = "bench";
constexpr const char* kBenchPassword = "bench-password";

void Deliver(benchmark::State& state, const char* variable, SmtpSecurity security) {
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
    for (auto _ : state) {
        std::string error;
        if (!SendMail(config, "ann@example.org", "Bench", body, {}, nullptr, &error)) {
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
BENCHMARK(BM_MailsPlain)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MailsStartTlsAuth)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MailsTlsAuth)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
