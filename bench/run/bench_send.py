#!/usr/bin/python3
"""Throughput of quillery-cli send against a fast local sink, side by side with a bare client.

Usage: bench/run/bench_send.py BUILD_DIR [--plain N] [--attached N] [--repeat R]

Needs Postfix's smtp-sink (package postfix; the service need not run). Builds two documents:
N plain mails (2 KB body, 10 field tags, 5 fields) and N mails with a 100 KB attachment; runs
quillery-cli send and send --dry-run of each, and the bare client (bench_bare_smtp_client) with a
mail composed in advance, each with one connection per mail, and prints mails/s, CPU time per
mail and peak memory. With --repeat R each run is made R times, the bare client and quillery-cli
taking turns (the dry run and the bare writer after all network runs, each first every other
time), and the median of each figure is printed, so that other load on the machine moves the
result less. Everything stays on 127.0.0.1 and in a temporary folder.
"""
import argparse
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time


def archive_string(data):
    if len(data) < 255:
        prefix = struct.pack("<B", len(data))
    elif len(data) <= 65533:
        prefix = b"\xff" + struct.pack("<H", len(data))
    else:
        prefix = b"\xff\xff\xff" + struct.pack("<I", len(data))
    return prefix + data


def write_document(path, subject, body, fields, email_field, records):
    out = [archive_string(subject), archive_string(body), archive_string(email_field), archive_string(b";"),
           struct.pack("<i", len(records))]
    for record in records:
        out += [archive_string(record), struct.pack("<ii", 1, 0)]
    out.append(struct.pack("<i", len(fields)))
    out += [archive_string(name) for name in fields]
    with open(path, "wb") as stream:
        stream.write(b"".join(out))


def plain_document(path, count):
    fields = [b"Name", b"Mail", b"City", b"Code", b"Note"]
    tags = b"".join(b"<%FIELD_" + fields[i % 5] + b"%> " for i in range(10))
    line = b"The quick brown fox jumps over the lazy dog, again and again. " + b"\r\n"
    body = b"Dear <%FIELD_Name%>,\r\n" + tags + b"\r\n" + line * 30
    records = [b"Person %d;p%d@example.com;City %d;C%05d;note" % (i, i, i % 50, i) for i in range(count)]
    write_document(path, b"Hello <%FIELD_Name%>", body[:2048], fields, b"Mail", records)


def attached_document(path, attachment, count):
    fields = [b"Name", b"Mail"]
    body = b"Dear <%FIELD_Name%>,\r\nthe file is attached.\r\n<%ATTACH \"" + attachment.encode() + b"\" %>"
    records = [b"Person %d;p%d@example.com" % (i, i) for i in range(count)]
    write_document(path, b"Your file", body, fields, b"Mail", records)


def smtp_data(mail):
    """The bytes after DATA: CR LF line ends, leading dots doubled, the end-of-data mark."""
    lines = mail.replace(b"\r\n", b"\n").split(b"\n")
    text = b"\r\n".join(b"." + l if l.startswith(b".") else l for l in lines)
    return text + (b".\r\n" if text.endswith(b"\r\n") else b"\r\n.\r\n")


def bench_environment(work):
    """The environment of every run: settings, transport store and lock in the folder `work`, so
    no run reads or writes the user's own, and settings that neither retry nor pause."""
    env = dict(os.environ, QUILLERY_SETTINGS_FILE=os.path.join(work, "settings.ini"),
               QUILLERY_TRANSPORT_FILE=os.path.join(work, "transport.ini"),
               QUILLERY_LOCK_FILE=os.path.join(work, "mail.lock"))
    with open(env["QUILLERY_SETTINGS_FILE"], "w") as stream:
        stream.write("[Send Options]\nSleep Time=0\nRetry Count=1\n")
    return env


def measure(argv, env):
    """Exit code, wall seconds, CPU seconds and peak memory (MB) of one run. GNU time reports the
    peak of the command itself, not of this Python process that starts it; its CPU figures come in
    hundredths of a second, a tenth of a short run's whole, so the CPU time is taken from wait4 on
    GNU time instead, to the microsecond (the command's, which GNU time waited for, included)."""
    report = tempfile.NamedTemporaryFile(delete=False)
    report.close()
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(["/usr/bin/time", "-f", "%x %M", "-o", report.name] + argv, env=env,
                                 stdout=null, stderr=null)
        _, _, usage = os.wait4(child.pid, 0)
        child.returncode = 0  # reaped above
    elapsed = time.monotonic() - start
    with open(report.name) as stream:
        code, peak_kb = stream.read().split()[-2:]
    os.unlink(report.name)
    return int(code), elapsed, usage.ru_utime + usage.ru_stime, int(peak_kb) / 1024.0


