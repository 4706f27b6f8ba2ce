"""Drives a program on the live runtime inside a private Xvfb server.

A test starts an XServer, launches the program with Program, presses keys with xdotool,
reads the window back with xwd and the screen_decoder tool, and checks what the program
shows and its exit status. Every helper that waits takes a timeout and raises
E2EFailure with the last screen when it runs out.
"""

import argparse
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time


class E2EFailure(Exception):
    pass


class NotReadable(E2EFailure):
    """xwd could not read the window (not mapped yet, or gone)."""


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

    def __str__(self):
        return "\n".join(f"{i + 1:2}|{r.rstrip()}" for i, r in enumerate(self.rows))


# The first line of a report of AddressSanitizer, LeakSanitizer or
# UndefinedBehaviorSanitizer, and the summary line each of them ends with.
SANITIZER_REPORT = re.compile(
    r"^==\d+==\s*(ERROR|WARNING): \w+Sanitizer|runtime error:|^SUMMARY: \w+Sanitizer",
    re.MULTILINE)

# Every program a case starts, so that its standard error can be checked once it is done.
started_programs = []


class Program:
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

    def key(self, *names, delay_ms=30):
        """Presses and releases each key (xdotool names, e.g. "a", "Return", "ctrl+Pause")
        through the XTEST extension, so the server's keyboard state follows them."""
        self.focus()
        self.server.run("xdotool", "key", "--delay", str(delay_ms), *names)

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

    def wait_for(self, predicate, what, timeout=10.0, **capture_options):
        """Captures until predicate(screen) holds; returns that screen."""
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise E2EFailure(f"program ended with status {self.process.returncode} "
                                 f"while waiting for {what}")
            try:
                screen = self.capture(**capture_options)
            except NotReadable:
                # A window that is not mapped yet cannot be read; the program is alive.
                screen = None
            if screen is not None and predicate(screen):
                return screen
            if time.monotonic() >= deadline:
                raise E2EFailure(f"timed out waiting for {what}; screen:\n{screen}")
            time.sleep(0.05)

    def wait_for_text(self, text, timeout=10.0, row=None):
        if row is None:
            return self.wait_for(lambda s: s.contains(text), repr(text), timeout)
        return self.wait_for(lambda s: text in s.rows[row - 1], f"{text!r} on row {row}",
                             timeout)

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


def expect(condition, message):
    if not condition:
        raise E2EFailure(message)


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
