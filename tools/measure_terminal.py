#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Measures what the game costs when played in a terminal: the bytes it writes to the
terminal per second and its processor time, on a waiting screen and at the prompt.

    tools/measure_terminal.py build/grease-on-the-gravel [--seconds 10]

The game runs with --terminal in a private 80 x 25 tmux pane without any X display. The
figures come from /proc: wchar (every byte the process writes goes to the terminal) and
the user and system time of the whole process and of each of its threads.
"""

import argparse
import glob
import os
import shlex
import subprocess
import tempfile
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("program")
    parser.add_argument("--seconds", type=float, default=10.0)
    arguments = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="measure_terminal_")
    socket = os.path.join(folder, "tmux")
    pid_file = os.path.join(folder, "pid")
    program = shlex.quote(os.path.abspath(arguments.program))

    def tmux(*words):
        return subprocess.run(["tmux", "-S", socket, "-f", "/dev/null", *words],
                              capture_output=True, text=True, check=True).stdout

    tmux("new-session", "-d", "-x", "80", "-y", "25",
         f"sh -c 'echo $$ > {pid_file}; exec env -u DISPLAY {program} --terminal'")
    try:
        time.sleep(2)
        with open(pid_file) as f:
            pid = int(f.read())
        ticks = os.sysconf("SC_CLK_TCK")

        def cpu_seconds(stat_path):
            with open(stat_path) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / ticks

        def sample():
            with open(f"/proc/{pid}/io") as f:
                written = int(next(l for l in f if l.startswith("wchar:")).split()[1])
            threads = {path.split("/")[4]: cpu_seconds(path)
                       for path in glob.glob(f"/proc/{pid}/task/*/stat")}
            return written, cpu_seconds(f"/proc/{pid}/stat"), threads

        def measure(state):
            written, cpu, threads = sample()
            time.sleep(arguments.seconds)
            written_after, cpu_after, threads_after = sample()
            per_thread = ", ".join(
                f"{(threads_after[t] - threads.get(t, 0)) / arguments.seconds * 100:.1f}%"
                for t in sorted(threads_after, key=int))
            print(f"{state}: {(written_after - written) / arguments.seconds:.0f} bytes/s, "
                  f"CPU {(cpu_after - cpu) / arguments.seconds * 100:.1f}% "
                  f"(threads in start order: {per_thread})")

        measure("waiting screen (the opening's Press any key)")
        tmux("send-keys", "-t", "0", "Space")
        time.sleep(0.8)
        tmux("send-keys", "-t", "0", "Enter")
        time.sleep(2)
        measure("prompt (the countdown ticking)")
        tmux("send-keys", "-t", "0", "-l", "help")
        time.sleep(0.5)
        tmux("send-keys", "-t", "0", "Enter")
        time.sleep(2)
        measure("waiting screen (HELP)")
        tmux("send-keys", "-t", "0", "C-c")
        time.sleep(1)
    finally:
        subprocess.run(["tmux", "-S", socket, "kill-server"], capture_output=True)


if __name__ == "__main__":
    main()
