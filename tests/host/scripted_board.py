#!/usr/bin/env python3
"""A board's console for the script tests, on its standard input and output (a pseudo-terminal
of an exec: line, or the far end of a serial device).

It boots after a random delay with kernel-style messages, prints a banner, a message between
the banner and the login prompt, and a login prompt; its shell reads slowly, one character a
tick, and keeps at most BUFFER characters waiting: what comes beyond that is lost, as on a
board whose UART has a small FIFO. Kernel messages come at random points until the user logs
in. Commands: uname, echo TEXT, exit. With --chatty it only writes dots, for ever.

MORDAK_BOARD_SEED=N repeats a run.
"""
import os
import random
import select
import sys
import termios
import time
import tty

TICK = 0.03   # one character read a tick
BUFFER = 8    # what waits beyond this is dropped
IN = sys.stdin.fileno()
OUT = sys.stdout.fileno()

seed = int(os.environ.get("MORDAK_BOARD_SEED", random.randrange(1 << 30)))
rng = random.Random(seed)
clock = 0.0


def write(text):
    data = text.encode("ascii")
    while data:
        select.select([], [OUT], [])
        try:
            data = data[os.write(OUT, data):]
        except BlockingIOError:
            pass


def noise():
    global clock
    clock += rng.uniform(0.01, 1.5)
    device = rng.choice(["usb 1-1: new high-speed USB device number 2 using ehci-platform",
                         "eth0: link up, 100Mbps, full-duplex",
                         "mmc0: new high speed SDHC card at address aaaa",
                         "random: crng init done"])
    write("\r\n[%12.6f] %s\r\n" % (clock, device))


def maybe_noise(chance=0.5):
    if rng.random() < chance:
        noise()


pending = bytearray()


def take_input():
    """Reads what has come; keeps what fits in the buffer and drops the rest."""
    ready, _, _ = select.select([IN], [], [], 0)
    if not ready:
        return True
    try:
        data = os.read(IN, 256)
    except BlockingIOError:
        return True
    except OSError:
        return False
    if not data:
        return False
    room = BUFFER - len(pending)
    pending.extend(data[:max(room, 0)])
    return True


def read_line(noisy):
    """One line, a character a tick, echoed; None when the input ended."""
    line = ""
    while True:
        time.sleep(TICK)
        if not take_input():
            return None
        if noisy and rng.random() < 0.02:
            noise()
        if not pending:
            continue
        c = chr(pending.pop(0))
        if c in "\r\n":
            write("\r\n")
            return line
        if c in "\x7f\x08":
            if line:
                line = line[:-1]
                write("\b \b")
            continue
        line += c
        write(c)


def main():
    if os.isatty(IN):
        tty.setraw(IN)
    os.set_blocking(IN, True)
    if "--chatty" in sys.argv:
        while True:
            write(".")
            time.sleep(0.005)
    time.sleep(rng.uniform(0.2, 1.0))
    for _ in range(rng.randrange(3, 7)):
        noise()
    write("\r\nMordakBoard 1.0 console\r\n")
    maybe_noise(0.7)  # between the banner and the prompt
    while True:
        write("board login: ")
        maybe_noise(0.3)
        name = read_line(noisy=True)
        if name is None:
            return
        if name == "root":
            break
        write("Login incorrect\r\n")
    while True:
        write("# ")
        command = read_line(noisy=False)
        if command is None or command == "exit":
            return
        words = command.split(" ", 1)
        if words[0] == "uname":
            write("MordakBoard-Linux armv7l\r\n")
        elif words[0] == "echo":
            write((words[1] if len(words) > 1 else "") + "\r\n")
        elif words[0]:
            write("sh: %s: not found\r\n" % words[0])


if __name__ == "__main__":
    saved = termios.tcgetattr(IN) if os.isatty(IN) else None
    try:
        main()
    finally:
        if saved:
            termios.tcsetattr(IN, termios.TCSADRAIN, saved)
