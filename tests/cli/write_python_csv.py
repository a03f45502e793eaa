"""Writes the recipients that the CSV import tests read, through Python's csv module.

Usage: write_python_csv.py OUT DIALECT ENCODING   (DIALECT excel or excel-tab; ENCODING e.g.
utf-8, utf-8-sig or cp1252)
"""
import csv
import sys

ROWS = [
    ["Name", "E-Mail", "Notes", "Extra"],
    ["Smith, John", "john@example.org", 'said "hi"\tand left', ""],
    ["Ren\u00e9e Dupont", "renee@example.org", "two\nlines", " padded "],
    ["Zo\u00eb", "zoe@example.org", "caf\u00e9; cr\u00e8me", ""],
]


def main():
    out, dialect, encoding = sys.argv[1:4]
    with open(out, "w", encoding=encoding, newline="") as stream:
        csv.writer(stream, dialect=dialect).writerows(ROWS)


if __name__ == "__main__":
    main()
