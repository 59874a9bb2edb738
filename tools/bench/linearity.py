#!/usr/bin/env python3
"""linearity.py REPLAY DIR: is the cost linear in the input, and the memory flat?

Writes a 64 MiB plain workload into DIR (once, with make_workloads.py beside it), then runs
`mordak-replay --stats` three times on its first 1 MiB and on all of it, and prints the median
MB/s and the peak resident set of each.
"""
import os, subprocess, sys, tempfile

replay, out = sys.argv[1], sys.argv[2]
big = os.path.join(out, "plain.vt")
if not os.path.exists(big):
    generator = os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_workloads.py")
    subprocess.run([sys.executable, generator, out, "--size", str(64 << 20), "--only", "plain"],
                   check=True)


def run(path):
    """MB/s and peak resident KiB of one replay (GNU time's %M, measured outside Python)."""
    p = subprocess.run(["/usr/bin/time", "-f", "peak %M", replay, "--setup", "none", "--stats",
                        path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    lines = p.stderr.splitlines()
    stats = [l for l in lines if l.startswith("mordak ")][-1]
    peak = [l for l in lines if l.startswith("peak ")][-1]
    return float(stats.split()[4]), int(peak.split()[1])


with tempfile.NamedTemporaryFile(suffix=".vt") as small:
    with open(big, "rb") as f:
        small.write(f.read(1 << 20))
    small.flush()
    for label, path in (("1 MiB", small.name), ("64 MiB", big)):
        runs = sorted(run(path) for _ in range(3))
        rate, peak = runs[1][0], max(p for _, p in runs)
        print("plain %-7s %7.2f MB/s (median of 3)  peak resident %.1f MiB" % (label, rate,
                                                                           peak / 1024))
