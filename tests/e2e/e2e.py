# SPDX-License-Identifier: GPL-2.0-or-later
"""Drives a program on the live runtime inside a private Xvfb server.

A test starts an XServer, launches the program with Program, presses keys with xdotool,
reads the window back with xwd and the screen_decoder tool, and checks what the program
shows and its exit status. Every helper that waits takes a timeout and raises
E2EFailure with the last screen when it runs out.
"""

import argparse
import ctypes
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time


from driver import X_SIDE, Driver, E2EFailure, NotReadable, expect, key_name  # noqa: F401


class Tools:
    """Paths of the helper programs built with the tests."""

    def __init__(self, decoder, closer):
        self.decoder = decoder
        self.closer = closer


def tool_arguments(description):
    """The command line every e2e script takes: the program, the tools and a case name."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--program", required=True)
    parser.add_argument("--decoder", required=True)
    parser.add_argument("--closer", required=True)
    parser.add_argument("case")
    return parser.parse_args()


class XServer:
    """An Xvfb server on a display number of its own choosing. With resets, the server
    resets whenever its last client leaves, as a bare X server does, and refuses
    connections for a moment while it does."""

    def __init__(self, width=1280, height=1024, timeout=20.0, resets=False, depth=24,
                 options=()):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{width}x{height}x{depth}", "-nolisten", "tcp",
             *([] if resets else ["-noreset"]), *options],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(left, 0))
            if not ready:
                self.close()
                raise E2EFailure("Xvfb did not report its display")
            chunk = os.read(read_end, 16)
            if not chunk:
                self.close()
                raise E2EFailure("Xvfb ended before reporting its display")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.width = width
        self.height = height

    def environment(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        return env

    def client_count(self):
        """The connections the server holds now, read from /proc: asking the server itself
        would be a connection of its own."""
        inodes = set()
        fd_directory = f"/proc/{self.process.pid}/fd"
        for fd in os.listdir(fd_directory):
            try:
                link = os.readlink(f"{fd_directory}/{fd}")
            except OSError:
                continue  # closed since it was listed
            if link.startswith("socket:["):
                inodes.add(link[len("socket:["):-1])
        count = 0
        with open("/proc/net/unix") as table:
            next(table)
            for line in table:
                fields = line.split()
                # A connected stream socket; the listening ones are unconnected.
                if len(fields) >= 7 and fields[6] in inodes and fields[4] == "0001" \
                        and fields[5] == "03":
                    count += 1
        return count

    def cpu_ns(self):
        with open(f"/proc/{self.process.pid}/schedstat") as schedstat:
            return int(schedstat.read().split()[0])

    def wait_idle(self, quiet_s=0.3, timeout=20.0):
        """Waits until no client is connected and the server has used no processor time
        for quiet_s: a server that resets when its last client leaves has then finished
        resetting. Makes no connection."""
        deadline = time.monotonic() + timeout
        while self.client_count() > 0:
            if time.monotonic() >= deadline:
                raise E2EFailure(f"{self.client_count()} clients still connected")
            time.sleep(0.01)
        used, quiet_since = self.cpu_ns(), time.monotonic()
        while time.monotonic() - quiet_since < quiet_s:
            if time.monotonic() >= deadline:
                raise E2EFailure("the server does not come to rest")
            time.sleep(0.05)
            now = self.cpu_ns()
            if now != used:
                used, quiet_since = now, time.monotonic()

    def run(self, *command, check=True, input=None):
        return subprocess.run(list(command), env=self.environment(), check=check,
                              capture_output=True, input=input, timeout=30)

    def kill(self):
        """Ends the server at once, as a crash would: its clients lose their connection."""
        self.process.kill()
        self.process.wait()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Screen:
    """The 25 rows of text (and optionally the attribute rows) decoded from the window."""

    def __init__(self, rows, attributes):
        self.rows = rows
        self.attributes = attributes

    def row(self, number):
        """Row number 1 to 25, trailing blanks removed."""
        return self.rows[number - 1].rstrip()

    def text(self):
        return "\n".join(r.rstrip() for r in self.rows)

    def contains(self, text):
        return any(text in r for r in self.rows)

    def cga_colours(self, row, column):
        """(foreground, background) of a cell, 1-based, as the colour numbers 0 to 15 (the
        blink bit apart)."""
        attribute = int(self.attributes[row - 1][2 * (column - 1):2 * column], 16)
        return attribute & 0x0F, (attribute >> 4) & 0x07

    def __str__(self):
        return "\n".join(f"{i + 1:2}|{r.rstrip()}" for i, r in enumerate(self.rows))


# The first line of a report of AddressSanitizer, LeakSanitizer or
# UndefinedBehaviorSanitizer, and the summary line each of them ends with.
SANITIZER_REPORT = re.compile(
    r"^==\d+==\s*(ERROR|WARNING): \w+Sanitizer|runtime error:|^SUMMARY: \w+Sanitizer",
    re.MULTILINE)

# Every program a case starts, so that its standard error can be checked once it is done.
started_programs = []


class Program(Driver):
    """A program under test with its window. Its standard error goes to a file of its own
    (a pipe nobody reads could fill up and stall it) and is checked for sanitizer reports
    when the case ends."""

    def __init__(self, server, tools, path, arguments=(), title="Untitled", timeout=20.0,
                 environment=None, before_window=None):
        """environment replaces the server's; before_window(process) runs before the
        first connection is made to look for the window."""
        self.server = server
        self.tools = tools
        self.started = time.monotonic()
        self.stderr_file = tempfile.TemporaryFile()
        # A session of its own: a launcher such as faketime runs the program as its child,
        # and kill must not leave that child behind.
        self.process = subprocess.Popen([path, *arguments],
                                        env=environment or server.environment(),
                                        stdout=subprocess.PIPE, stderr=self.stderr_file,
                                        start_new_session=True)
        started_programs.append(self)
        try:
            if before_window is not None:
                before_window(self)
            self.window = self.find_window(title, timeout)
        except BaseException:
            self.kill()
            raise
        self.window_found = time.monotonic()
        self.last_screen = None

    def find_window(self, title, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise E2EFailure(f"program ended with status {self.process.returncode} "
                                 f"before its window appeared: {self.output()}")
            found = self.server.run("xdotool", "search", "--name", f"^{title}$", check=False)
            ids = found.stdout.split()
            if ids:
                return int(ids[0])
            time.sleep(0.02)
        raise E2EFailure(f"no window titled {title!r} within {timeout} s")

    def output(self):
        if self.process.poll() is None:
            return ""
        return self.process.stdout.read().decode(errors="replace") + self.error_output()

    def error_output(self):
        """All the program has written to standard error so far."""
        self.stderr_file.seek(0)
        return self.stderr_file.read().decode(errors="replace")

    def sanitizer_report(self):
        """The program's standard error when it holds a sanitizer report, else None."""
        text = self.error_output()
        return text if SANITIZER_REPORT.search(text) else None

    def geometry(self):
        """(x, y, width, height) of the window's client area on the screen."""
        info = self.server.run("xwininfo", "-id", str(self.window)).stdout.decode()
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def move_to_origin(self):
        """Without a window manager the toolkit leaves its window at (-1, -1), partly
        off the screen, where xwd cannot read it."""
        self.server.run("xdotool", "windowmove", "--sync", str(self.window), "0", "0",
                        check=False)

    def focus(self):
        self.server.run("xdotool", "windowfocus", "--sync", str(self.window))

    KEY_SIDE = X_SIDE

    def send_keys(self, *names):
        """Presses and releases each key (X names, e.g. "a", "Return", "ctrl+Pause")
        through the XTEST extension, so the server's keyboard state follows them."""
        self.focus()
        self.server.run("xdotool", "key", "--delay", "30", *names)

    def type(self, text, delay_ms=30):
        self.focus()
        self.server.run("xdotool", "type", "--delay", str(delay_ms), text)

    def press_close_button(self):
        self.server.run(self.tools.closer, str(self.window))

    def capture(self, origin=(0, 0), scale=1):
        """The screen as the window shows it now; origin and scale pick a frame drawn
        scaled inside a larger window."""
        taken = self.server.run("xwd", "-id", str(self.window), "-silent", check=False)
        if taken.returncode != 0:
            ended = self.process.poll()
            raise NotReadable("xwd could not read the window" +
                             ("" if ended is None else f"; the program ended with {ended}"))
        dump = taken.stdout
        command = [self.tools.decoder, "--attributes"]
        if origin != (0, 0) or scale != 1:
            command += ["--origin", f"{origin[0]},{origin[1]}", "--scale", str(scale)]
        decoded = subprocess.run(command, input=dump, capture_output=True, timeout=30)
        if decoded.returncode != 0:
            raise E2EFailure("screen_decoder: " + decoded.stderr.decode(errors="replace"))
        lines = decoded.stdout.decode("utf-8").split("\n")
        self.last_screen = Screen(lines[:25], lines[25:50])
        return self.last_screen

    def ended(self):
        if self.process.poll() is None:
            return None
        return f"program ended with status {self.process.returncode}"

    def wait_exit(self, timeout=10.0):
        """The exit status once the process has ended."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise E2EFailure(f"program still running after {timeout} s") from None

    def kill(self):
        """Ends the program and whatever it started, when still running."""
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


def sanitizer_reports():
    """Ends the programs the case left running and returns the sanitizer reports that any
    of them wrote on standard error (a fault found by a sanitizer build), or None."""
    reports = []
    for program in started_programs:
        program.kill()
        report = program.sanitizer_report()
        if report is not None:
            reports.append(f"{program.process.args[0]}:\n{report}")
    started_programs.clear()
    return "\n".join(reports) if reports else None


def run_case(cases, arguments):
    """Runs the named case function with (server, program path, tools); exit status 0 on
    success, 1 with the reason on failure. A sanitizer report on a program's standard error
    fails the case as well."""
    case = cases.get(arguments.case)
    if case is None:
        print(f"unknown case {arguments.case!r}; known: {', '.join(sorted(cases))}")
        return 2
    tools = Tools(os.path.abspath(arguments.decoder), os.path.abspath(arguments.closer))
    failed = None
    reports = None
    try:
        with XServer(resets=getattr(case, "server_resets", False)) as server:
            try:
                case(server, os.path.abspath(arguments.program), tools)
            finally:
                reports = sanitizer_reports()
    except E2EFailure as failure:
        failed = failure
    if reports is not None:
        print(f"FAILED {arguments.case}: sanitizer report on standard error:\n{reports}")
        if failed is not None:
            print(f"and: {failed}")
        return 1
    if failed is not None:
        print(f"FAILED {arguments.case}: {failed}")
        return 1
    print(f"passed {arguments.case}")
    return 0


def main(cases, description):
    sys.exit(run_case(cases, tool_arguments(description)))


class FrameCounter:
    """The runtime's count of frame passes (30 a second, each one a frame when the page
    changed), read straight from the running program's memory. It lets a case count how
    many frames lie between two things it sees, where wall time would stretch with the load
    of the machine. The program must be a build with its debugging information (every build
    here): the counter is a member of the runtime's shared flags, found by gdb."""

    SYMBOL = "shared_run_flags"
    MEMBER = "frame_counter"

    def __init__(self, pid, executable):
        self.pid = pid
        executable = os.path.realpath(executable)
        asked = f"print (long)&{self.SYMBOL}.{self.MEMBER} - (long)&{self.SYMBOL}"
        answer = subprocess.run(["gdb", "-batch", "-nx", "-ex", asked, executable],
                                capture_output=True, timeout=60).stdout.decode()
        offset = re.search(r"^\$1 = (\d+)$", answer, re.MULTILINE)
        listed = subprocess.run(["nm", "--defined-only", executable], capture_output=True,
                                check=True, timeout=60).stdout.decode()
        value = next((int(line.split()[0], 16) for line in listed.splitlines()
                      if line.split()[-1:] == [self.SYMBOL]), None)
        if value is None or offset is None:
            raise E2EFailure(f"{executable} has no {self.SYMBOL}.{self.MEMBER}: {answer}")
        value += int(offset.group(1))
        with open(executable, "rb") as elf:
            header = elf.read(18)
        position_independent = int.from_bytes(header[16:18], "little") == 3
        self.address = value + (self.load_base(executable) if position_independent else 0)
        self.memory = open(f"/proc/{pid}/mem", "rb", buffering=0)

    def load_base(self, executable):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with open(f"/proc/{self.pid}/maps") as maps:
                for line in maps:
                    fields = line.split()
                    if len(fields) >= 6 and fields[5] == executable and int(fields[2], 16) == 0:
                        return int(fields[0].split("-")[0], 16)
            time.sleep(0.01)
        raise E2EFailure(f"{executable} is not mapped in process {self.pid}")

    def read(self):
        self.memory.seek(self.address)
        return int.from_bytes(self.memory.read(4), "little", signed=True)

    def close(self):
        self.memory.close()


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def x_libraries():
    """Xlib and its XTEST extension through ctypes, with the calls the window readers make:
    pictures straight from the server and keys sent without starting a process."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    return x11, xtst


class WindowFrames:
    """Reads the window's picture straight from the X server (XGetImage) and decodes it in
    one screen_decoder process kept running, a few milliseconds a picture, so that a case
    sees nearly every frame; sends keys through XTEST without starting a process."""

    def __init__(self, program):
        self.program = program
        self.x11, self.xtst = x_libraries()
        self.display = self.x11.XOpenDisplay(program.server.display.encode())
        if not self.display:
            raise E2EFailure(f"cannot open display {program.server.display}")
        self.decoder = subprocess.Popen([program.tools.decoder, "--stream"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def grab(self):
        """The window's picture now, undecoded (None while it cannot be read)."""
        image = self.x11.XGetImage(self.display, self.program.window, 0, 0, 640, 400,
                                   ctypes.c_ulong(-1).value, 2)
        if not image:
            return None
        picture = image.contents
        data = ctypes.string_at(picture.data, picture.bytes_per_line * picture.height)
        header = f"{picture.width} {picture.height} {picture.bytes_per_line}\n".encode()
        self.x11.XDestroyImage(image)
        return header + data

    def decode(self, grabbed):
        """The screen of a grabbed picture."""
        if grabbed is None:
            return None
        self.decoder.stdin.write(grabbed)
        self.decoder.stdin.flush()
        rows = [self.decoder.stdout.readline().decode("utf-8").rstrip("\n")
                for _ in range(25)]
        return Screen(rows, [])

    def press(self, *names):
        """Presses and releases each named key (driver.KEYS, a single key each), in order."""
        for name in names:
            keysym = self.x11.XStringToKeysym(key_name(name, X_SIDE).encode())
            code = self.x11.XKeysymToKeycode(self.display, keysym)
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)

    def close(self):
        self.decoder.stdin.close()
        self.decoder.wait(timeout=10)
        self.x11.XCloseDisplay(self.display)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class FrameLog:
    """What a case saw, picture by picture, each with the frame counts read just before and
    just after the picture was taken. A frame appears at the pass that made it or a moment
    later, when the window has drawn it; a picture that does not show it yet was taken
    before that, so the count read right after such a picture is at most the pass that made
    the frame."""

    def __init__(self, counter, grab, decode):
        self.counter = counter
        self.grab = grab
        self.decode = decode
        self.sights = []  # (frames before, screen, frames after, monotonic time)

    def next(self):
        # The counts bracket the grab alone, not the slower decoding.
        before = self.counter.read()
        grabbed = self.grab()
        after = self.counter.read()
        screen = self.decode(grabbed)
        self.sights.append((before, screen, after, time.monotonic()))
        return screen

    def wait_for(self, predicate, what, timeout=10.0, between=None):
        """Captures until predicate(screen) holds; returns the index of that sight. between
        runs after every capture (a case types from there)."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.next()
            if screen is not None and predicate(screen):
                return len(self.sights) - 1
            if between is not None:
                between()
            if time.monotonic() >= deadline:
                raise E2EFailure(f"timed out waiting for {what}; screen:\n{screen}")

    def frames_between(self, first, second):
        """(least, most) frames from the one first seen at sight index first to the one
        first seen at sight index second. A frame was made after the count read right after
        the last picture without it, and by the count read right after the first picture
        with it; a case held up between two pictures (a loaded machine) widens the range."""
        after = [sight[2] for sight in self.sights]
        least = max(after[second - 1] - after[first], 0) if second > 0 else 0
        most = after[second] - after[max(first - 1, 0)]
        return least, most
