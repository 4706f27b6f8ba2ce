#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""What the game costs while the player sits still, and how fast a key reaches the screen.

    python3 tools/measure_idle.py --program build/grease-on-the-gravel \
        --decoder build/tests/e2e/screen_decoder --closer build/tests/e2e/close_window \
        [--seconds 20] [--states introduction,prompt,pause,help] [--keys 8]
        [--beside-dosbox]

The real program runs in a private Xvfb server and is driven with xdotool, as the
end-to-end tests drive it. For each state (the introduction waiting for its key, the
prompt with the countdown running, the prompt held by Pause, and on request the help
screen, which reads only keystrokes while the key hits of HELP stay queued) the
scheduler's exact run time of every thread (/proc/<pid>/task/<tid>/schedstat, nanoseconds
on the CPU) is sampled over the given time and printed per thread and in total, as a
percentage of one core. The scheduler's count is charged only for time really spent running, so it stays
fairly steady when other work shares the machine, unlike wall-clock timings.

Beside an emulator: with --beside-dosbox, Debian's dosbox sits at its own prompt in a
private Xvfb server of the same size and depth, started the same way, through every state,
and its threads are sampled over the same seconds as the game's; the ratio game/dosbox is
printed per state. It runs with a home directory and a configuration of its own in a
temporary directory (sound off, as there is no sound device to open here), so the user's
~/.dosbox is neither read nor written.

Key-to-screen time: from a key sent through the XTEST extension until the window shows its
effect, read back cell by cell with XGetImage in a loop (a fraction of a millisecond per
read): a letter typed at the prompt until its echo is drawn, and the introduction's key
until the introduction has gone. A 60 Hz refresh and 30 frames a second put one to two
frames, 17 to 50 ms, between a key and its picture.

The runtime names its threads (program, frame, event timer, division fault); the main
thread runs the window loop and is reported as "window". A build without names is still
told apart: its three workers are the first threads started after the main thread, in the
order program, event timer, frame. Other threads (the GL driver's, the window hook's) keep
their own names.
"""

import argparse
import contextlib
import ctypes
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e"))

import e2e  # noqa: E402
from e2e import Program, XServer  # noqa: E402

CONTINUE = "Press any key to Continue..."
STUCK = "If you are stuck just type HELP."
SETTLE_S = 0.6
UNNAMED_WORKERS = ("program", "event timer", "frame")


def thread_times(pid):
    """{tid: (name, run time in ns)} of every thread of the process now."""
    times = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as schedstat:
                run_ns = int(schedstat.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                name = comm.read().strip()
        except OSError:
            continue  # ended meanwhile
        times[int(tid)] = (name, run_ns)
    return times


def label_threads(pid, times):
    """A readable name per thread id."""
    process_name = times.get(pid, ("", 0))[0]
    labels = {}
    named = any(name == "program" for name, _ in times.values())
    unnamed = [] if named else sorted(
        t for t, (name, _) in times.items() if t != pid and name == process_name)
    for tid, (name, _) in times.items():
        if tid == pid:
            labels[tid] = "window"
        elif tid in unnamed[:3]:
            labels[tid] = UNNAMED_WORKERS[unnamed.index(tid)]
        elif name == process_name:
            labels[tid] = "other"  # the window hook's X connection
        else:
            labels[tid] = name
    return labels


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def shares_of(pid, before, after, elapsed):
    """Per-label percentage of one core between two thread_times readings, and the total."""
    labels = label_threads(pid, after)
    shares = {}
    for tid, (_, run_ns) in after.items():
        used = run_ns - before.get(tid, ("", 0))[1]
        label = labels[tid]
        # The GL driver's worker threads are many and alike: one line for all of them.
        if label.startswith("llvmpipe"):
            label = "llvmpipe (all)"
        shares[label] = shares.get(label, 0.0) + 100.0 * used / 1e9 / elapsed
    return shares, sum(shares.values())


def sample(pids, seconds):
    """(shares, total) per process over the same seconds, in the order of pids."""
    before = [thread_times(pid) for pid in pids]
    start = time.monotonic()
    time.sleep(seconds)
    after = [thread_times(pid) for pid in pids]
    elapsed = time.monotonic() - start
    return [shares_of(pid, b, a, elapsed) for pid, b, a in zip(pids, before, after)]


def report(state, shares, total, pid):
    print(f"\n{state}: {total:.2f} % of one core, resident {resident_kb(pid)} kB")
    for label in sorted(shares, key=lambda k: -shares[k]):
        print(f"  {label:<16} {shares[label]:6.3f} %")


def load_average():
    """The machine's load over 1, 5 and 15 minutes, for the reader to weigh the figures."""
    with open("/proc/loadavg") as loadavg:
        return " ".join(loadavg.read().split()[:3])


