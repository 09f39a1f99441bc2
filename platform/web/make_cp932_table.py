#!/usr/bin/env python3
"""Writes the code page 932 table of the browser build (a C++ source) from this machine's iconv
"CP932", the table the Linux build converts with, so that both systems read and write the same
characters. Usage: make_cp932_table.py OUT.cpp

Each candidate character goes through iconv on a line of its own with -c (characters without a
form are dropped, their line stays), so one run converts all of them and the lines say which
is which."""
import subprocess
import sys


def lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def trail(b):
    return 0x40 <= b <= 0xFC and b != 0x7F


def iconv(data, source, target):
    return subprocess.run(["iconv", "-c", "-f", source, "-t", target], input=data, stdout=subprocess.PIPE,
                          check=False).stdout


def decode_table():
    codes = [b for b in range(0x80, 0x100) if not lead(b)]
    codes += [(l << 8) | t for l in range(0x81, 0x100) if lead(l) for t in range(0x40, 0xFD) if trail(t)]
    data = b"".join((bytes([c]) if c < 0x100 else bytes([c >> 8, c & 0xFF])) + b"\n" for c in codes)
    out = iconv(data, "CP932", "UTF-32LE")
    units = [int.from_bytes(out[i:i + 4], "little") for i in range(0, len(out), 4)]
    lines, current = [], []
    for u in units:
        if u == 0x0A:
            lines.append(current)
            current = []
        else:
            current.append(u)
    if len(lines) != len(codes) or current:
        sys.exit("make_cp932_table: iconv's lines do not match the characters given (%d of %d)"
                 % (len(lines), len(codes)))
    table = {}
    for code, line in zip(codes, lines):
        if len(line) == 1:
            table[code] = line[0]
        elif line:
            sys.exit("make_cp932_table: 0x%X gives %d characters" % (code, len(line)))
    return table


def encode_table():
    points = [cp for cp in range(0x80, 0x10000) if not 0xD800 <= cp <= 0xDFFF]
    data = b"".join(cp.to_bytes(4, "little") + (0x0A).to_bytes(4, "little") for cp in points)
    out = iconv(data, "UTF-32LE", "CP932").split(b"\n")
    if len(out) != len(points) + 1 or out[-1]:
        sys.exit("make_cp932_table: iconv's lines do not match the code points given")
    table = {}
    for cp, line in zip(points, out):
        if len(line) == 1:
            table[cp] = line[0]
        elif len(line) == 2:
            table[cp] = (line[0] << 8) | line[1]
        elif line:
            sys.exit("make_cp932_table: U+%04X gives %d bytes" % (cp, len(line)))
    return table


def rows(table):
    items = sorted(table.items())
    return "\n".join("    {0x%04X, 0x%04X}," % item for item in items)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_cp932_table.py OUT.cpp")
    decode, encode = decode_table(), encode_table()
    if len(decode) < 7000:
        sys.exit("make_cp932_table: iconv's CP932 has only %d characters" % len(decode))
    text = """// Made by platform/web/make_cp932_table.py from iconv's "CP932": do not edit.
#include "platform/web/cp932_table.h"

namespace platform::web {

const Cp932Pair kCp932Decode[] = {
%s
};
const std::size_t kCp932DecodeSize = sizeof kCp932Decode / sizeof kCp932Decode[0];

const Cp932Pair kCp932Encode[] = {
%s
};
const std::size_t kCp932EncodeSize = sizeof kCp932Encode / sizeof kCp932Encode[0];

}  // namespace platform::web
""" % (rows(decode), rows(encode))
    with open(sys.argv[1], "w", encoding="ascii") as f:
        f.write(text)


if __name__ == "__main__":
    main()
