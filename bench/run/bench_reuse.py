#!/usr/bin/python3
"""Send rates with one connection per mail, with reused sessions, and with pipelining.

Usage: bench/run/bench_reuse.py BUILD_DIR [--mails N] [--per-connection M] [--repeat R]

Needs Postfix's smtp-sink (package postfix; the service need not run). Builds a document of N
plain mails (as bench_send.py does) and sends it with quillery-cli send three ways: one fresh
connection per mail (the default), --per-connection M against a sink that does not announce
PIPELINING (smtp-sink -p), and --per-connection M against one that does. The bare client
(bench_bare_smtp_client) does the same three dialogues with a mail composed in advance, as the
reference. Prints mails/s and CPU time per mail (medians over R runs) and the speed-up of each
mode over the classic one. Everything stays on 127.0.0.1 and in a temporary folder.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_send import free_port, measure, median_run, plain_document, smtp_data, wait_for_port  # noqa: E402


def start_sink(sink, options):
    port = free_port()
    argv = [sink] + (["-u", "nobody"] if os.geteuid() == 0 else []) + options + ["127.0.0.1:%d" % port, "1024"]
    server = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_for_port(port):
        server.kill()
        sys.exit("smtp-sink did not start")
    return server, port


def stop(server):
    server.send_signal(signal.SIGTERM)
    try:
        server.wait(5)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--mails", type=int, default=2000)
    parser.add_argument("--per-connection", type=int, default=100)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    cli = os.path.join(args.build, "quillery-cli")
    bare = os.path.join(args.build, "bench_bare_smtp_client")
    sink = shutil.which("smtp-sink") or "/usr/sbin/smtp-sink"
    for tool in (cli, bare, sink):
        if not os.access(tool, os.X_OK):
            sys.exit("missing: " + tool)

    work = tempfile.mkdtemp(prefix="quillery-bench-")
    env = dict(os.environ, QUILLERY_SETTINGS_FILE=os.path.join(work, "settings.ini"),
               QUILLERY_TRANSPORT_FILE=os.path.join(work, "transport.ini"),
               QUILLERY_LOCK_FILE=os.path.join(work, "mail.lock"))
    with open(env["QUILLERY_SETTINGS_FILE"], "w") as stream:
        stream.write("[Send Options]\nSleep Time=0\nRetry Count=1\n")
    servers = []
    try:
        pipelining, pipelining_port = start_sink(sink, [])
        servers.append(pipelining)
        lockstep, lockstep_port = start_sink(sink, ["-p"])
        servers.append(lockstep)

        doc = os.path.join(work, "bench.qlr")
        count = args.mails
        plain_document(doc, count)
        sample = os.path.join(work, "sample")
        subprocess.run([cli, "send", doc, "--sender", "bench@example.com", "--dry-run", sample, "--no-save"],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        mail_file = os.path.join(work, "mail.data")
        with open(os.path.join(sample, "00001.eml"), "rb") as stream, open(mail_file, "wb") as out:
            out.write(smtp_data(stream.read()))
        shutil.rmtree(sample)

        per = str(args.per_connection)
        modes = [
            ("one connection per mail", pipelining_port, [], []),
            ("reuse %s, no pipelining" % per, lockstep_port, [per], ["--per-connection", per]),
            ("reuse %s + pipelining" % per, pipelining_port, [per, "pipeline"], ["--per-connection", per]),
        ]
        runs = {}
        for _ in range(max(1, args.repeat)):
            for name, port, bare_extra, cli_extra in modes:
                runs.setdefault(("bare", name), []).append(
                    measure([bare, "127.0.0.1", str(port), mail_file, str(count)] + bare_extra, env))
                plain_document(doc, count)
                runs.setdefault(("send", name), []).append(
                    measure([cli, "send", doc, "--server", "127.0.0.1:%d" % port, "--sender", "bench@example.com"]
                            + cli_extra, env))

        print("%d plain mails of 2 KB to smtp-sink on 127.0.0.1, median of %d runs" % (count, max(1, args.repeat)))
        print("%-44s %10s %12s %9s" % ("run", "mails/s", "CPU ms/mail", "speed-up"))
        classic = {}
        for client, label in (("bare", "bare client"), ("send", "quillery-cli send")):
            for name, _, _, _ in modes:
                code, elapsed, cpu, _ = median_run(runs[(client, name)])
                rate = count / elapsed
                classic.setdefault(client, rate)
                flag = "" if code == 0 else "  (exit %d)" % code
                print("%-44s %10.0f %12.3f %8.2fx%s" % (label + ", " + name, rate, 1000 * cpu / count,
                                                        rate / classic[client], flag))
        print("  target: reuse + pipelining >= 3x the classic mails/s")
    finally:
        for server in servers:
            stop(server)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
