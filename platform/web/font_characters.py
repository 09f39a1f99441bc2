#!/usr/bin/env python3
"""Prints, one a line as U+XXXX, the characters a study bundle can show (scripts/web keeps only their
glyphs in the bundle's font): printable ASCII and the half-width katakana (what any data file or
message can hold in one byte), the characters of the programs' own texts (the string literals of
the C++ sources given: cp932 escapes decoded as cp932, the rest as UTF-8) and of the data files
given (read as cp932, and as UTF-8 where they are that).

Usage: font_characters.py --sources FILE... --data FILE..."""
import re
import sys

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def literal_bytes(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                m = re.match(r"[0-9a-fA-F]{1,2}", text[i + 2:])
                out.append(int(m.group(0), 16))
                i += 2 + len(m.group(0))
                continue
            out += {"n": b"\n", "t": b"\t", "r": b"\r", "0": b"\0"}.get(n, n.encode("utf-8"))
            i += 2
            continue
        out += c.encode("utf-8")
        i += 1
    return bytes(out)


def characters(data):
    found = set()
    for encoding in ("cp932", "utf-8"):
        try:
            found |= set(data.decode(encoding, errors="strict"))
        except UnicodeDecodeError:
            found |= set(data.decode(encoding, errors="ignore"))
    return found


def main():
    args = sys.argv[1:]
    if "--sources" not in args or "--data" not in args:
        sys.exit(__doc__)
    sources = args[args.index("--sources") + 1:args.index("--data")]
    data = args[args.index("--data") + 1:]
    chars = {chr(c) for c in range(0x20, 0x7F)} | {chr(c) for c in range(0xFF61, 0xFFA0)}
    for path in sources:
        with open(path, encoding="utf-8") as f:
            for literal in LITERAL.findall(f.read()):
                chars |= characters(literal_bytes(literal))
    for path in data:
        with open(path, "rb") as f:
            chars |= characters(f.read())
    for c in sorted(chars):
        if ord(c) >= 0x20:
            print("U+%04X" % ord(c))


if __name__ == "__main__":
    main()
