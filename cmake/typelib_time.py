#!/usr/bin/env python3
"""Gives a type library that widl made a fixed time of making.

    typelib_time.py FILE.tlb

widl writes the time it ran into a type library twice, as the custom
attributes a Microsoft compiler writes too: as text ("Created by WIDL
version 7.0 at Sat Jan  2 03:27:39 2027") and as a 32-bit time. The
library embeds its type library, so that time would make every build of
the same sources a different VELSERVICE.dll. Both are set to 1980-01-01
00:00:00 UTC, the earliest time of the package's files (installer/make_msi.py).
"""
import calendar
import re
import struct
import sys
import time

FIXED = 315532800


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    match = re.search(rb"Created by WIDL version [^\n]* at (\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4})\n", data)
    if not match:
        return 0  # a widl that writes no time
    # widl writes its local time as text; the build's clock is read in UTC
    # and in the zone of the build, whichever the 32-bit time matches.
    text = match.group(1).decode("ascii")
    candidates = {calendar.timegm(time.strptime(text, "%a %b %d %H:%M:%S %Y")),
                  int(time.mktime(time.strptime(text, "%a %b %d %H:%M:%S %Y")))}
    stamp = [t for t in candidates if data.count(struct.pack("<I", t)) == 1]
    if len(stamp) != 1:
        print(f"typelib_time: {path}: the time {text} is not written once as a number", file=sys.stderr)
        return 1
    fixed_text = time.strftime("%a %b %e %H:%M:%S %Y", time.gmtime(FIXED)).encode("ascii")
    data = data[:match.start(1)] + fixed_text + data[match.end(1):]
    data = data.replace(struct.pack("<I", stamp[0]), struct.pack("<I", FIXED))
    with open(path, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
