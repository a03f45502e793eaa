#!/usr/bin/python3
"""The storing SMTP server of smtp_server.py that also counts the sessions open at once.

Usage:
    /usr/bin/python3 session_counting_smtp_server.py OUTDIR [--lifetime SECONDS] [--data-delay SECONDS]
                                                     [--pipelining]

Stores every mail as smtp_server.py does (OUTDIR/mail-NNNN.eml and .json; "defer" recipients get
a 451). It answers each DATA after --data-delay seconds (default 0.2), as a distant server does, so
sessions that deliver at once overlap. OUTDIR/sessions.json holds {"peak": P, "total": T,
"ahead": A}: the most sessions open at the same time, the sessions opened so far, and the mails
whose end of data came with further commands behind it in the same reading, rewritten
(atomically) at every change. Prints its port on the first line, exits after --lifetime seconds (default 30) and
on SIGTERM. --pipelining announces PIPELINING, as smtp_server.py's option does. Needs Debian's
python3-aiosmtpd: run it with /usr/bin/python3.
"""
import argparse
import asyncio
import json
import os
import sys

from aiosmtpd.smtp import SMTP

from smtp_server import AnnouncesPipelining, StoringHandler, serve, write_atomically


class DelayingHandler(StoringHandler):
    def __init__(self, outdir, loop, delay, counter):
        super().__init__(outdir, 0, loop)
        self.delay = delay
        self.counter = counter

    async def handle_DATA(self, server, session, envelope):
        await asyncio.sleep(self.delay)
        # Bytes already waiting once the data is in: the client sent the next commands before
        # this reply (with the end of the data, when it pipelines).
        if server._reader._buffer:
            self.counter.ahead += 1
            self.counter.write()
        return await super().handle_DATA(server, session, envelope)


class SessionCounter:
    def __init__(self, path):
        self.path = path
        self.open = 0
        self.peak = 0
        self.total = 0
        self.ahead = 0
        self.write()

    def opened(self):
        self.open += 1
        self.total += 1
        self.peak = max(self.peak, self.open)
        self.write()

    def closed(self):
        self.open -= 1

    def write(self):
        write_atomically(self.path, json.dumps({"peak": self.peak, "total": self.total, "ahead": self.ahead}).encode())


def main():
    parser = argparse.ArgumentParser(description="storing SMTP server that counts parallel sessions")
    parser.add_argument("outdir")
    parser.add_argument("--lifetime", type=float, default=30.0)
    parser.add_argument("--data-delay", type=float, default=0.2)
    parser.add_argument("--pipelining", action="store_true")
    args = parser.parse_args()

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    class PipeliningDelayingHandler(AnnouncesPipelining, DelayingHandler):
        pass

    counter = SessionCounter(os.path.join(args.outdir, "sessions.json"))
    handler = (PipeliningDelayingHandler if args.pipelining else DelayingHandler)(args.outdir, loop, args.data_delay,
                                                                                    counter)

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
