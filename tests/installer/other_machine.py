#!/usr/bin/env python3
"""Writes a copy of a Windows program file whose file header names another
processor: other_machine.py IN OUT [MACHINE]. MACHINE (default 0x8664,
x86-64) replaces the machine field; every other byte stays as it was, so a
check that refuses OUT refuses it for its processor alone."""
import struct
import sys


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit("usage: other_machine.py IN OUT [MACHINE]")
    machine = int(argv[3], 0) if len(argv) == 4 else 0x8664
    data = bytearray(open(argv[1], "rb").read())
    if data[:2] != b"MZ":
        sys.exit(f"{argv[1]}: no MZ header")
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{argv[1]}: no PE header")
    struct.pack_into("<H", data, pe + 4, machine)
    with open(argv[2], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main(sys.argv)
