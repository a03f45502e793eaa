#!/usr/bin/python3
"""Send rates with K = 1, 2, 4 sessions at once, against a sink at full speed and a slow one.

Usage: bench/run/bench_parallel.py BUILD_DIR [--parallel-mails N] [--delayed-mails D] [--sessions 1,2,4]
                                   [--parallel-per-connection M] [--repeat R]

Needs Postfix's smtp-sink (package postfix; the service need not run). Sends a document of N plain
mails (as bench_send.py does) with quillery-cli send --connections K to smtp-sink at full speed,
and D mails to smtp-sink -w 1, which waits a second before it answers DATA as a distant server
does; the bare client (bench_bare_smtp_client --sessions K) does the same dialogue over K threads
as the reference (with M > 1, sessions of up to M mails, pipelined, on both sides). Prints
mails/s, CPU time per mail, the mails the sink took (counted by the sink itself, so a mail sent
twice shows) and the speed-up over K = 1 (medians over R runs; the slow sink's runs are made once,
being a matter of waiting), then the targets: K = 4 at least 3x K = 1 against the slow sink, and
K = 4 no slower than K = 1 at full speed. bench_reuse.py runs this too, so that one run reports
every mode. Everything stays on 127.0.0.1 and in a temporary folder; every run is bounded by a
timeout.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_send import (bench_environment, free_port, measure, median_run, plain_document, smtp_data,  # noqa: E402
                        wait_for_port)


class Sink:
    """smtp-sink on 127.0.0.1 with its running counters (-c) in a file, to tell how many mails it
    took over a run."""

    def __init__(self, sink, options, work):
        self.port = free_port()
        self.counters = os.path.join(work, "sink-%d.counters" % self.port)
        argv = ([sink] + (["-u", "nobody"] if os.geteuid() == 0 else []) + ["-c"] + options +
                ["127.0.0.1:%d" % self.port, "1024"])
        with open(self.counters, "wb") as out:
            self.process = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL)
        if not wait_for_port(self.port):
            self.stop()
            sys.exit("smtp-sink did not start: " + " ".join(argv))

    def messages(self):
        """Mails taken so far. The sink counts a mail when its end-of-data mark arrives, before it
        answers, so once the client has its last reply the count is in the file."""
        with open(self.counters, "rb") as stream:
            found = re.findall(rb"mesg=(\d+)", stream.read())
        return int(found[-1]) if found else 0

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def bounded(argv, seconds):
    """argv under timeout(1): a hung run ends with exit 124 and shows as such in the table."""
    return ["timeout", "-k", "5", str(int(seconds))] + argv


def counted(sink, argv, env):
    """measure() of one run, with the mails the sink took during it."""
    before = sink.messages()
    result = measure(argv, env)
    return result + (sink.messages() - before,)


def median_counted(results):
    code, elapsed, cpu, _ = median_run([r[:4] for r in results])
    # The fewest and the most mails any run delivered, so one run that lost or doubled mails shows.
    return code, elapsed, cpu, min(r[4] for r in results), max(r[4] for r in results)


def delivered_text(low, high, count):
    text = str(low) if low == high else "%d-%d" % (low, high)
    return text if low == high == count else text + "!"


def supports_connections(cli, env):
    help_text = subprocess.run([cli, "--help"], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=30).stdout
    return b"--connections" in help_text


def run_parallel(cli, bare, sink_path, env, work, mail_file, mails, delayed_mails, sessions, per_connection,
                 repeat):
    """Measures and prints the table of K sessions; returns the lines of missed targets."""
    with_cli = supports_connections(cli, env)
    doc = os.path.join(work, "parallel.qlr")
    per = ["--per-connection", str(per_connection)] if per_connection > 1 else []
    # Both sinks announce PIPELINING, and quillery-cli uses it in a reused session.
    bare_per = [str(per_connection), "pipeline"] if per_connection > 1 else []
    sinks = []
    try:
        fast = Sink(sink_path, [], work)
        sinks.append(fast)
        slow = Sink(sink_path, ["-w", "1"], work)
        sinks.append(slow)
        # (title, sink, mails, runs, seconds allowed per run)
        setups = [("smtp-sink at full speed", fast, mails, max(1, repeat), 60 + mails / 100),
                  ("smtp-sink -w 1 (DATA answered after 1 s)", slow, delayed_mails, 1, 30 + 2 * delayed_mails)]
        runs = {}
        for title, sink, count, times, seconds in setups:
            for _ in range(times):
                for k in sessions:
                    runs.setdefault((title, "bare", k), []).append(counted(
                        sink, bounded([bare, "--sessions", str(k), "127.0.0.1", str(sink.port), mail_file, str(count)]
                                      + bare_per, seconds), env))
                    if not with_cli:
                        continue
                    plain_document(doc, count)
                    runs.setdefault((title, "send", k), []).append(counted(
                        sink, bounded([cli, "send", doc, "--server", "127.0.0.1:%d" % sink.port,
                                       "--sender", "bench@example.com", "--connections", str(k)] + per, seconds),
                        env))
    finally:
        for sink in sinks:
            sink.stop()

    misses = []
    mode = "one connection per mail" if per_connection <= 1 else "up to %d mails per connection" % per_connection
    print()
    print("K sessions at once, %s" % mode)
    if not with_cli:
        print("  quillery-cli has no --connections option yet: only the bare client is measured")
        misses.append("quillery-cli send with K sessions not measured (no --connections)")
    print("%-52s %10s %12s %10s %8s %8s" % ("run", "mails/s", "CPU ms/mail", "delivered", "vs K=1", "vs bare"))
    rates = {}
    for title, _, count, times, _ in setups:
        print("%s, %d mails, median of %d run%s" % (title, count, times, "" if times == 1 else "s"))
        for client, label in (("bare", "bare client"), ("send", "quillery-cli send")):
            for k in sessions:
                if (title, client, k) not in runs:
                    continue
                code, elapsed, cpu, low, high = median_counted(runs[(title, client, k)])
                rate = count / elapsed
                good = code == 0 and low == high == count
                rates[(title, client, k)] = rate if good else 0.0
                first = rates.get((title, client, sessions[0]))
                bare_rate = rates.get((title, "bare", k))
                flag = "" if code == 0 else "  (exit %d)" % code
                # A run that failed or lost mails has no speed to compare.
                versus_first = "%.2fx" % (rate / first) if good and first else "-"
                versus_bare = "%.2fx" % (rate / bare_rate) if good and bare_rate else "-"
                print("  %-50s %10.1f %12.3f %10s %8s %8s%s" % (
                    "%s, K = %d" % (label, k), rate, 1000 * cpu / count, delivered_text(low, high, count),
                    versus_first, versus_bare if client == "send" else "", flag))

    def target(title, factor, text):
        for client, label in (("bare", "bare client"), ("send", "quillery-cli send")):
            one, four = rates.get((title, client, 1)), rates.get((title, client, 4))
            if one is None or four is None:
                continue
            ratio = four / one if one else 0.0
            verdict = "ok" if ratio >= factor else "MISS"
            print("  target: %s: %s %.2fx (>= %.1fx) %s" % (text, label, ratio, factor, verdict))
            if verdict == "MISS" and client == "send":
                misses.append("%s: %.2fx" % (text, ratio))
    if 1 in sessions and 4 in sessions:
        target(setups[1][0], 3.0, "K = 4 vs K = 1 against smtp-sink -w 1")
        target(setups[0][0], 1.0, "K = 4 vs K = 1 at full speed (no slower)")
    return misses


def parse_sessions(text):
    values = [int(v) for v in text.split(",") if v.strip()]
    if not values or min(values) < 1:
        raise argparse.ArgumentTypeError("a list of session counts such as 1,2,4")
    return values


def add_arguments(parser):
    parser.add_argument("--parallel-mails", type=int, default=3000,
                        help="mails per run against the sink at full speed")
    parser.add_argument("--delayed-mails", type=int, default=40, help="mails per run against smtp-sink -w 1")
    parser.add_argument("--sessions", type=parse_sessions, default=[1, 2, 4])
    parser.add_argument("--parallel-per-connection", type=int, default=1,
                        help="--per-connection for the K-session runs (1: one connection per mail)")


def check_tools(build):
    cli = os.path.join(build, "quillery-cli")
    bare = os.path.join(build, "bench_bare_smtp_client")
    sink = shutil.which("smtp-sink") or "/usr/sbin/smtp-sink"
    for tool in (cli, bare, sink):
        if not os.access(tool, os.X_OK):
            sys.exit("missing: " + tool)
    return cli, bare, sink


def prepare(cli, work):
    """The settings and environment of every run, and the bytes after DATA of the document's first
    mail as quillery-cli composes it, for the bare client."""
    env = bench_environment(work)
    doc = os.path.join(work, "sample.qlr")
    plain_document(doc, 1)
    sample = os.path.join(work, "sample")
    subprocess.run([cli, "send", doc, "--sender", "bench@example.com", "--dry-run", sample, "--no-save"],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)
    mail_file = os.path.join(work, "mail.data")
    with open(os.path.join(sample, "00001.eml"), "rb") as stream, open(mail_file, "wb") as out:
        out.write(smtp_data(stream.read()))
    shutil.rmtree(sample)
    return env, mail_file


def load_text():
    return "load average %.2f %.2f %.2f on %d CPUs" % (os.getloadavg() + (os.cpu_count(),))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=3)
    add_arguments(parser)
    args = parser.parse_args()
    cli, bare, sink = check_tools(args.build)
    work = tempfile.mkdtemp(prefix="quillery-bench-")
    try:
        env, mail_file = prepare(cli, work)
        print("before: " + load_text())
        started = time.monotonic()
        misses = run_parallel(cli, bare, sink, env, work, mail_file, args.parallel_mails, args.delayed_mails,
                              args.sessions, args.parallel_per_connection, args.repeat)
        print("after: %s; %.0f s in all" % (load_text(), time.monotonic() - started))
        if misses:
            print("MISSED: " + "; ".join(misses))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
