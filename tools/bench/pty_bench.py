#!/usr/bin/env python3
"""pty_bench.py MORDAK WORKLOAD...: the real program on pseudo-terminals, as a user runs it.

The user's terminal is a pseudo-terminal of 80x25 whose output is read and counted; COM1 is an
exec: line. The figures, each from its own run in a scratch directory (removed afterwards), for
each WORKLOAD:
  end to end  the workload written by `cat` on the exec: line (raw mode) with logging on,
              MB/s from the first write to the last byte in MORDAK.LOG, and whether MORDAK.LOG
              holds exactly the workload at the end; beside it, in turn with it and on the same
              bytes, the pseudo-terminal's floor (a bare reader of a pseudo-terminal on which
              `cat` writes the workload in raw mode, reading 64 KiB at a time) and tmux on the
              same user's terminal with `cat` in its pane (raw mode) and the pane's output
              logged (pipe-pane), MB/s from the first write to the last byte in that log;
  syscalls    the same run under `strace -c` (the program's main thread alone: not its line's
              programs, nor the thread that reads a program's line, whose calls are its reads
              and, when the main thread waits for one, a write of an eventfd):
              calls per MiB received, write(2) and poll(2) (ppoll(2) counted with it) named;
  log writes  the same run under `strace -c -P MORDAK.LOG`: the calls on the log per MiB;
and once:
  idle        CPU time used in 5 s with nothing on the line and no key;
  latency     a key typed on the user's terminal until its byte arrives at the exec: program,
              20 keys on an idle terminal, median and maximum.
"""
import fcntl, filecmp, os, pty, select, shutil, signal, struct, subprocess, sys, tempfile, termios, time

F10 = b"\x1b[21~"
SETUP_LOGGING_ON = bytes([1, 0x00, 0x96, 4]) + b"NONE\x00" + bytes(
    [8, 1, 7, 0, 0, 0, 0, 0, 0, 1, 0, 1, 80, 0, 0, 0, 0])
assert len(SETUP_LOGGING_ON) == 26


class Run:
    """mordak on a user's pseudo-terminal in a scratch directory, its output drained."""

    def __init__(self, mordak, line, setup=None, strace=None, log_only=False, argv=None):
        self.dir = tempfile.mkdtemp(prefix="mordak-pty-")
        if setup:
            with open(os.path.join(self.dir, "MORDAK.SET"), "wb") as f:
                f.write(setup)
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        argv = argv or [mordak, "--com1", line]
        if strace:
            only = ["-P", os.path.join(self.dir, "MORDAK.LOG")] if log_only else []
            argv = ["strace", "-c", "-o", strace] + only + argv
        env = dict(os.environ, TERM="xterm-256color")
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=self.dir,
                                     env=env, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.master = master
        self.output = 0

    def drain(self, seconds):
        end = time.time() + seconds
        while True:
            left = end - time.time()
            if left <= 0:
                return
            r, _, _ = select.select([self.master], [], [], left)
            if r:
                try:
                    self.output += len(os.read(self.master, 65536))
                except OSError:
                    return

    def press(self, keys):
        os.write(self.master, keys)

    def peak_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def path(self, name):
        return os.path.join(self.dir, name)

    def end(self):
        self.press(F10)
        deadline = time.time() + 30
        while self.proc.poll() is None and time.time() < deadline:
            self.drain(0.05)
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(10)
        os.close(self.master)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def end_to_end(mordak, workload, strace=None, log_only=False):
    total = os.path.getsize(workload)
    run = Run(mordak, "exec:stty raw -echo; date +%%s.%%N > t0; cat '%s'; sleep 600" % workload,
              SETUP_LOGGING_ON, strace, log_only)
    log = run.path("MORDAK.LOG")
    # The log is written 1024 bytes at a time: all but the last piece is there when done.
    deadline = time.time() + 600
    while size_of(log) < total - 1023 and time.time() < deadline:
        run.drain(0.01)
    done = time.time()
    peak = run.peak_kib() if not strace else 0
    run.end()
    with open(run.path("t0")) as f:
        first = float(f.read())
    logged = size_of(log)
    same = logged == total and filecmp.cmp(log, workload, shallow=False)
    run.remove()
    return total, logged, done - first, run.output, peak, same