def clock_shown(screen):
    text = screen.rows[1][31:42]
    return ":" in text and "." in text


def at_prompt(screen):
    return clock_shown(screen) and screen.row(15) == STUCK


def press(game, key):
    """Sends one key without the focus round trip (the window already has the focus)."""
    game.server.run("xdotool", "key", "--delay", "0", key)


def to_introduction(game):
    game.wait_for_text(CONTINUE, row=21, timeout=20)
    time.sleep(SETTLE_S)


def to_prompt(game):
    to_introduction(game)
    game.press("space")
    game.wait_for(lambda s: all(not r.strip() for r in s.rows), "the blank screen")
    time.sleep(SETTLE_S)
    game.press("enter")
    game.wait_for(at_prompt, "the prompt with the clock")
    time.sleep(SETTLE_S)


def started(server, arguments):
    tools = e2e.Tools(os.path.abspath(arguments.decoder), os.path.abspath(arguments.closer))
    game = Program(server, tools, os.path.abspath(arguments.program))
    game.move_to_origin()
    # The window is named before it is mapped, and an unmapped window takes no focus: on a
    # loaded machine the first attempts can come too early.
    deadline = time.monotonic() + 20
    while game.server.run("xdotool", "windowfocus", "--sync", str(game.window),
                          check=False).returncode != 0:
        if time.monotonic() > deadline:
            raise e2e.E2EFailure("the window never took the focus")
        time.sleep(0.05)
    return game


class Dosbox:
    """Debian's dosbox at its own prompt in a server of its own, with a private home and
    configuration so that nothing of the user's is read or written."""

    SETTLE_S = 3.0

    def __init__(self, server):
        self.home = tempfile.TemporaryDirectory(prefix="measure-dosbox-")
        configuration = os.path.join(self.home.name, "dosbox.conf")
        with open(configuration, "w") as written:
            written.write("[mixer]\nnosound=true\n")
        environment = server.environment()
        environment["HOME"] = environment["XDG_CONFIG_HOME"] = self.home.name
        # Without -userconf only the named configuration is read.
        self.process = subprocess.Popen(["dosbox", "-conf", configuration], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        try:
            deadline = time.monotonic() + 20
            while not server.run("xdotool", "search", "--name", "^DOSBox", check=False).stdout:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise e2e.E2EFailure("dosbox showed no window")
                time.sleep(0.05)
        except BaseException:
            self.close()
            raise

    def close(self):
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()
        self.home.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


@contextlib.contextmanager
def dosbox_beside(wanted):
    """A Dosbox in a server like the game's when wanted, else None."""
    if not wanted:
        yield None
        return
    with XServer() as server, Dosbox(server) as dosbox:
        yield dosbox


def measure_states(arguments, states):
    for state in states:
        with dosbox_beside(arguments.beside_dosbox) as dosbox, XServer() as server, \
                started(server, arguments) as game:
            settled_from = time.monotonic()
            if state == "introduction":
                to_introduction(game)
            else:
                to_prompt(game)
                if state == "pause":
                    press(game, "Pause")
                    time.sleep(SETTLE_S)
                elif state == "help":
                    # A screen that reads only keystrokes, with the key hits of the
                    # command typed before it left in their queue.
                    game.type("help")
                    game.press("enter")
                    game.wait_for_text("PRESS ANY KEY...")
                    time.sleep(SETTLE_S)
            pids = [game.process.pid]
            if dosbox is not None:
                # The emulator's start-up (its banner, its first frames) is over by then.
                time.sleep(max(0.0, Dosbox.SETTLE_S - (time.monotonic() - settled_from)))
                pids.append(dosbox.process.pid)
            measured = sample(pids, arguments.seconds)
            shares, total = measured[0]
            report(state, shares, total, game.process.pid)
            if dosbox is not None:
                dosbox_shares, dosbox_total = measured[1]
                report(f"{state}, dosbox at its prompt beside it", dosbox_shares, dosbox_total,
                       dosbox.process.pid)
                ratio = total / dosbox_total if dosbox_total > 0 else float("inf")
                print(f"  ratio game/dosbox: {ratio:.2f}")
            print(f"  load average: {load_average()}")


class WindowReader:
    """Reads cells of the window straight from the X server and sends keys through XTEST,
    so the key-to-screen times carry no process start-up of xwd or xdotool."""

    def __init__(self, display, window):
        self.x11, self.xtst = e2e.x_libraries()
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise e2e.E2EFailure(f"cannot open display {display}")
        self.window = window

    def cell_has_ink(self, row, column):
        """Whether the glyph rows of a cell (0-based, 8 x 16 cells) hold more than one
        colour: a character is drawn there. The cursor's line lies below those rows."""
        image = self.x11.XGetImage(self.display, self.window, column * 8, row * 16, 8, 13,
                                   ctypes.c_ulong(-1).value, 2)
        if not image:
            return False
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * 13)
        self.x11.XDestroyImage(image)
        pixels = {data[i:i + 3] for i in range(0, len(data), 4)}
        return len(pixels) > 1

    def press(self, name):
        keysym = self.x11.XStringToKeysym(e2e.key_name(name, e2e.X_SIDE).encode())
        code = self.x11.XKeysymToKeycode(self.display, keysym)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)