def median_run(results):
    """The worst exit code and the median of each figure over repeated runs."""
    def median(values):
        values = sorted(values)
        middle = len(values) // 2
        return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2
    return (max((r[0] for r in results), key=abs), median([r[1] for r in results]),
            median([r[2] for r in results]), median([r[3] for r in results]))


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--plain", type=int, default=2000)
    parser.add_argument("--attached", type=int, default=500)
    parser.add_argument("--repeat", type=int, default=1)
    args = parser.parse_args()
    cli = os.path.join(args.build, "quillery-cli")
    bare = os.path.join(args.build, "bench_bare_smtp_client")
    writer = os.path.join(args.build, "bench_bare_writer")
    sink = shutil.which("smtp-sink") or "/usr/sbin/smtp-sink"
    for tool in (cli, bare, writer, sink):
        if not os.access(tool, os.X_OK):
            sys.exit("missing: " + tool)

    work = tempfile.mkdtemp(prefix="quillery-bench-")
    env = bench_environment(work)
    attachment = os.path.join(work, "attachment.bin")
    with open(attachment, "wb") as stream:
        stream.write(os.urandom(100 * 1024))

    port = free_port()
    sink_argv = [sink] + (["-u", "nobody"] if os.geteuid() == 0 else []) + ["127.0.0.1:%d" % port, "1024"]
    server = subprocess.Popen(sink_argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for_port(port):
            sys.exit("smtp-sink did not start")
        baseline = measure([cli, "--help"], env)[3]
        print("quillery-cli peak memory of --help alone: %.1f MB" % baseline)
        print("%-28s %8s %10s %10s %12s %9s" % ("run", "mails", "mails/s", "CPU ms/mail", "peak MB", "doc MB"))
        for kind, count in (("plain", args.plain), ("100KB attachment", args.attached)):
            doc = os.path.join(work, "bench.qlr")
            make = (lambda: plain_document(doc, count)) if kind == "plain" else (lambda: attached_document(doc, attachment, count))

            make()
            sample = os.path.join(work, "sample")
            subprocess.run([cli, "send", doc, "--sender", "bench@example.com", "--dry-run", sample, "--no-save"],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            mail_file = os.path.join(work, "mail.data")
            eml_file = os.path.join(work, "mail.eml")
            with open(os.path.join(sample, "00001.eml"), "rb") as stream, open(mail_file, "wb") as out:
                eml = stream.read()
                out.write(smtp_data(eml))
            with open(eml_file, "wb") as out:
                out.write(eml)
            shutil.rmtree(sample)

            runs = {"bare": [], "send": [], "dry": [], "writer": []}
            for _ in range(max(1, args.repeat)):
                runs["bare"].append(measure([bare, "127.0.0.1", str(port), mail_file, str(count)], env))
                make()
                runs["send"].append(measure([cli, "send", doc, "--server", "127.0.0.1:%d" % port,
                                             "--sender", "bench@example.com"], env))
            # The file runs after the network ones, each going first every other time: right after
            # thousands of connections (sockets closing, their timers) a run is slower, and the one
            # that always came first bore all of it.
            dry = os.path.join(work, "dry")

            def dry_run():
                make()
                runs["dry"].append(measure([cli, "send", doc, "--sender", "bench@example.com", "--dry-run", dry],
                                           env))
                shutil.rmtree(dry, ignore_errors=True)

            def writer_run():
                os.makedirs(dry)
                runs["writer"].append(measure([writer, dry, str(count), eml_file], env))
                shutil.rmtree(dry, ignore_errors=True)

            for turn in range(max(1, args.repeat)):
                for run in ((dry_run, writer_run) if turn % 2 == 0 else (writer_run, dry_run)):
                    run()
            doc_mb = os.path.getsize(doc) / 1e6
            rows = []
            for key, name, size in (("bare", "bare client, ", 0.0), ("send", "quillery-cli send, ", doc_mb),
                                    ("dry", "quillery-cli --dry-run, ", doc_mb), ("writer", "bare writer, ", 0.0)):
                code, elapsed, cpu, rss = median_run(runs[key])
                rows.append((name + kind, code, elapsed, cpu, rss, size))
            for name, code, elapsed, cpu, rss, doc_size in rows:
                flag = "" if code == 0 else "  (exit %d)" % code
                print("%-36s %6d %10.0f %10.3f %12.1f %9.2f%s" % (name, count, count / elapsed, 1000 * cpu / count,
                                                                  rss, doc_size, flag))
            bare_rate = count / rows[0][2]
            cli_rate = count / rows[1][2]
            print("  send rate %.0f%% of the bare client's (target >= 80%%); CPU per mail %.2fx the bare client's"
                  " (target <= 1.5x)" % (100 * cli_rate / bare_rate, rows[1][3] / max(rows[0][3], 1e-9)))
            dry_ratio = rows[2][2] / max(rows[3][2], 1e-9)
            print("  dry run time %.2fx the bare writer's (target <= 1.2x)%s"
                  % (dry_ratio, "" if dry_ratio <= 1.2 else "  MISS"))
    finally:
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(5)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
