#!/usr/bin/python3
"""A provider-like SMTP server (aiosmtpd) for the TLS and login tests.

Usage:
    /usr/bin/python3 tls_smtp_server.py OUTDIR --mode plain|starttls|tls [--cert PEM --key KEY]
                     [--user NAME --secret-file FILE] [--size N] [--host H] [--lifetime S]

    plain     no TLS at all; with --user it offers AUTH in clear text, as a trap
    starttls  STARTTLS required before anything else; AUTH only inside TLS (port 587 style)
    tls       TLS from the first byte (port 465 style)

With --user, AUTH (PLAIN and LOGIN) is required before MAIL and the password is the first line
of FILE (kept out of the argument list). --size makes the server announce and enforce SIZE.
Binds port 0 and prints the port on the first line of stdout. Writes, for the Nth mail,
OUTDIR/mail-NNNN.eml and .json as smtp_server.py does; for every AUTH attempt a line
"MECHANISM LOGIN ok|refused" to OUTDIR/auth.log; and every byte received before TLS (or on a
connection without TLS) to OUTDIR/clear.bin. Ends after --lifetime seconds or on SIGTERM.
"""
import argparse
import asyncio
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

from smtp_server import MailStore, serve


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--mode", choices=["plain", "starttls", "tls"], required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--secret-file")
    parser.add_argument("--size", type=int, default=0)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--lifetime", type=float, default=30.0)
    args = parser.parse_args()

    secret = None
    if args.secret_file:
        with open(args.secret_file, "rb") as stream:
            secret = stream.read().split(b"\n")[0]
    context = None
    if args.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    clear_log = open(os.path.join(args.outdir, "clear.bin"), "ab", buffering=0)
    auth_log = open(os.path.join(args.outdir, "auth.log"), "a", buffering=1)

    def authenticator(server, session, envelope, mechanism, data):
        ok = (isinstance(data, LoginPassword) and args.user is not None
              and data.login == args.user.encode() and data.password == secret)
        login = data.login.decode(errors="replace") if isinstance(data, LoginPassword) else "?"
        auth_log.write("%s %s %s\n" % (mechanism, login, "ok" if ok else "refused"))
        # handled=False: aiosmtpd itself answers a refusal with 535.
        return AuthResult(success=ok, handled=False)

    class RecordingSMTP(SMTP):
        def data_received(self, data):
            if args.mode != "tls" and self._tls_protocol is None:
                clear_log.write(data)
            super().data_received(data)

    handler = MailStore(args.outdir, 0, None)
    options = dict(decode_data=False, hostname="quillery-test-server", data_size_limit=args.size or None)
    if args.mode == "starttls":
        options.update(tls_context=context, require_starttls=True, auth_require_tls=True)
    else:
        options.update(auth_require_tls=False)
    if args.user:
        options.update(authenticator=authenticator, auth_required=True)
    factory = lambda: RecordingSMTP(handler, **options)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    serve(loop, factory, args.host, args.lifetime, ssl=context if args.mode == "tls" else None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