def time_until(predicate, timeout=5.0):
    start = time.monotonic()
    while not predicate():
        if time.monotonic() - start > timeout:
            raise e2e.E2EFailure(f"the screen did not change within {timeout} s")
    return time.monotonic() - start


def measure_keys(arguments):
    with XServer() as server, started(server, arguments) as game:
        screen = game.wait_for_text(CONTINUE, row=21, timeout=20)
        reader = WindowReader(server.display, game.window)
        column = screen.rows[20].index(CONTINUE)
        time.sleep(SETTLE_S)
        start = time.monotonic()
        reader.press("space")
        time_until(lambda: not reader.cell_has_ink(20, column))
        dismissed = time.monotonic() - start
        time.sleep(SETTLE_S)
        game.press("enter")
        screen = game.wait_for(at_prompt, "the prompt with the clock")
        row = next(i for i, r in enumerate(screen.rows) if r.rstrip().endswith(">"))
        column = screen.rows[row].rstrip().rindex(">") + 2
        time.sleep(SETTLE_S)
        echoes = []
        for i in range(arguments.keys):
            # Spread the keys over the countdown's passes so they land at different phases.
            time.sleep(0.25 + 0.013 * i)
            start = time.monotonic()
            reader.press("abcdefghijklmnop"[i % 16])
            time_until(lambda c=column + i: reader.cell_has_ink(row, c))
            echoes.append(time.monotonic() - start)
        print("\nkey to screen (key sent through XTEST, window cells read with XGetImage)")
        print(f"  introduction dismissed: {1000 * dismissed:.1f} ms")
        print(f"  letter echoed at the prompt: median {1000 * statistics.median(echoes):.1f} ms,"
              f" max {1000 * max(echoes):.1f} ms over {len(echoes)} keys "
              f"({', '.join(f'{1000 * e:.0f}' for e in echoes)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--decoder", required=True)
    parser.add_argument("--closer", required=True)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--states", default="introduction,prompt,pause")
    parser.add_argument("--keys", type=int, default=8)
    parser.add_argument("--no-keys", action="store_true", help="skip the key-to-screen times")
    parser.add_argument("--beside-dosbox", action="store_true",
                        help="sample Debian's dosbox at its prompt over the same seconds")
    arguments = parser.parse_args()
    states = [s for s in arguments.states.split(",") if s]
    for state in states:
        if state not in ("introduction", "prompt", "pause", "help"):
            parser.error(f"unknown state {state!r}")
    measure_states(arguments, states)
    if not arguments.no_keys:
        measure_keys(arguments)


if __name__ == "__main__":
    main()
