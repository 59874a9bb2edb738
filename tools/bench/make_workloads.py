#!/usr/bin/env python3
"""make_workloads.py DIR [--size BYTES] [--only NAME,...]: MORDAK's own benchmark workloads.

Writes six byte streams for an 80x24 VT100 screen into DIR as NAME.vt, each about BYTES long
(16 MiB by default; each ends at the first line past it):

  plain          lines of 0..79 printable characters, CR LF: text and a scroll a line
  dense          auto-wrap on, then lines of exactly 80 characters, CR LF
  sgr            lines of 20..80 characters with a rendition change every 1..8 of them
  cursor         absolute positions anywhere, a few characters at each; now and then a
                 relative move, a backspace, a tab, an erase in line or in display
  scroll-region  lines at the bottom of a region of rows 5..20; now and then a reverse index
                 at its top inside a saved and restored cursor
  graphics       runs of text and of line-drawing characters, chosen with ESC ( 0 or SO

The streams keep inside the screen (nothing is written past column 80, no move or tab would be
stopped at an edge), so every VT100 shows the same screen whatever its auto-wrap. The bytes
come from a random generator seeded with the workload's name: the same files every time.
"""
import argparse
import os
import random

ESC = b"\x1b"
CSI = b"\x1b["
CRLF = b"\r\n"
# Random bytes mapped onto printable ASCII, and onto the line-drawing finals of the special
# graphics set (the lines more often than the corners).
PRINTABLE = bytes(0x20 + b % 95 for b in range(256))
GLYPH_SET = b"lqkxmjntuvwqqqqxxxx"
GLYPHS = bytes(GLYPH_SET[b % len(GLYPH_SET)] for b in range(256))
RENDITIONS = [b"0", b"1", b"4", b"5", b"7", b"", b"1;4", b"0;7", b"22", b"24", b"25", b"27"]


def text(rng, n):
    return rng.randbytes(n).translate(PRINTABLE)


def plain(rng):
    return text(rng, rng.randrange(80)) + CRLF


def dense(rng):
    return text(rng, 80) + CRLF


def sgr(rng):
    out, left = bytearray(), rng.randrange(20, 81)
    while left:
        n = min(left, rng.randrange(1, 9))
        out += CSI + rng.choice(RENDITIONS) + b"m" + text(rng, n)
        left -= n
    return bytes(out) + CRLF


def cursor(rng):
    row, column = rng.randrange(1, 25), rng.randrange(1, 81)
    n = rng.randrange(1, min(10, 81 - column) + 1)
    out = CSI + b"%d;%d%s" % (row, column, b"f" if rng.randrange(8) == 0 else b"H")
    out += text(rng, n)
    pick = rng.randrange(64)
    if pick == 0 and n > 1:
        out += b"\b" * (n - 1) + text(rng, n - 1)  # back over them and write again
    elif pick == 1 and column + n <= 72:
        out += b"\t"  # to the next stop, which is inside the row
    elif pick == 2 and row > 5:
        out += CSI + b"%dA" % rng.randrange(1, 6)
    elif pick == 3 and column > 6:
        out += CSI + b"%dD" % rng.randrange(1, 6)
    elif pick == 4:
        out += CSI + b"%dK" % rng.randrange(3)
    elif pick == 5 and rng.randrange(16) == 0:
        out += CSI + b"%dJ" % rng.randrange(3)
    return out


def scroll_region(rng):
    out = text(rng, rng.randrange(80)) + CRLF
    if rng.randrange(16) == 0:
        out += ESC + b"7" + CSI + b"5;1H" + ESC + b"M" * rng.randrange(1, 4)
        out += text(rng, rng.randrange(80)) + ESC + b"8"
    return out


def graphics(rng):
    out, left = bytearray(), rng.randrange(20, 81)
    while left:
        n = min(left, rng.randrange(1, 13))
        kind = rng.randrange(3)
        if kind == 0:
            out += text(rng, n)
        else:
            glyphs = rng.randbytes(n).translate(GLYPHS)
            out += ESC + b"(0" + glyphs + ESC + b"(B" if kind == 1 else b"\x0e" + glyphs + b"\x0f"
        left -= n
    return bytes(out) + CRLF


# Each workload: what it starts with and how one line (or step) is made.
WORKLOADS = {
    "plain": (b"", plain),
    "dense": (CSI + b"?7h", dense),
    "sgr": (b"", sgr),
    "cursor": (CSI + b"2J", cursor),
    "scroll-region": (CSI + b"2J" + CSI + b"5;20r" + CSI + b"20;1H", scroll_region),
    "graphics": (ESC + b")0" + ESC + b"(B\x0f", graphics),
}


def write(path, name, size):
    start, step = WORKLOADS[name]
    rng = random.Random("mordak-bench/" + name)
    with open(path, "wb") as f:
        written = f.write(start)
        chunk = bytearray()
        while written + len(chunk) <= size:
            chunk += step(rng)
            if len(chunk) >= 1 << 16:
                written += f.write(chunk)
                chunk.clear()
        f.write(chunk)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dir")
    ap.add_argument("--size", type=int, default=16 << 20)
    ap.add_argument("--only", default=",".join(WORKLOADS))
    a = ap.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    for name in a.only.split(","):
        if name not in WORKLOADS:
            ap.error("unknown workload " + name)
        write(os.path.join(a.dir, name + ".vt"), name, a.size)


if __name__ == "__main__":
    main()
