#!/usr/bin/env bash
# Prints mails/s over STARTTLS + AUTH and TLS + AUTH next to the plain dialogue, against
# tests/support/tls_smtp_server.py (aiosmtpd) on loopback with certificates made for the run.
# Not part of ctest. Usage: bench/transport/run_tls_bench.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run_tls_bench.sh BUILD_DIR}
bench="$build/bench_tls"
[ -x "$bench" ] || { echo "no $bench: build the bench_tls target first" >&2; exit 1; }
support="$(cd "$(dirname "$0")/../../tests/support" && pwd)"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 "$support/make_test_certs.py" "$work"
printf 'bench-password\n' > "$work/secret"
start() {  # start NAME MODE [login]
    mkdir "$work/$1"
    local extra=()
    [ "${3:-}" = login ] && extra=(--user bench --secret-file "$work/secret")
    /usr/bin/python3 "$support/tls_smtp_server.py" "$work/$1" --mode "$2" --cert "$work/good.pem" \
        --key "$work/good.key" --lifetime 120 "${extra[@]}" > "$work/$1.port" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$work/$1.port" ] && break; sleep 0.1; done
    echo "127.0.0.1:$(head -n1 "$work/$1.port")"
}
export QUILLERY_BENCH_PLAIN=$(start plain plain)
export QUILLERY_BENCH_STARTTLS=$(start starttls starttls login)
export QUILLERY_BENCH_TLS=$(start tls tls login)
export SSL_CERT_FILE="$work/ca.pem"

"$bench" --benchmark_counters_tabular=true
