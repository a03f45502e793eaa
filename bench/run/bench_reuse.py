#!/usr/bin/python3
"""Send rates with one connection per mail, with reused sessions, with pipelining, and with K
sessions at once.

Usage: bench/run/bench_reuse.py BUILD_DIR [--mails N] [--per-connection M] [--repeat R]
                                [--parallel-mails N] [--delayed-mails D] [--sessions 1,2,4]
                                [--parallel-per-connection M] [--no-parallel]

Needs Postfix's smtp-sink (package postfix; the service need not run). Builds a document of N
plain mails (as bench_send.py does) and sends it with quillery-cli send three ways: one fresh
connection per mail (the default), --per-connection M against a sink that does not announce
PIPELINING (smtp-sink -p), and --per-connection M against one that does. The bare client
(bench_bare_smtp_client) does the same three dialogues with a mail composed in advance, as the
reference. Prints mails/s, CPU time per mail (medians over R runs), the mails the sink took and the
speed-up of each mode over the classic one; then the table of bench_parallel.py (K = 1, 2, 4
sessions against the sink at full speed and against smtp-sink -w 1), so that one run reports every
mode and every target, and the machine's load before and after. Everything stays on 127.0.0.1 and
in a temporary folder; every run is bounded by a timeout.
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_parallel import (Sink, add_arguments, bounded, check_tools, counted, delivered_text, load_text,  # noqa: E402
                            median_counted, prepare, run_parallel)
from bench_send import plain_document  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--mails", type=int, default=2000)
    parser.add_argument("--per-connection", type=int, default=100)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--no-parallel", action="store_true", help="leave out the K-session runs")
    add_arguments(parser)
    args = parser.parse_args()
    cli, bare, sink = check_tools(args.build)

    work = tempfile.mkdtemp(prefix="quillery-bench-")
    servers = []
    try:
        env, mail_file = prepare(cli, work)
        print("before: " + load_text())
        started = time.monotonic()
        pipelining = Sink(sink, [], work)
        servers.append(pipelining)
        lockstep = Sink(sink, ["-p"], work)
        servers.append(lockstep)

        doc = os.path.join(work, "bench.qlr")
        count = args.mails
        seconds = 60 + count / 100
        per = str(args.per_connection)
        modes = [
            ("one connection per mail", pipelining, [], []),
            ("reuse %s, no pipelining" % per, lockstep, [per], ["--per-connection", per]),
            ("reuse %s + pipelining" % per, pipelining, [per, "pipeline"], ["--per-connection", per]),
        ]
        runs = {}
        for _ in range(max(1, args.repeat)):
            for name, server, bare_extra, cli_extra in modes:
                runs.setdefault(("bare", name), []).append(counted(server, bounded(
                    [bare, "127.0.0.1", str(server.port), mail_file, str(count)] + bare_extra, seconds), env))
                plain_document(doc, count)
                runs.setdefault(("send", name), []).append(counted(server, bounded(
                    [cli, "send", doc, "--server", "127.0.0.1:%d" % server.port, "--sender", "bench@example.com"]
                    + cli_extra, seconds), env))
        for server in servers:
            server.stop()
        servers = []

        print("%d plain mails of 2 KB to smtp-sink on 127.0.0.1, median of %d runs" % (count, max(1, args.repeat)))
        print("%-44s %10s %12s %10s %9s" % ("run", "mails/s", "CPU ms/mail", "delivered", "speed-up"))
        classic = {}
        misses = []
        for client, label in (("bare", "bare client"), ("send", "quillery-cli send")):
            for name, _, _, _ in modes:
                code, elapsed, cpu, low, high = median_counted(runs[(client, name)])
                rate = count / elapsed if code == 0 and low == high == count else 0.0
                classic.setdefault(client, rate)
                flag = "" if code == 0 else "  (exit %d)" % code
                print("%-44s %10.0f %12.3f %10s %8.2fx%s" % (label + ", " + name, count / elapsed, 1000 * cpu / count,
                                                             delivered_text(low, high, count),
                                                             rate / classic[client] if classic[client] else 0.0, flag))
            ratio = rate / classic[client] if classic[client] else 0.0
            verdict = "ok" if ratio >= 3.0 else "MISS"
            print("  target: reuse + pipelining >= 3x the classic mails/s: %s %.2fx %s" % (label, ratio, verdict))
            if verdict == "MISS" and client == "send":
                misses.append("reuse + pipelining vs classic: %.2fx" % ratio)

        if not args.no_parallel:
            misses += run_parallel(cli, bare, sink, env, work, mail_file, args.parallel_mails, args.delayed_mails,
                                   args.sessions, args.parallel_per_connection, args.repeat)
        print()
        print("after: %s; %.0f s in all" % (load_text(), time.monotonic() - started))
        print("MISSED: " + "; ".join(misses) if misses else "every target met")
    finally:
        for server in servers:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
