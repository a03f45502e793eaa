#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) for tests: stores every mail it receives.

Usage:
    /usr/bin/python3 smtp_server.py OUTDIR [--host 127.0.0.1|::1] [--lifetime SECONDS]
                                    [--max-messages N] [--pipelining]

Binds HOST on a free port (port 0), prints that port alone on the first line of stdout and
flushes it, then serves. For the Nth mail (counted from 1) it writes, in this order:
    OUTDIR/mail-NNNN.eml   the raw bytes of the data (envelope.original_content: dot-unstuffed,
                           without the end-of-data mark, CR LF kept)
    OUTDIR/mail-NNNN.json  {"mail_from": "...", "rcpt_tos": ["...", ...]}
Both are written to a temporary name and renamed, so a file that exists is complete; wait for the
.json file to know the mail is there. The server exits by itself after --lifetime seconds
(default 30) or once --max-messages mails have been stored, and on SIGTERM.
A recipient whose local part starts with "defer" is refused for now (451), for retry tests.
With --pipelining the EHLO reply announces PIPELINING (RFC 2920); aiosmtpd reads commands from a
stream, so it takes them pipelined, and drops a mail whose data a closed connection cut short.
Needs Debian's python3-aiosmtpd: run it with /usr/bin/python3.
"""
import argparse
import asyncio
import json
import os
import signal
import sys

from aiosmtpd.smtp import SMTP


def write_atomically(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as stream:
        stream.write(data)
    os.rename(temporary, path)


class MailStore:
    """Stores each mail as OUTDIR/mail-NNNN.eml and .json; stops the loop after max_messages (0: never)."""

    def __init__(self, outdir, max_messages, loop):
        self.outdir = outdir
        self.max_messages = max_messages
        self.loop = loop
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = os.path.join(self.outdir, "mail-%04d" % self.count)
        write_atomically(stem + ".eml", envelope.original_content or b"")
        envelope_text = json.dumps({"mail_from": envelope.mail_from, "rcpt_tos": list(envelope.rcpt_tos)})
        write_atomically(stem + ".json", envelope_text.encode())
        if self.max_messages and self.count >= self.max_messages:
            # Let the 250 reach the client before stopping.
            self.loop.call_later(0.5, self.loop.stop)
        return "250 OK"


class StoringHandler(MailStore):
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("defer"):
            return "451 4.3.0 Try again later"
        envelope.rcpt_tos.append(address)
        return "250 OK"


class AnnouncesPipelining:
    """Mixed into a handler: the EHLO reply announces PIPELINING before its last line."""

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        return responses[:-1] + ["250-PIPELINING"] + responses[-1:]


class PipeliningHandler(AnnouncesPipelining, StoringHandler):
    pass


def serve(loop, factory, host, lifetime, ssl=None):
    """Binds host on port 0, prints the port on the first line of stdout, then serves until
    lifetime seconds have passed, SIGTERM comes or someone stops the loop."""
    server = loop.run_until_complete(loop.create_server(factory, host, 0, ssl=ssl))
    print(server.sockets[0].getsockname()[1], flush=True)
    loop.call_later(lifetime, loop.stop)
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    try:
        loop.run_forever()
    finally:
        server.close()


def main():
    parser = argparse.ArgumentParser(description="SMTP server for tests that stores what it receives")
    parser.add_argument("outdir")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--lifetime", type=float, default=30.0)
    parser.add_argument("--max-messages", type=int, default=0)
    parser.add_argument("--pipelining", action="store_true")
    args = parser.parse_args()

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = (PipeliningHandler if args.pipelining else StoringHandler)(args.outdir, args.max_messages, loop)
    # hostname given so aiosmtpd does not look up the machine's name at start-up.
    serve(loop, lambda: SMTP(handler, decode_data=False, hostname="quillery-test-server"), args.host, args.lifetime)
    return 0


if __name__ == "__main__":
    sys.exit(main())
