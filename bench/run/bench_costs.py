#!/usr/bin/python3
"""The per-mail costs of quillery-cli that do not depend on the server, figure by figure.

Usage: bench/run/bench_costs.py BUILD_DIR [--before OLD_BUILD_DIR] [--mails N] [--records N]

For each build (with --before, the older one first, side by side) it prints:
  - system calls per mail of a dry run (strace -c -f; the difference between a run of 2N and one
    of N mails, divided by N, so the start-up's calls drop out) and how many of them look at
    /etc/localtime (the time zone read again for every mail);
  - CPU time per mail of that dry run;
  - peak memory (maximum resident set, GNU time) of a dry run and of a send to a local aiosmtpd
    server of three mails with a 10 MiB body, as a multiple of the body's size, and of that send
    in the standard form;
  - peak memory of "preview --record N" on a document of --records records (1,000,000 by
    default, about 56 MB), as a multiple of the file's size, and of "--help" alone.
Needs strace (package strace), GNU time (package time) and python3-aiosmtpd. Everything stays on
127.0.0.1 and in a temporary folder.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_send  # noqa: E402  (documents, GNU time measurement)

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support")


def syscalls(cli, env, work, doc_maker, count):
    """Total system calls and stats of /etc/localtime of one dry run of `count` mails."""
    doc = os.path.join(work, "calls.qlr")
    doc_maker(doc, count)
    out = os.path.join(work, "calls-out")
    shutil.rmtree(out, ignore_errors=True)
    trace = os.path.join(work, "trace.txt")
    subprocess.run(["strace", "-f", "-qq", "-o", trace, cli, "send", doc, "--sender", "b@example.com",
                    "--dry-run", out], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(trace, errors="replace") as stream:
        lines = [line for line in stream if "(" in line and "resumed>" not in line]
    return len(lines), sum(1 for line in lines if "/etc/localtime" in line)


def dry_run_cpu(cli, env, work, count):
    doc = os.path.join(work, "cpu.qlr")
    bench_send.plain_document(doc, count)
    out = os.path.join(work, "cpu-out")
    shutil.rmtree(out, ignore_errors=True)
    code, _, cpu, _ = bench_send.measure([cli, "send", doc, "--sender", "b@example.com", "--dry-run", out], env)
    return cpu / count if code == 0 else float("nan")


def big_body_document(path, mails):
    line = b"The quick brown fox jumps over the lazy dog, again and again and again. \r\n"
    body = b"Dear <%FIELD_Name%>,\r\n" + line * (10 * 1024 * 1024 // len(line))
    records = [b"Person %d;p%d@example.com" % (i, i) for i in range(mails)]
    bench_send.write_document(path, b"Hi <%FIELD_Name%>", body, [b"Name", b"Mail"], b"Mail", records)
    return len(body)


def start_server(work):
    folder = os.path.join(work, "received")
    os.makedirs(folder, exist_ok=True)
    server = subprocess.Popen(["/usr/bin/python3", os.path.join(SUPPORT, "smtp_server.py"), folder,
                               "--lifetime", "600"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    port = int(server.stdout.readline())
    return server, port, folder


def figures(cli, env, work, args, port, received):
    result = {}
    plain = lambda path, count: bench_send.plain_document(path, count)  # noqa: E731
    if shutil.which("strace"):
        low_calls, low_zone = syscalls(cli, env, work, plain, args.mails)
        high_calls, high_zone = syscalls(cli, env, work, plain, 2 * args.mails)
        result["calls"] = (high_calls - low_calls) / args.mails
        result["zone"] = (high_zone - low_zone) / args.mails
    result["cpu"] = dry_run_cpu(cli, env, work, 4 * args.mails)

    doc = os.path.join(work, "big.qlr")
    body_size = big_body_document(doc, 3)
    out = os.path.join(work, "big-out")
    shutil.rmtree(out, ignore_errors=True)
    code, _, _, peak = bench_send.measure([cli, "send", doc, "--sender", "b@example.com", "--dry-run", out], env)
    result["dry_peak"] = (peak * 1024 * 1024 / body_size, peak, code)
    big_body_document(doc, 3)
    code, _, _, peak = bench_send.measure([cli, "send", doc, "--sender", "b@example.com",
                                           "--server", "127.0.0.1:%d" % port], env)
    result["send_peak"] = (peak * 1024 * 1024 / body_size, peak, code)
    big_body_document(doc, 3)
    code, _, _, peak = bench_send.measure([cli, "send", doc, "--sender", "b@example.com", "--mail-format", "standard",
                                           "--server", "127.0.0.1:%d" % port], env)
    result["standard_peak"] = (peak * 1024 * 1024 / body_size, peak, code)
    shutil.rmtree(received, ignore_errors=True)
    os.makedirs(received, exist_ok=True)

    code, _, _, peak = bench_send.measure([cli, "--help"], env)
    result["help_peak"] = peak
    doc = os.path.join(work, "records.qlr")
    if not os.path.exists(doc):
        bench_send.plain_document(doc, args.records)
    file_mb = os.path.getsize(doc) / (1024.0 * 1024.0)
    code, elapsed, _, peak = bench_send.measure([cli, "preview", doc, "--record", str(args.records - 1)], env)
    result["preview_peak"] = (peak / file_mb, peak, file_mb, elapsed, code)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--before")
    parser.add_argument("--mails", type=int, default=500)
    parser.add_argument("--records", type=int, default=1000000)
    args = parser.parse_args()
    builds = ([("before", args.before)] if args.before else []) + [("after" if args.before else "build", args.build)]
    for _, folder in builds:
        if not os.access(os.path.join(folder, "quillery-cli"), os.X_OK):
            sys.exit("missing: " + os.path.join(folder, "quillery-cli"))

    work = tempfile.mkdtemp(prefix="quillery-costs-")
    env = bench_send.bench_environment(work)
    server, port, received = start_server(work)
    try:
        results = [(name, figures(os.path.join(folder, "quillery-cli"), env, work, args, port, received))
                   for name, folder in builds]
    finally:
        server.terminate()
        server.wait(10)
        shutil.rmtree(work, ignore_errors=True)

    def row(label, cell):
        print("%-58s" % label + "".join("%16s" % cell(r) for _, r in results))

    def flagged(value, code):
        return value if code == 0 else value + " (exit %d)" % code

    print("%-58s" % "figure" + "".join("%16s" % name for name, _ in results))
    if "calls" in results[0][1]:
        row("dry run: system calls per mail (target 3)", lambda r: "%.2f" % r["calls"])
        row("dry run: reads of /etc/localtime per mail (target 0)", lambda r: "%.2f" % r["zone"])
    row("dry run: CPU time per mail, us", lambda r: "%.1f" % (1e6 * r["cpu"]))
    row("10 MiB body, dry run: peak memory / body (target < 3)",
        lambda r: flagged("%.2fx %.0fMB" % (r["dry_peak"][0], r["dry_peak"][1]), r["dry_peak"][2]))
    row("10 MiB body, send: peak memory / body (target < 3)",
        lambda r: flagged("%.2fx %.0fMB" % (r["send_peak"][0], r["send_peak"][1]), r["send_peak"][2]))
    row("10 MiB body, standard form send: peak memory / body",
        lambda r: flagged("%.2fx %.0fMB" % (r["standard_peak"][0], r["standard_peak"][1]), r["standard_peak"][2]))
    row("--help alone: peak memory, MB", lambda r: "%.1f" % r["help_peak"])
    row("preview --record N of %d records: peak / file (< 2)" % args.records,
        lambda r: flagged("%.2fx %.0fMB" % (r["preview_peak"][0], r["preview_peak"][1]), r["preview_peak"][4]))
    row("  file size, MB / preview wall time, s",
        lambda r: "%.0f / %.2f" % (r["preview_peak"][2], r["preview_peak"][3]))


if __name__ == "__main__":
    main()
