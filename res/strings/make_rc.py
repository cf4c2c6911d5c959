#!/usr/bin/env python3
"""Turns strings.txt (UTF-8) into the resource script of the string table.

windres reads its input as 8-bit text, so every character outside printable
ASCII is written as a \\x escape of its UTF-16 code unit. The table is checked
on the way: every language carries the same fifteen IDs, except Italian,
which lacks 692 and 693.
"""
import sys

EXPECTED = {2, 3, 4, 5, 7, 100, 101, 685, 686, 687, 692, 693, 4016, 5027, 5028}
ITALIAN_GAP = {692, 693}
LANGUAGES = {1025, 1028, 1029, 1030, 1031, 1032, 1033, 1035, 1036, 1037, 1038, 1040, 1041, 1042,
             1043, 1044, 1045, 1046, 1049, 1051, 1053, 1055, 1060, 2052, 2058, 2070, 3082, 5121}


def parse(path):
    blocks, current = {}, None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("["):
                langid = int(line[1:].split()[0].rstrip("]"))
                if langid in blocks:
                    sys.exit(f"{path}:{number}: language {langid} appears twice")
                current = blocks[langid] = {}
                continue
            if current is None or "\t" not in line:
                sys.exit(f"{path}:{number}: expected 'ID<TAB>text' inside a language block")
            sid, text = line.split("\t", 1)
            current[int(sid)] = text
    return blocks


def escape(text):
    out = []
    for unit in text.encode("utf-16-le").hex(" ", 2).split() if text else []:
        code = int(unit[2:4] + unit[0:2], 16)
        ch = chr(code)
        if 0x20 <= code < 0x7F and ch not in '"\\':
            out.append(ch)
        else:
            out.append("\\x%04X" % code)
    return "".join(out)


def main():
    source, target = sys.argv[1], sys.argv[2]
    blocks = parse(source)
    if set(blocks) != LANGUAGES:
        sys.exit(f"{source}: languages differ from the 28 of the table: "
                 f"missing {sorted(LANGUAGES - set(blocks))}, extra {sorted(set(blocks) - LANGUAGES)}")
    lines = ["// Generated from strings.txt by make_rc.py: edit strings.txt.", ""]
    for langid in sorted(blocks):
        table = blocks[langid]
        want = EXPECTED - ITALIAN_GAP if langid == 1040 else EXPECTED
        if set(table) != want:
            sys.exit(f"{source}: language {langid} has IDs {sorted(table)}, expected {sorted(want)}")
        lines.append(f"LANGUAGE 0x{langid & 0x3FF:02X}, 0x{langid >> 10:02X}")
        lines.append("STRINGTABLE")
        lines.append("BEGIN")
        for sid in sorted(table):
            lines.append(f'    {sid} L"{escape(table[sid])}"')
        lines.append("END")
        lines.append("")
    with open(target, "w", encoding="ascii") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
