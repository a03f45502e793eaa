#!/usr/bin/python3
"""A scripted TCP peer for SMTP failure tests: it does exactly what its steps say.

Usage:
    /usr/bin/python3 scripted_smtp_server.py TRANSCRIPT [--host 127.0.0.1|::1]
                                             [--lifetime SECONDS] STEP...

Binds HOST on a free port, prints the port alone on the first line of stdout, accepts one
connection and runs the steps in order. Every byte received is appended to the file TRANSCRIPT
(created empty at start, flushed after each read). Steps:
    send:TEXT         send TEXT; the escapes \\r \\n \\t \\\\ and \\xHH are decoded
    repeat:N:TEXT     send TEXT N times (for overlong lines or endless continuation replies)
    line              read up to and including the next LF
    data              read up to and including CR LF "." CR LF
    sleep:SECONDS     wait
    hang              neither read nor send until the lifetime ends (a server that never answers)
    close             close the connection now
    next              close the connection and accept the next one (for clients that reconnect)
When the steps are done the server reads until the client closes, then exits. It always exits
after --lifetime seconds (default 20), whatever it is doing, and on SIGTERM.
"""
import argparse
import signal
import socket
import sys
import time


def decode(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


class Peer:
    def __init__(self, listener, connection, transcript, deadline):
        self.listener = listener
        self.connection = connection
        self.transcript = transcript
        self.deadline = deadline
        self.pending = b""

    def receive_more(self):
        self.connection.settimeout(max(0.01, self.deadline - time.monotonic()))
        chunk = self.connection.recv(65536)
        if not chunk:
            raise EOFError
        self.transcript.write(chunk)
        self.transcript.flush()
        self.pending += chunk

    def read_until(self, mark):
        while mark not in self.pending:
            self.receive_more()
        end = self.pending.index(mark) + len(mark)
        self.pending = self.pending[end:]


def run(peer, steps):
    for step in steps:
        kind, _, argument = step.partition(":")
        if kind == "send":
            peer.connection.sendall(decode(argument))
        elif kind == "repeat":
            count, _, text = argument.partition(":")
            block = decode(text)
            for _ in range(int(count)):
                peer.connection.sendall(block)
        elif kind == "line":
            peer.read_until(b"\n")
        elif kind == "data":
            peer.read_until(b"\r\n.\r\n")
        elif kind == "sleep":
            time.sleep(float(argument))
        elif kind == "hang":
            time.sleep(max(0.0, peer.deadline - time.monotonic()))
            return
        elif kind == "close":
            return
        elif kind == "next":
            peer.connection.close()
            peer.listener.settimeout(max(0.01, peer.deadline - time.monotonic()))
            peer.connection, _ = peer.listener.accept()
            peer.pending = b""
        else:
            raise SystemExit("unknown step: " + step)
    while True:
        peer.receive_more()


def main():
    parser = argparse.ArgumentParser(description="scripted SMTP peer for failure tests")
    parser.add_argument("transcript")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--lifetime", type=float, default=20.0)
    parser.add_argument("steps", nargs="*")
    # Intermixed, so the steps may follow the options after the transcript path.
    args = parser.parse_intermixed_args()

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    deadline = time.monotonic() + args.lifetime
    family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.bind((args.host, 0))
    listener.listen(4)
    open(args.transcript, "wb").close()
    print(listener.getsockname()[1], flush=True)
    listener.settimeout(args.lifetime)
    try:
        connection, _ = listener.accept()
    except socket.timeout:
        return 0
    with open(args.transcript, "ab") as transcript:
        peer = Peer(listener, connection, transcript, deadline)
        try:
            run(peer, args.steps)
        except (EOFError, socket.timeout, ConnectionError):
            pass
        peer.connection.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
