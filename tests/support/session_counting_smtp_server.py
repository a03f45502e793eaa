#!/usr/bin/python3
"""The storing SMTP server of smtp_server.py that also counts the sessions open at once.

Usage:
    /usr/bin/python3 session_counting_smtp_server.py OUTDIR [--lifetime SECONDS] [--data-delay SECONDS]

Stores every mail as smtp_server.py does (OUTDIR/mail-NNNN.eml and .json; "defer" recipients get
a 451). It answers each DATA after --data-delay seconds (default 0.2), as a distant server does, so
sessions that deliver at once overlap. OUTDIR/sessions.json holds {"peak": P, "total": T}: the
most sessions open at the same time and the sessions opened so far, rewritten (atomically) at
every change. Prints its port on the first line, exits after --lifetime seconds (default 30) and
on SIGTERM. Needs Debian's python3-aiosmtpd: run it with /usr/bin/python3.
"""
import argparse
import asyncio
import json
import os
import sys

from aiosmtpd.smtp import SMTP

from smtp_server import StoringHandler, serve, write_atomically


class DelayingHandler(StoringHandler):
    def __init__(self, outdir, loop, delay):
        super().__init__(outdir, 0, loop)
        self.delay = delay

    async def handle_DATA(self, server, session, envelope):
        await asyncio.sleep(self.delay)
        return await super().handle_DATA(server, session, envelope)


class SessionCounter:
    def __init__(self, path):
        self.path = path
        self.open = 0
        self.peak = 0
        self.total = 0
        self.write()

    def opened(self):
        self.open += 1
        self.total += 1
        self.peak = max(self.peak, self.open)
        self.write()

    def closed(self):
        self.open -= 1

    def write(self):
        write_atomically(self.path, json.dumps({"peak": self.peak, "total": self.total}).encode())


def main():
    parser = argparse.ArgumentParser(description="storing SMTP server that counts parallel sessions")
    parser.add_argument("outdir")
    parser.add_argument("--lifetime", type=float, default=30.0)
    parser.add_argument("--data-delay", type=float, default=0.2)
    args = parser.parse_args()

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = DelayingHandler(args.outdir, loop, args.data_delay)
    counter = SessionCounter(os.path.join(args.outdir, "sessions.json"))

    class CountingSMTP(SMTP):
        def connection_made(self, transport):
            counter.opened()
            super().connection_made(transport)

        def connection_lost(self, error):
            counter.closed()
            super().connection_lost(error)

    serve(loop, lambda: CountingSMTP(handler, decode_data=False, hostname="quillery-test-server"), "127.0.0.1",
          args.lifetime)
    return 0


if __name__ == "__main__":
    sys.exit(main())
