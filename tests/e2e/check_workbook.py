#!/usr/bin/python3
"""Reads a record's Excel workbook with openpyxl, as a lab's spreadsheet would, and checks every cell
against the CSV record and its facts beside it: each column's cells of the kind the guide's column
table gives (docs/guide-en.md, which tests/unit/test_record.cpp holds to the program's own table),
a number cell for every field of a number column with the CSV's value and decimals, a text cell
for every field of a text column with exactly the CSV's text, no cell for an empty field, and the
facts all text.

usage: check_workbook.py BOOK.xlsx RECORD.csv FACTS.session.csv GUIDE.md
(Debian's Python, /usr/bin/python3, with its python3-openpyxl.)
Prints what differs and exits 1, or prints a line with the cells checked."""
import csv
import sys

import openpyxl

KINDS = {"text": None, "whole number": "0", "number, 3 decimals": "0.000"}


def guide_columns(path):
    columns, inside = [], False
    for line in open(path, encoding="utf-8"):
        if line.startswith("| column | kind | what it holds |"):
            inside = True
        elif inside and line.startswith("| `"):
            name, kind = [c.strip() for c in line.split("|")[1:3]]
            columns.append((name.strip("`"), kind))
        elif inside and not line.startswith("|---"):
            break
    return columns


def csv_rows(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(f))


def main(book_path, record_path, facts_path, guide_path):
    failures = []
    columns = guide_columns(guide_path)
    book = openpyxl.load_workbook(book_path)
    record, facts = book["record"], book["session"]
    rows = csv_rows(record_path)
    if rows[0] != [name for name, _ in columns]:
        failures.append("the record's header %r is not the guide's columns %r" % (rows[0], columns))
    cells = 0
    for r, row in enumerate(rows, start=1):
        for c, field in enumerate(row, start=1):
            cell = record.cell(row=r, column=c)
            name, kind = columns[c - 1] if c <= len(columns) else ("?", "text")
            where = "%s%d (%s)" % (cell.column_letter, r, name)
            cells += 1
            if field == "":
                if cell.value is not None:
                    failures.append("%s: a cell %r for an empty field" % (where, cell.value))
            elif r == 1 or KINDS.get(kind) is None:
                if cell.data_type != "s" or cell.value != field:
                    failures.append("%s: %r (%s), not the text %r" % (where, cell.value, cell.data_type, field))
            elif cell.data_type != "n" or cell.value != float(field) or cell.number_format != KINDS[kind]:
                failures.append("%s: %r (%s, format %r), not the number %s shown as %s"
                                % (where, cell.value, cell.data_type, cell.number_format, field, KINDS[kind]))
    if record.max_row != len(rows):
        failures.append("the sheet has %d rows, the CSV %d" % (record.max_row, len(rows)))
    for r, row in enumerate(csv_rows(facts_path), start=1):
        for c, field in enumerate(row, start=1):
            cell = facts.cell(row=r, column=c)
            if field != "" and (cell.data_type != "s" or cell.value != field):
                failures.append("session %s%d: %r, not the text %r" % (cell.column_letter, r, cell.value, field))
    for f in failures[:20]:
        print("FAIL:", f)
    if failures:
        return 1
    print("check_workbook: %d cells of %d rows as the record and the guide's kinds say" % (cells, len(rows)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
