"""Writes the recipients sheet that the CSV import tests feed to LibreOffice Calc.

Usage: make_spreadsheet.py OUT.fods

A flat OpenDocument spreadsheet (one XML file, no zip): a header row and rows with a comma in a
value, non-ASCII letters, a quote, a cell with two lines and an empty last column.
"""
import sys
from xml.sax.saxutils import escape

ROWS = [
    ["Name", "Email", "Notes", "Remark"],
    ["Smith, John", "john@example.org", "Line one\nline two", ""],
    ["J\u00fcrgen M\u00fcller", "jm@example.org", "5 \u20ac \u2013 \u201equoted\u201c", ""],
    ["Ann \"Nan\" Lee", "ann@example.org", "", ""],
]


def cell(value):
    if value == "":
        return "<table:table-cell/>"
    paragraphs = "".join("<text:p>%s</text:p>" % escape(line) for line in value.split("\n"))
    return '<table:table-cell office:value-type="string">%s</table:table-cell>' % paragraphs


def main():
    rows = "".join("<table:table-row>%s</table:table-row>" % "".join(cell(v) for v in row) for row in ROWS)
    document = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
        ' xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"'
        ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
        ' office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
        '<office:body><office:spreadsheet><table:table table:name="Recipients">'
        '<table:table-column table:number-columns-repeated="4"/>'
        + rows
        + "</table:table></office:spreadsheet></office:body></office:document>\n"
    )
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write(document)


if __name__ == "__main__":
    main()