def floor(workload):
    """The pseudo-terminal alone: `cat` writes the workload on its slave in raw mode, a bare
    reader takes it from the master 64 KiB at a time; MB/s from the first write to the last
    byte read."""
    total = os.path.getsize(workload)
    scratch = tempfile.mkdtemp(prefix="mordak-pty-")
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    writer = subprocess.Popen(
        ["sh", "-c", "stty raw -echo; date +%%s.%%N > t0; cat '%s'" % workload], stdin=slave,
        stdout=slave, stderr=slave, cwd=scratch, start_new_session=True)
    os.close(slave)
    piece = bytearray(65536)
    got = 0
    while got < total:
        count = os.readv(master, [piece])
        if count <= 0:
            break
        got += count
    done = time.time()
    writer.wait(30)
    os.close(master)
    with open(os.path.join(scratch, "t0")) as f:
        first = float(f.read())
    shutil.rmtree(scratch, ignore_errors=True)
    return done - first


def tmux_end_to_end(workload):
    """tmux on the user's terminal, its pane running `cat` on the workload in raw mode once the
    pane's output is piped into a log; MB/s from the first write to the last byte logged."""
    total = os.path.getsize(workload)
    server = "mordak-pty-%d" % os.getpid()  # a server of this run's own
    pane = ("stty raw -echo; while [ ! -e go ]; do sleep 0.01; done; date +%%s.%%N > t0; "
            "cat '%s'; sleep 600" % workload)
    run = Run(None, None, argv=["tmux", "-L", server, "-f", "/dev/null", "new-session", pane])
    tmux = ["tmux", "-L", server]
    deadline = time.time() + 20
    while subprocess.run(tmux + ["has-session"], stderr=subprocess.DEVNULL).returncode != 0:
        if time.time() > deadline:
            raise SystemExit("pty_bench.py: tmux did not start")
        run.drain(0.05)
    log = run.path("pane.log")
    subprocess.run(tmux + ["pipe-pane", "cat > '%s'" % log], check=True)
    run.drain(0.2)
    open(run.path("go"), "w").close()
    deadline = time.time() + 600
    while size_of(log) < total and time.time() < deadline:
        run.drain(0.01)
    done = time.time()
    subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)
    run.drain(0.2)
    if run.proc.poll() is None:
        run.proc.send_signal(signal.SIGTERM)
        run.proc.wait(10)
    os.close(run.master)
    with open(run.path("t0")) as f:
        first = float(f.read())
    logged = size_of(log)
    run.remove()
    return total, logged, done - first, run.output


