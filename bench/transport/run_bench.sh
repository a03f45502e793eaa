#!/usr/bin/env bash
# Prints the transport's figures: base64 GB/s, compositions/s, and deliveries/s with CPU per mail
# against postfix's smtp-sink on loopback, next to the bare SMTP dialogue. Not part of ctest.
# Usage (as root, for smtp-sink's -u nobody): bench/transport/run_bench.sh BUILD_DIR
# Needs /usr/sbin/smtp-sink (Debian's postfix package); optional strace for system calls per mail.
set -euo pipefail
build=${1:?usage: run_bench.sh BUILD_DIR}
bench="$build/bench_transport"
[ -x "$bench" ] || { echo "no $bench: build the bench_transport target first" >&2; exit 1; }

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/sbin/smtp-sink -u nobody "127.0.0.1:$port" 1000 &
sink=$!
trap 'kill "$sink" 2>/dev/null || true; wait "$sink" 2>/dev/null || true' EXIT
sleep 0.5

export QUILLERY_BENCH_SINK="127.0.0.1:$port"

"$bench" --benchmark_filter='^BM_' --benchmark_counters_tabular=true

if command -v strace >/dev/null; then
    echo
    echo "System calls of 200 deliveries of the mail with the 100 KB attachment (divide by 200):"
    strace -c -o "/tmp/quillery-bench-strace.$$" "$bench" --benchmark_filter='^Deliver200ForStrace' >/dev/null 2>&1 || true
    cat "/tmp/quillery-bench-strace.$$"
    rm -f "/tmp/quillery-bench-strace.$$"
fi
