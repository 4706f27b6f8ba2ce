#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Measures what the game costs when played as plain text (--plain): the bytes it writes
per minute and its processor time, at the prompt (the countdown ticking on the page, never
written) and on a waiting screen, beside tools/measure_terminal.py's figures for
--terminal.

    tools/measure_plain.py build/grease-on-the-gravel [--seconds 60]

The game's standard input and output are pipes, without any X display or terminal. The
figures come from /proc: wchar (every byte the process writes, its standard output and
nothing else in this mode) and the user and system time of the whole process.
"""

import argparse
import os
import subprocess
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("program")
    parser.add_argument("--seconds", type=float, default=60.0)
    arguments = parser.parse_args()
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8",
                   "TERM": "dumb"}
    process = subprocess.Popen([os.path.abspath(arguments.program), "--plain"],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               env=environment)
    ticks = os.sysconf("SC_CLK_TCK")

    def sample():
        with open(f"/proc/{process.pid}/io") as f:
            written = int(next(l for l in f if l.startswith("wchar:")).split()[1])
        with open(f"/proc/{process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return written, (int(fields[11]) + int(fields[12])) / ticks

    def measure(state):
        written, cpu = sample()
        time.sleep(arguments.seconds)
        written_after, cpu_after = sample()
        minutes = arguments.seconds / 60
        print(f"{state}: {(written_after - written) / minutes:.0f} bytes/minute, "
              f"CPU {(cpu_after - cpu) / arguments.seconds * 100:.2f}% "
              f"({cpu_after - cpu:.2f} s in {arguments.seconds:.0f} s)")

    def send(line):
        process.stdin.write(line.encode() + b"\n")
        process.stdin.flush()

    try:
        time.sleep(2)
        send("")
        send("")
        time.sleep(2)
        measure("prompt (the countdown ticking)")
        send("help")
        time.sleep(2)
        measure("waiting screen (HELP)")
    finally:
        process.kill()
        process.wait()


if __name__ == "__main__":
    main()