def idle(mordak):
    run = Run(mordak, "exec:sleep 600")
    run.drain(2)
    def cpu():
        with open("/proc/%d/stat" % run.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    before, resident = cpu(), run.peak_kib()
    run.drain(5)
    used = cpu() - before
    grown = run.peak_kib() - resident
    run.end()
    run.remove()
    return used, resident, grown


RECEIVER = r"""
import os, sys, termios, time, tty
tty.setraw(0)
out = open("arrivals", "w", buffering=1)
out.write("ready\n")
while True:
    b = os.read(0, 1)
    if not b:
        break
    out.write("%d\n" % time.monotonic_ns())
"""


def latency(mordak):
    run = Run(mordak, "exec:python3 receiver.py")
    with open(run.path("receiver.py"), "w") as f:
        f.write(RECEIVER)
    arrivals = run.path("arrivals")
    deadline = time.time() + 20
    while size_of(arrivals) == 0 and time.time() < deadline:
        run.drain(0.05)
    run.drain(1)
    waits = []
    for i in range(20):
        sent = time.monotonic_ns()
        run.press(b"a")
        while True:
            with open(arrivals) as f:
                lines = f.read().split()
            if len(lines) >= i + 2:
                break
            run.drain(0.0005)
        waits.append((int(lines[i + 1]) - sent) / 1e6)
        run.drain(0.2)  # idle again before the next key
    run.end()
    run.remove()
    waits.sort()
    return waits[len(waits) // 2], waits[-1]


def strace_counts(trace):
    """The calls by name in the summary that `strace -c -o TRACE` wrote; the file is removed."""
    calls = {}
    with open(trace) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
    os.unlink(trace)
    return calls


def workload_figures(mordak, workload):
    name = os.path.basename(workload)
    # MORDAK, the floor and tmux in turn, three times each, on a machine that may be busy: the
    # medians.
    ours, floors, theirs, alike = [], [], [], True
    for _ in range(3):
        total, logged, seconds, shown, peak, same = end_to_end(mordak, workload)
        ours.append(seconds)
        alike = alike and same
        print("end to end   %s: %d bytes, %d logged%s, %.3f s, %.1f MB/s; %d bytes drawn on the "
              "user's terminal; peak resident %.1f MiB" % (
                  name, total, logged, "" if same else " (NOT the bytes sent)", seconds,
                  total / 1e6 / seconds, shown, peak / 1024))
        seconds = floor(workload)
        floors.append(seconds)
        print("floor        %s: %d bytes, %.3f s, %.1f MB/s" % (name, total, seconds,
                                                              total / 1e6 / seconds))
        total, logged, seconds, shown = tmux_end_to_end(workload)
        theirs.append(seconds)
        print("tmux         %s: %d bytes, %d logged, %.3f s, %.1f MB/s; %d bytes drawn on the "
              "user's terminal" % (name, total, logged, seconds, total / 1e6 / seconds, shown))
    ours.sort()
    floors.sort()
    theirs.sort()
    print("end to end   %s median: MORDAK %.1f MB/s, floor %.1f MB/s, tmux %.1f MB/s; "
          "MORDAK / floor %.2f, MORDAK / tmux %.2f, tmux / floor %.2f; MORDAK.LOG %s" % (
              name, total / 1e6 / ours[1], total / 1e6 / floors[1], total / 1e6 / theirs[1],
              floors[1] / ours[1], theirs[1] / ours[1], floors[1] / theirs[1],
              "equal to what was sent" if alike else "NOT equal to what was sent"))
    trace = tempfile.mktemp(prefix="mordak-strace-")
    end_to_end(mordak, workload, strace=trace)
    calls = strace_counts(trace)
    mib = total / 1048576
    top = sorted(calls.items(), key=lambda kv: -kv[1])[:6]
    polls = calls.get("poll", 0) + calls.get("ppoll", 0)
    print("syscalls     %s: %.0f per MiB received, write(2) %.1f and poll(2) %.1f per MiB (%s)" % (
        name, sum(calls.values()) / mib, calls.get("write", 0) / mib, polls / mib,
        ", ".join("%s %.1f" % (k, v / mib) for k, v in top)))
    end_to_end(mordak, workload, strace=trace, log_only=True)
    calls = strace_counts(trace)
    print("log writes   %s: %s per MiB received, on MORDAK.LOG alone" % (
        name, ", ".join("%s %.1f" % (k, v / mib) for k, v in sorted(calls.items()))))


def main():
    mordak = os.path.abspath(sys.argv[1])
    for workload in sys.argv[2:]:
        workload_figures(mordak, os.path.abspath(workload))
    used, resident, grown = idle(mordak)
    print("idle         %.3f s of CPU in 5 s; peak resident %.1f MiB, grown by %d KiB while idle"
          % (used, resident / 1024, grown))
    median, worst = latency(mordak)
    print("key to line  median %.3f ms, max %.3f ms (20 keys, idle terminal)" % (median, worst))


if __name__ == "__main__":
    main()
