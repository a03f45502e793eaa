#!/usr/bin/python3
"""Checks a mail of the standard form with Python's email package (the strict default policy).

Usage:
    /usr/bin/python3 check_standard_mail.py MAIL.eml [--subject TEXT] [--from TEXT] [--to TEXT]...
        [--body TEXT] [--charset NAME] [--encoding CTE] [--message-id-domain DOMAIN]
        [--attachment NAME=TYPE=PATH]...

--from and --to are "Display Name <address>" (or a bare address) as the parsed header gives
them back; --body is compared with the text part's decoded content, line ends as LF.
Besides the values given, every mail must parse without a defect in any part, carry
MIME-Version 1.0 and a Message-ID, keep header lines within 78 columns and every line within
998 octets, and end each line in CR LF. Exits 0 when all holds, else 1 with the reasons on stderr.
"""
import argparse
import email
import email.policy
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mail")
    parser.add_argument("--subject")
    parser.add_argument("--from", dest="sender")
    parser.add_argument("--to", action="append", default=[])
    parser.add_argument("--body")
    parser.add_argument("--charset")
    parser.add_argument("--encoding")
    parser.add_argument("--message-id-domain")
    parser.add_argument("--attachment", action="append", default=[])
    args = parser.parse_args()

    raw = open(args.mail, "rb").read()
    problems = []

    header_block, _, _ = raw.partition(b"\r\n\r\n")
    for line in raw.split(b"\r\n"):
        if b"\n" in line or b"\r" in line:
            problems.append("a line does not end in CR LF: %r" % line[:60])
        if len(line) > 998:
            problems.append("a line is longer than 998 octets")
    for line in header_block.split(b"\r\n"):
        if len(line) > 78:
            problems.append("a header line is longer than 78 columns: %r" % line)

    try:
        message = email.message_from_bytes(raw, policy=email.policy.strict)
    except Exception as error:  # the strict policy raises on the first defect
        print("parse failed: %s" % error, file=sys.stderr)
        return 1
    for part in message.walk():
        if part.defects:
            problems.append("defects in %s: %r" % (part.get_content_type(), part.defects))

    if message["MIME-Version"] != "1.0":
        problems.append("MIME-Version is %r" % message["MIME-Version"])
    message_id = message["Message-ID"]
    if not message_id or not message_id.startswith("<") or "@" not in message_id:
        problems.append("Message-ID is %r" % message_id)
    elif args.message_id_domain and not message_id.endswith("@" + args.message_id_domain + ">"):
        problems.append("Message-ID %r is not at %s" % (message_id, args.message_id_domain))

    def expect(what, actual, wanted):
        if actual != wanted:
            problems.append("%s: %r, expected %r" % (what, actual, wanted))

    if args.subject is not None:
        expect("Subject", str(message["Subject"]), args.subject)
    if args.sender is not None:
        expect("From", str(message["From"]), args.sender)
    if args.to:
        expect("To", [str(address) for address in message["To"].addresses], args.to)

    body = message.get_body(preferencelist=("plain",))
    if body is None:
        problems.append("no text/plain part")
    else:
        if args.body is not None:
            expect("body", body.get_content().replace("\r\n", "\n"), args.body.replace("\r\n", "\n"))
        if args.charset is not None:
            expect("charset", body.get_content_charset(), args.charset)
        if args.encoding is not None:
            expect("Content-Transfer-Encoding", body["Content-Transfer-Encoding"], args.encoding)

    attachments = list(message.iter_attachments())
    expect("attachment count", len(attachments), len(args.attachment))
    for part, wanted in zip(attachments, args.attachment):
        name, content_type, path = wanted.split("=", 2)
        expect("file name", part.get_filename(), name)
        expect("content type of " + name, part.get_content_type(), content_type)
        expect("bytes of " + name, part.get_payload(decode=True), open(path, "rb").read())

    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
