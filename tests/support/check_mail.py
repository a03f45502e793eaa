#!/usr/bin/python3
"""Checks one received mail with Python's email package.

Usage:
    /usr/bin/python3 check_mail.py MAIL.eml [--header NAME=VALUE]... [--no-header NAME]...
        [--body-contains TEXT]... [--attachment FILENAME=PATH]... [--parts N]
        [--envelope MAIL.json --mail-from ADDRESS --rcpt ADDRESS...]

--header        the header NAME occurs exactly once and has exactly VALUE
--no-header     the header NAME does not occur
--body-contains the first text/plain part (or the whole body of a plain mail) contains TEXT
--html-contains the text/html part, decoded, contains TEXT (UTF-8); give "" to ask only that
                one is there, inside multipart/alternative after the text/plain part
--attachment    the attachments, in this order, have these file names and decode (base64) to
                exactly the bytes of PATH; give all of them, so a missing or extra one fails
--parts N       a multipart mail has exactly N parts
--envelope ...  the envelope the server stored has this sender and exactly these recipients
Prints one line per failed check and exits 1 when any failed, 0 otherwise.
"""
import argparse
import email
import email.policy
import json
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mail")
    parser.add_argument("--header", action="append", default=[])
    parser.add_argument("--no-header", action="append", default=[])
    parser.add_argument("--body-contains", action="append", default=[])
    parser.add_argument("--html-contains", action="append", default=[])
    parser.add_argument("--attachment", action="append", default=None)
    parser.add_argument("--parts", type=int)
    parser.add_argument("--envelope")
    parser.add_argument("--mail-from")
    parser.add_argument("--rcpt", action="append", default=[])
    args = parser.parse_args()

    with open(args.mail, "rb") as stream:
        message = email.message_from_binary_file(stream, policy=email.policy.compat32)
    failures = []

    for item in args.header:
        name, _, value = item.partition("=")
        found = message.get_all(name) or []
        if found != [value]:
            failures.append("header %s: expected [%r], got %r" % (name, value, found))
    for name in args.no_header:
        if message.get_all(name):
            failures.append("header %s should be absent, got %r" % (name, message.get_all(name)))

    parts = message.get_payload() if message.is_multipart() else [message]
    plain = next((part for part in message.walk() if part.get_content_type() == "text/plain"), parts[0])
    text = plain.get_payload(decode=True) or b""
    for needle in args.body_contains:
        if needle.encode("latin-1") not in text:
            failures.append("body lacks %r; it is %r" % (needle, text[:300]))
    if args.html_contains:
        html = None
        for part in message.walk():
            if part.get_content_type() == "multipart/alternative":
                inner = [p.get_content_type() for p in part.get_payload()]
                if inner == ["text/plain", "text/html"]:
                    html = part.get_payload()[1].get_payload(decode=True) or b""
        if html is None:
            failures.append("no multipart/alternative with text/plain then text/html")
        else:
            for needle in args.html_contains:
                if needle.encode("utf-8") not in html:
                    failures.append("html lacks %r; it is %r" % (needle, html[:300]))
    if args.parts is not None and len(parts) != args.parts:
        failures.append("expected %d parts, got %d" % (args.parts, len(parts)))
    if args.attachment is not None:
        attached = parts[1:] if message.is_multipart() else []
        if len(attached) != len(args.attachment):
            failures.append("expected %d attachments, got %d" % (len(args.attachment), len(attached)))
        for part, item in zip(attached, args.attachment):
            filename, _, path = item.partition("=")
            with open(path, "rb") as stream:
                original = stream.read()
            if part.get_filename() != filename:
                failures.append("attachment name: expected %r, got %r" % (filename, part.get_filename()))
            if part.get("Content-Transfer-Encoding") != "base64":
                failures.append("attachment %s is not base64" % filename)
            if (part.get_payload(decode=True) or b"") != original:
                failures.append("attachment %s does not decode to the original bytes" % filename)

    if args.envelope:
        with open(args.envelope) as stream:
            envelope = json.load(stream)
        if args.mail_from is not None and envelope["mail_from"] != args.mail_from:
            failures.append("envelope sender: expected %r, got %r" % (args.mail_from, envelope["mail_from"]))
        if envelope["rcpt_tos"] != args.rcpt:
            failures.append("envelope recipients: expected %r, got %r" % (args.rcpt, envelope["rcpt_tos"]))

    for failure in failures:
        print("check_mail: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
