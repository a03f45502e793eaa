#!/usr/bin/env python3
"""Writes a small Quillery document (.qlr) with a few recipients, for screenshots and demos.

usage: make-sample-document.py OUTPUT.qlr
"""
import struct
import sys


def archive_string(text: bytes) -> bytes:
    # Length prefix in the shortest of the three forms, then the bytes.
    n = len(text)
    if n < 255:
        return bytes([n]) + text
    if n < 65534:
        return b"\xff" + struct.pack("<H", n) + text
    return b"\xff\xff\xff" + struct.pack("<I", n) + text


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    subject = b"Your invitation to the <%FIELD_City%> reading, <%FIELD_FirstName%>"
    body = (b"Dear <%FIELD_FirstName%> <%FIELD_LastName%>,\r\n\r\n"
            b"the autumn reading comes to <%FIELD_City%> on 14 October. We have kept a seat for you.\r\n\r\n"
            b"Kind regards,\r\nThe Quillery Book Club\r\n")
    fields = [b"FirstName", b"LastName", b"Email", b"City"]
    records = [
        (b"Ann;Archer;ann@example.com;Bristol", 1, 1),
        (b"Bob;Baker;bob@example.com;Leeds", 1, 0),
        (b"Cid;Carter;cid@example.com;York", 1, 0),
        (b"Dee;Dalton;dee@example.com;Bath", 0, 0),
        (b"Eve;Ellis;eve@example.com;Derby", 1, 0),
        (b"Fay;Fisher;fay@example.com;Exeter", 1, 0),
    ]
    out = bytearray()
    out += archive_string(subject)
    out += archive_string(body)
    out += archive_string(b"Email")
    out += archive_string(b";")
    out += struct.pack("<i", len(records))
    for text, active, sent in records:
        out += archive_string(text) + struct.pack("<ii", active, sent)
    out += struct.pack("<i", len(fields))
    for name in fields:
        out += archive_string(name)
    with open(sys.argv[1], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
