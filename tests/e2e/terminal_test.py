# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end cases of the game played in a text terminal (--terminal), under tmux.

    python3 terminal_test.py --program P --demo D <case>

Each case starts a private tmux server whose one pane runs a shell script: it prints a
marker line, records the terminal's modes (stty -a), runs the program without any X
display, then records the exit status and the modes again. Keys go in with send-keys,
the screen comes back with capture-pane (-e for the colours). The runtime's boxes and
blinking are shown with terminal_demo, a small program that raises errors on keys. Every case ends by checking
that the terminal was given back: the same modes as before, the shell's screen with the
marker line in place of the game's screen.
"""

import argparse
import os
import re
import shlex
import pty
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time

from driver import (CLOSING_LINE, CONTINUE, FASTER_CLOCK, TMUX_SIDE, WALK_TO_STAN, Driver,
                    present_the_evidence,
                    E2EFailure, blank, clock, continue_to, description, enter, expect,
                    quit_at_turn_screen, ready_at, run_out_of_time, settle, through_opening,
                    to_help_screen, type_at_turn_screen)
from e2e import FrameCounter, FrameLog
import plain_test

MARKER = "the shell's screen before the game"
ENLARGE = "Please enlarge the terminal to at least 80 x 25"

SGR = re.compile(r"\x1b\[([0-9;]*)m")
# What the terminal tells the program of its colours. Unless a case says otherwise, a
# terminal of the 16 ANSI colours, whatever the machine's own environment holds.
SIXTEEN_COLOURS = {"TERM": "screen", "COLORTERM": None, "NO_COLOR": None}


def environment_without_display(settings=None):
    """The caller's environment less DISPLAY, with the terminal's variables set as settings
    says (SIXTEEN_COLOURS unless given; None removes one): a case never depends on the
    terminal, or its absence, that the test itself was started from."""
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    for name, value in (SIXTEEN_COLOURS if settings is None else settings).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


# The first line of a sanitizer's report (ThreadSanitizer's included) and its summary line.
SANITIZER_REPORT = re.compile(
    r"^==\d+==\s*(ERROR|WARNING): \w+Sanitizer|^WARNING: ThreadSanitizer|runtime error:|"
    r"^SUMMARY: \w+Sanitizer", re.MULTILINE)


class Screen:
    """The rows of the pane, and for each cell its ANSI foreground and background."""

    def __init__(self, coloured):
        # One capture for text and colours, so that both show the same moment.
        self.rows = [SGR.sub("", line).rstrip() for line in coloured.split("\n")]
        # capture-pane -e sets a colour once and lets it run on over the following lines.
        self.colours = []
        state = (None, None)
        for line in coloured.split("\n"):
            cells, state = parse_colours(line, state)
            self.colours.append(cells)

    def row(self, number):
        return self.rows[number - 1].rstrip() if number <= len(self.rows) else ""

    def contains(self, text):
        return any(text in r for r in self.rows)

    def colour(self, row, column):
        """(foreground, background) of a cell, 1-based; None for the terminal's default."""
        cells = self.colours[row - 1] if row <= len(self.colours) else []
        return cells[column - 1] if column <= len(cells) else (None, None)

    def cga_colours(self, row, column):
        """(foreground, background) of a cell as the colour numbers 0 to 15 that the
        program set, from the 16 ANSI colours; None for the terminal's default."""
        foreground, background = self.colour(row, column)
        return cga_number(foreground, 30, 90), cga_number(background, 40, 100)

    def __str__(self):
        return "\n".join(f"{i + 1:2}|{r.rstrip()}" for i, r in enumerate(self.rows))


# The ANSI colour order (red before blue) against the program's (blue before red).
ANSI_TO_CGA = [0, 4, 2, 6, 1, 5, 3, 7]


def cga_number(code, dark_first, bright_first):
    if code is not None and dark_first <= code < dark_first + 8:
        return ANSI_TO_CGA[code - dark_first]
    if code is not None and bright_first <= code < bright_first + 8:
        return ANSI_TO_CGA[code - bright_first] + 8
    return None


def parse_colours(line, state):
    """The colours of each character of one line of capture-pane -e, starting from state
    (foreground, background), and the state at its end."""
    cells = []
    foreground, background = state
    position = 0
    for match in SGR.finditer(line):
        cells += [(foreground, background)] * len(line[position:match.start()])
        position = match.end()
        codes = [int(c) if c else 0 for c in match.group(1).split(";")]
        index = 0
        while index < len(codes):
            code = codes[index]
            if code == 0:
                foreground = background = None
            elif 30 <= code <= 37 or 90 <= code <= 97:
                foreground = code
            elif 40 <= code <= 47 or 100 <= code <= 107:
                background = code
            elif code == 39:
                foreground = None
            elif code == 49:
                background = None
            elif code in (38, 48):
                index += 2 if codes[index + 1:index + 2] == [5] else 4
            index += 1
    cells += [(foreground, background)] * len(line[position:])
    return cells, (foreground, background)


class Pane(Driver):
    """A tmux pane with a private server and scratch folder."""

    KEY_SIDE = TMUX_SIDE

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="terminal_test_")
        self.socket = os.path.join(self.folder, "tmux")
        self.last_screen = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *arguments],
                              check=True, capture_output=True, timeout=30).stdout.decode(
                                  "utf-8", errors="replace")

    def send_keys(self, *names):
        """send-keys names (tmux key names such as Enter, Space, C-c, F1)."""
        self.tmux("send-keys", "-t", "0", *names)

    def ended(self):
        return None

    def capture(self):
        coloured = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "0")
        self.last_screen = Screen(coloured)
        return self.last_screen

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True,
                       timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Terminal(Pane):
    """A tmux pane running the program through a shell script."""

    def __init__(self, program, arguments=("--terminal",), width=80, height=25, launcher=(),
                 display=None, colours=None):
        super().__init__()
        # env takes its -u options before any assignment.
        unset, assigned = [], []
        for name, value in (SIXTEEN_COLOURS if colours is None else colours).items():
            if value is None:
                unset += ["-u", name]
            else:
                assigned.append(f"{name}={value}")
        settings = unset + assigned
        command = " ".join(shlex.quote(part)
                           for part in ("env", *settings, *launcher, program, *arguments))
        script = os.path.join(self.folder, "run.sh")
        with open(script, "w") as out:
            out.write(
                f"ulimit -c 0\n"
                f"stty -a > {self.path('before')}\n"
                f"echo {shlex.quote(MARKER)}\n"
                # The shell in between records its own process id and becomes the
                # program, so that a case can send it signals.
                f"sh -c 'echo $$ > {self.path('pid')}; exec \"$@\"' sh "
                f"env {'-u DISPLAY' if display is None else 'DISPLAY=' + display} "
                f"{command} 2> {self.path('errors')}\n"
                f"echo $? > {self.path('status.tmp')}\n"
                f"stty -a > {self.path('after')}\n"
                f"mv {self.path('status.tmp')} {self.path('status')}\n"
                f"exec sleep 600\n")
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "sh", script)
        self.started = time.monotonic()

    def type(self, text, delay_s=0.03):
        for character in text:
            self.tmux("send-keys", "-t", "0", "-l", character)
            time.sleep(delay_s)

    def bytes_written(self):
        """The bytes the program has written so far (all of them go to the terminal)."""
        with open(f"/proc/{self.program_pid()}/io") as f:
            return int(next(l for l in f if l.startswith("wchar:")).split()[1])

    def scribble(self, text):
        """Writes text straight to the pane's terminal, past the program."""
        tty = self.tmux("display-message", "-p", "-t", "0", "#{pane_tty}").strip()
        with open(tty, "w") as out:
            out.write(text)

    def cursor(self):
        """(shown, column, row) of the pane's cursor, 0-based."""
        flag, x, y = self.tmux("display-message", "-p", "-t", "0",
                               "#{cursor_flag} #{cursor_x} #{cursor_y}").split()
        return flag == "1", int(x), int(y)

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "0", "-x", str(width), "-y", str(height))

    def status(self):
        try:
            with open(self.path("status")) as f:
                return int(f.read().strip())
        except FileNotFoundError:
            return None

    def ended(self):
        status = self.status()
        if status is None:
            return None
        return f"program ended with status {status}; {self.errors()}"

    def errors(self):
        try:
            with open(self.path("errors")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def program_pid(self):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                with open(self.path("pid")) as f:
                    return int(f.read().strip())
            except (FileNotFoundError, ValueError):
                time.sleep(0.02)
        raise E2EFailure("the program was not started")

    def wait_exit(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while self.status() is None:
            if time.monotonic() >= deadline:
                raise E2EFailure(f"program still running after {timeout} s; screen:\n"
                                 f"{self.capture()}")
            time.sleep(0.05)
        return self.status()

    def expect_given_back(self, status=0):
        """The program ended with status and left the terminal as it found it."""
        ended = self.wait_exit()
        expect(not SANITIZER_REPORT.search(self.errors()),
               f"sanitizer report on standard error:\n{self.errors()}")
        expect(ended == status, f"exit status {ended}, expected {status}; {self.errors()}")
        with open(self.path("before")) as f:
            before = f.read()
        with open(self.path("after")) as f:
            after = f.read()
        # The first line also holds the size, which a case may have changed.
        before = before.split(";", 3)[3]
        after = after.split(";", 3)[3]
        expect(before == after, f"terminal modes not restored:\n{before}\n---\n{after}")
        screen = self.capture()
        expect(screen.row(1) == MARKER, f"the shell's screen is not back:\n{screen}")
        expect(not any(r.strip() for r in screen.rows[1:]),
               f"the game's screen is left on the shell's:\n{screen}")
        expect_shell_screen(self)


def expect_shell_screen(terminal):
    """The pane shows the shell's main screen with the cursor visible."""
    alternate, cursor = terminal.tmux("display-message", "-p", "-t", "0",
                                      "#{alternate_on} #{cursor_flag}").split()
    expect(alternate == "0", "the terminal is left on the alternate screen")
    expect(cursor == "1", "the cursor is left hidden")


def seconds_left(screen):
    minutes, seconds = clock(screen).split(":")
    return int(minutes) * 60 + float(seconds)


def opening(program):
    with Terminal(program) as terminal:
        screen = through_opening(terminal)
        expect(screen.row(9).strip().startswith("The Casebook of Detective Quorlo") or
               screen.contains("The Casebook of Detective Quorlo"), "the title card")
        expect(screen.contains("Grease on the Gravel"), "the episode's name")
        expect(screen.row(12) == "*" + "-" * 33 + "*   + E *" + "-" * 36 + "*",
               f"compass row {screen.row(12)!r}")
        first = seconds_left(screen)
        expect(29 * 60 < first <= 30 * 60, f"clock {clock(screen)!r}")
        # The countdown runs: a second later it reads about a second less.
        time.sleep(1.2)
        later = seconds_left(terminal.capture())
        expect(0.5 < first - later < 3, f"the clock went from {first} to {later}")
        # The game never shows the text cursor, and neither does the terminal.
        cursor = terminal.tmux("display-message", "-p", "-t", "0", "#{cursor_flag}").strip()
        expect(cursor == "0", "the terminal's cursor is hidden as the page's is")
        terminal.press("ctrl+c")
        terminal.expect_given_back()


def help_screen(program):
    with Terminal(program) as terminal:
        through_opening(terminal)
        terminal.type("help")
        terminal.wait_for_text("> HELP")
        terminal.press("enter")
        screen = terminal.wait_for_text("HERE ARE SOME BASIC COMMANDS THAT CAN BE USED")
        expect(screen.contains("PRESENT EVIDENCE             - WHEN YOU THINK YOU'VE SOLVED"),
               "the help lists PRESENT EVIDENCE")
        terminal.wait_for_text("PRESS ANY KEY...")
        settle()
        terminal.press("space")
        terminal.wait_for(ready_at(1), "the turn screen again")
        terminal.press("ctrl+c")
        terminal.expect_given_back()


def moves_and_solve(program):
    with Terminal(program) as terminal:
        through_opening(terminal)
        for command, place in WALK_TO_STAN:
            enter(terminal, command, place)
        terminal.type("PRESENT EVIDENCE")
        terminal.wait_for_text("> PRESENT EVIDENCE")
        terminal.press("enter")
        page = terminal.wait_for(lambda s: s.row(18).startswith("The others look on"),
                                 "the first page of the solved case")
        expect(page.row(1).startswith("Just as you are going over the notes"),
               f"row 1 reads {page.row(1)!r}")
        expect(page.colour(1, 1) == (93, 44), f"yellow on blue: {page.colour(1, 1)}")
        expect(page.colour(25, 80) == (93, 44), "the whole page is blue")
        page = continue_to(terminal,
                           lambda s: s.row(11).startswith("The Casebook of Detective"),
                           "the second page")
        expect(page.row(9) == "Stay Tuned...for another thrilling case from...",
               f"row 9 reads {page.row(9)!r}")
        expect(page.colour(9, 1) == (93, 44), f"yellow on blue: {page.colour(9, 1)}")
        continue_to(terminal, lambda s: s.row(25) == CLOSING_LINE, "the closing line")
        settle()
        expect(terminal.status() is None, "the program waits for a last key")
        terminal.press("space")
        terminal.expect_given_back()


def quit_game(program):
    with Terminal(program) as terminal:
        quit_at_turn_screen(terminal)
        terminal.expect_given_back()


def time_out(program):
    with Terminal(program, launcher=FASTER_CLOCK) as terminal:
        run_out_of_time(terminal)
        terminal.expect_given_back()


def ctrl_c(program):
    with Terminal(program) as terminal:
        through_opening(terminal)
        terminal.type("GO NO")
        terminal.wait_for_text("> GO NO")
        terminal.press("ctrl+c")
        terminal.expect_given_back()


def ctrl_s_holds(program):
    with Terminal(program) as terminal:
        screen = through_opening(terminal)
        terminal.press("ctrl+s")
        time.sleep(0.3)
        held = clock(terminal.capture())
        time.sleep(1.2)
        expect(clock(terminal.capture()) == held, "the clock stands while the program is held")
        # The key that resumes is swallowed: it is not typed at the prompt.
        terminal.press("x")
        terminal.wait_for(lambda s: clock(s) != held, "the clock running again")
        settle()
        expect(not terminal.capture().contains("> X"), "the resuming key was typed")
        expect(seconds_left(screen) > 0, "clock")
        terminal.press("ctrl+c")
        terminal.expect_given_back()


def terminate(program):
    with Terminal(program) as terminal:
        through_opening(terminal)
        os.kill(terminal.program_pid(), signal.SIGTERM)
        terminal.expect_given_back()


def hangup(program):
    with Terminal(program) as terminal:
        through_opening(terminal)
        os.kill(terminal.program_pid(), signal.SIGHUP)
        terminal.expect_given_back()


def crash_signal(program):
    """A crash signal sent from outside, once the game runs (its division-fault handler
    installed): the terminal given back, the death by that signal, no hang. SIGFPE sent by
    a process is no division by zero, whose box would wait for a key."""
    for number in (signal.SIGSEGV, signal.SIGFPE):
        with Terminal(program) as terminal:
            through_opening(terminal)
            os.kill(terminal.program_pid(), number)
            try:
                # The shell reports a death by signal as 128 plus its number.
                terminal.expect_given_back(status=128 + number)
            except E2EFailure as failure:
                raise E2EFailure(f"signal {number}: {failure}")


# Signals whose default action ends the process: the terminal is given back first and the
# shell still sees the death by that signal.
ENDING_SIGNALS = [signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM,
                  signal.SIGXCPU, signal.SIGRTMIN + 3]


def ending_signals(program):
    for number in ENDING_SIGNALS:
        with Terminal(program) as terminal:
            terminal.wait_for_text(CONTINUE, row=21, timeout=15)
            os.kill(terminal.program_pid(), number)
            try:
                terminal.expect_given_back(status=128 + number)
            except E2EFailure as failure:
                raise E2EFailure(f"signal {number}: {failure}")


def broken_pipe_ignored(program):
    """SIGPIPE does not end the game: only a write that fails says the terminal is gone."""
    with Terminal(program) as terminal:
        terminal.wait_for_text(CONTINUE, row=21, timeout=15)
        os.kill(terminal.program_pid(), signal.SIGPIPE)
        settle()
        terminal.press("space")
        terminal.wait_for(blank, "the nearly blank screen")
        terminal.press("ctrl+c")
        terminal.expect_given_back()


def lost_output_ends_cleanly(program):
    """A terminal that can no longer be written to ends the game as a hang-up does: here the
    output goes to a second terminal whose other end is then closed, while the keys still
    come in on the first."""
    env = environment_without_display()
    keys_side, keys_end = pty.openpty()
    screen_side, screen_end = pty.openpty()
    modes = termios.tcgetattr(keys_end)
    game = subprocess.Popen([program, "--terminal"], stdin=keys_end, stdout=screen_end,
                            stderr=subprocess.PIPE, env=env)
    try:
        os.close(screen_end)
        shown = b""
        deadline = time.monotonic() + 15
        while CONTINUE.encode() not in shown:
            expect(time.monotonic() < deadline and game.poll() is None,
                   f"the opening page was not written: {shown[-200:]!r}")
            ready, _, _ = select.select([screen_side], [], [], 0.1)
            if ready:
                shown += os.read(screen_side, 65536)
        os.close(screen_side)
        screen_side = None
        # The next page is written to a terminal that is gone.
        settle()
        os.write(keys_side, b" ")
        try:
            status = game.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise E2EFailure("the game goes on writing to a terminal that is gone")
        expect(status == 0, f"exit status {status}; {game.stderr.read()!r}")
        expect(termios.tcgetattr(keys_end) == modes, "the keys' terminal modes not restored")
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()
        for fd in (keys_side, keys_end, screen_side):
            if fd is not None:
                os.close(fd)


class Shell(Pane):
    """An interactive bash with job control in a tmux pane; the game is started from its
    prompt, so that the shell stops, continues and foregrounds it as it does for a player."""

    PROMPT = "$ "

    def __init__(self):
        super().__init__()
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "env", "-u", "DISPLAY",
                  f"PS1={self.PROMPT}", "HISTFILE=/dev/null", "bash", "--norc", "--noprofile",
                  "-i")
        self.shell_pid = int(self.tmux("display-message", "-p", "-t", "0",
                                       "#{pane_pid}").strip())
        self.wait_for(lambda s: s.contains(self.PROMPT.strip()), "the prompt")

    def command(self, line):
        """Types a command line at the prompt and runs it."""
        self.tmux("send-keys", "-t", "0", "-l", line)
        self.tmux("send-keys", "-t", "0", "Enter")

    def wait_file(self, name, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.path(name)) or not open(self.path(name)).read():
            if time.monotonic() >= deadline:
                raise E2EFailure(f"the shell wrote no {name}; screen:\n{self.capture()}")
            time.sleep(0.05)
        time.sleep(0.1)
        with open(self.path(name)) as f:
            return f.read()

    def job_pid(self):
        """The process the shell runs in the foreground or as its job."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) == self.shell_pid:
                    return int(entry)
            time.sleep(0.05)
        raise E2EFailure("the shell started no program")


def process_state(pid):
    """The state letter of /proc/pid/stat: T when stopped."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def wait_state(pid, wanted, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while (process_state(pid) == "T") != wanted:
        if time.monotonic() >= deadline:
            raise E2EFailure(f"the game is not {what}: state {process_state(pid)}")
        time.sleep(0.05)


def alternate_screen(shell):
    return shell.tmux("display-message", "-p", "-t", "0", "#{alternate_on}").strip() == "1"


def stopped_by_the_shell(shell, pid):
    """A stop from outside gives the terminal back before the game stops."""
    os.kill(pid, signal.SIGTSTP)
    wait_state(pid, True, "stopped")
    screen = shell.wait_for(lambda s: s.contains("Stopped"), "the shell's report of the stop")
    expect_shell_screen(shell)
    expect(not screen.contains(CONTINUE), f"the game's page is left on the shell's:\n{screen}")


def stop_and_continue(program):
    with Shell() as shell:
        shell.command(f"stty -a > {shell.path('before')}")
        shell.wait_file("before")
        shell.command(f"{shlex.quote(program)} --terminal 2> {shell.path('errors')}")
        shell.wait_for(lambda s: CONTINUE in s.row(21), "the opening page", timeout=15)
        pid = shell.job_pid()
        stopped_by_the_shell(shell, pid)

        # In the foreground again the game takes the terminal over: its whole page, and a key
        # reaches it without Enter.
        shell.command("fg")
        shell.wait_for(lambda s: CONTINUE in s.row(21) and
                       s.row(3).startswith("A recent murder at a race track?"),
                       "the opening page drawn again")
        expect(alternate_screen(shell), "the game is not on the alternate screen")
        settle()
        shell.press("space")
        shell.wait_for(blank, "the nearly blank screen")
        settle()
        shell.press("enter")
        shell.wait_for(ready_at(1), "the turn screen at the entrance")

        # Continued in the background, where the clock still runs, it leaves the terminal
        # alone: no mode change or write that would stop it again (SIGTTOU).
        stopped_by_the_shell(shell, pid)
        shell.command("bg")
        wait_state(pid, False, "running in the background")
        settle()
        shown = shell.capture().rows
        time.sleep(1.5)
        expect(process_state(pid) != "T", "the game stopped in the background")
        screen = shell.capture()
        expect(screen.rows == shown, f"the game wrote from the background:\n{screen}")
        expect_shell_screen(shell)

        shell.command("fg")
        shell.wait_for(ready_at(1), "the turn screen drawn again")
        shell.tmux("send-keys", "-t", "0", "-l", "l")
        shell.wait_for(lambda s: s.contains("> L"), "a key typed without Enter")
        shell.press("ctrl+c")
        shell.wait_for(lambda s: not alternate_screen(shell) and s.contains(shell.PROMPT.strip()),
                       "the prompt after the game")
        shell.command(f"echo $? > {shell.path('status')}; stty -a > {shell.path('after')}")
        status = int(shell.wait_file("status").strip())
        expect(status == 0, f"exit status {status}; {open(shell.path('errors')).read()}")
        before = shell.wait_file("before").split(";", 3)[3]
        after = shell.wait_file("after").split(";", 3)[3]
        expect(before == after, f"terminal modes not restored:\n{before}\n---\n{after}")
        expect_shell_screen(shell)


def redraw_on_ctrl_l(program):
    with Terminal(program) as terminal:
        terminal.wait_for_text(CONTINUE, row=21, timeout=15)
        settle()
        written = terminal.bytes_written()
        time.sleep(1)
        expect(terminal.bytes_written() == written, "a waiting screen writes nothing")
        terminal.scribble("\x1b[1;1HSCRIBBLED OVER THE PAGE")
        terminal.wait_for_text("SCRIBBLED")
        terminal.press("ctrl+l")
        screen = terminal.wait_for(lambda s: not s.contains("SCRIBBLED"), "the page drawn again")
        expect(screen.row(3).startswith("A recent murder at a race track?"),
               f"row 3 reads {screen.row(3)!r}")
        expect(screen.row(21).startswith(CONTINUE), f"row 21 reads {screen.row(21)!r}")
        terminal.press("ctrl+c")
        terminal.expect_given_back()


def blink_and_cursor(program, demo):
    with Terminal(demo, arguments=("errors",)) as terminal:
        terminal.wait_for_text("A KEY RAISES ERROR 5")
        seen = set()
        deadline = time.monotonic() + 3
        while len(seen) < 2 and time.monotonic() < deadline:
            screen = terminal.capture()
            seen.add((screen.row(2), screen.colour(2, 1)))
            time.sleep(0.03)
        expect(seen == {("BLINK", (93, 44)), ("", (34, 44))},
               f"the blinking cells alternate between text and background: {seen}")
        expect(terminal.cursor() == (True, 2, 4), f"cursor {terminal.cursor()}")
        terminal.press("ctrl+c")
        terminal.expect_given_back()


def error_boxes(program, demo):
    with Terminal(demo, arguments=("errors",)) as terminal:
        terminal.wait_for_text("A KEY RAISES ERROR 5")
        terminal.press("space")
        screen = terminal.wait_for_text(" Unhandled Error #5 ")
        expect(screen.contains("Illegal function call") and screen.contains("Continue?"),
               f"the box's text:\n{screen}")
        expect(screen.contains("Line: "), f"the box names the line:\n{screen}")
        expect(screen.contains("[ Yes ]   [ No ]"), f"the box's buttons:\n{screen}")
        expect(not terminal.cursor()[0], "the cursor is hidden under a box")
        # Escape does not answer a Yes/No box.
        terminal.press("escape")
        settle()
        expect(terminal.capture().contains(" Unhandled Error #5 "), "Escape closed the box")
        terminal.press("y")
        screen = terminal.wait_for_text("AFTER YES")
        expect(not screen.contains("Unhandled Error"), f"the box is gone:\n{screen}")
        expect(screen.row(2) in ("BLINK", ""), "the page under the box is back")
        terminal.press("space")
        terminal.wait_for_text(" Unhandled Error #13 ")
        terminal.press("n")
        terminal.expect_given_back()


# tmux key names, and the keystroke (byte values of read_key) the window gives for each key.
KEYSTROKES = [
    ("a", "97"), ("F1", "0 59"), ("up", "0 72"), ("escape", "27"), ("alt+x", "0 45"),
    ("backspace", "8"), ("F12", "0 134"), ("home", "0 71"), ("delete", "0 83"),
    ("page_up", "0 73"), ("tab", "9"), ("shift+tab", "0 15"), ("ctrl+a", "1"),
    ("ctrl+left", "0 115"), ("F5", "0 63"),
]


def keys_reach_program(program, demo):
    with Terminal(demo, arguments=("keys",)) as terminal:
        terminal.wait_for_text("KEYS: type keys, Enter ends")
        echoed = []
        for name, keystroke in KEYSTROKES:
            terminal.press(name)
            echoed.append(f"KEY {keystroke}")
            expected = list(echoed)
            terminal.wait_for(lambda s: [r for r in s.rows if r.startswith("KEY ")] == expected,
                              f"{name} read as {keystroke}")
        terminal.press("enter")
        terminal.wait_for(lambda s: s.row(25) == CLOSING_LINE, "the closing line")
        settle()
        terminal.press("space")
        terminal.expect_given_back()


def critical_error_box(program, demo):
    with Terminal(demo, arguments=("critical",)) as terminal:
        terminal.wait_for_text("A KEY RAISES ERROR 11")
        terminal.press("space")
        screen = terminal.wait_for_text(" Critical Error ")
        expect(screen.contains("Division by zero") and screen.contains("[ OK ]"),
               f"the box:\n{screen}")
        terminal.press("enter")
        terminal.expect_given_back()


def small_then_enlarged(program):
    with Terminal(program, width=60, height=20) as terminal:
        screen = terminal.wait_for_text(ENLARGE, timeout=15)
        row = next(i for i, r in enumerate(screen.rows, 1) if ENLARGE in r)
        column = screen.rows[row - 1].index(ENLARGE)
        expect(row == 11 and column == (60 - len(ENLARGE)) // 2,
               f"the request stands at row {row}, column {column + 1}")
        time.sleep(2)
        # The game keeps running behind the request: its opening waits for a key, and
        # the clock that the turn screen shows later began when the program started.
        terminal.resize(80, 25)
        screen = terminal.wait_for_text(CONTINUE, row=21)
        expect(not screen.contains(ENLARGE), "the request is gone")
        expect(screen.row(3).startswith("A recent murder at a race track?"),
               f"row 3 reads {screen.row(3)!r}")
        # The game goes on behind the request: the countdown does not stop.
        settle()
        terminal.press("space")
        terminal.wait_for(blank, "the blank screen")
        settle()
        terminal.press("enter")
        before = seconds_left(terminal.wait_for(ready_at(1), "the turn screen"))
        terminal.resize(70, 25)
        terminal.wait_for_text(ENLARGE)
        time.sleep(2)
        terminal.resize(100, 30)
        screen = terminal.wait_for(ready_at(1), "the turn screen again")
        expect(before - seconds_left(screen) >= 2, f"the clock went from {before} to "
               f"{seconds_left(screen)} while the terminal was too small")
        expect(not any(r[80:].strip() for r in screen.rows), "nothing right of the page")
        expect(not any(r.strip() for r in screen.rows[25:]), "nothing below the page")
        terminal.press("ctrl+c")
        terminal.expect_given_back()


def not_a_terminal(program):
    env = environment_without_display()
    result = subprocess.run([program, "--terminal"], stdin=subprocess.DEVNULL,
                            capture_output=True, env=env, timeout=30)
    expect(result.returncode == 1, f"exit status {result.returncode}")
    expect(b"terminal" in result.stderr, f"message {result.stderr!r}")
    expect(result.stdout == b"", f"nothing written to standard output: {result.stdout!r}")
    # A terminal on standard input alone is not enough either.
    controller, terminal_end = pty.openpty()
    try:
        result = subprocess.run([program, "--terminal"], stdin=terminal_end,
                                capture_output=True, env=env, timeout=30)
    finally:
        os.close(controller)
        os.close(terminal_end)
    expect(result.returncode == 1, f"exit status {result.returncode} with output to a pipe")
    expect(b"terminal" in result.stderr, f"message {result.stderr!r}")
    expect(result.stdout == b"", f"nothing written to standard output: {result.stdout!r}")


def no_x_connection(program):
    """With DISPLAY naming a server, the terminal mode still connects to none."""
    number = 6000 + os.getpid() % 3000
    path = f"/tmp/.X11-unix/X{number}"
    if os.path.exists(path):
        raise E2EFailure(f"{path} is taken")
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(8)
    server.setblocking(False)
    try:
        with Terminal(program, display=f":{number}") as terminal:
            through_opening(terminal)
            try:
                server.accept()
                raise E2EFailure("the program connected to the X server")
            except BlockingIOError:
                pass
            terminal.press("ctrl+c")
            terminal.expect_given_back()
    finally:
        server.close()
        os.unlink(path)


def no_display_suggests_terminal(program):
    env = environment_without_display()
    result = subprocess.run([program], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                            timeout=30)
    expect(result.returncode == 1, f"exit status {result.returncode}")
    expect(b"DISPLAY" in result.stderr and b"--terminal" in result.stderr,
           f"message {result.stderr!r}")


def colour_modes(program):
    """The colours go out in the richest form the terminal says it has; the introduction's
    dark grey on black shows which. tmux keeps 256-colour and 24-bit colours as sent."""
    introduction = "A recent murder at a race track?"
    # (name, what the terminal says, SGR parameters that must come back, pattern that
    # none of them may match)
    cases = [
        ("16 colours", SIXTEEN_COLOURS, {"90", "40"}, r"38;|48;"),
        ("256 colours from terminfo", {"TERM": "tmux-256color", "COLORTERM": None,
                                       "NO_COLOR": None},
         {"38;5;240", "48;5;16"}, r"[349]\d|38;2;"),
        ("24-bit", {"TERM": "tmux-256color", "COLORTERM": "truecolor", "NO_COLOR": None},
         {"38;2;85;85;85", "48;2;0;0;0"}, r"[349]\d|38;5;"),
        ("NO_COLOR", {"TERM": "tmux-256color", "COLORTERM": "truecolor", "NO_COLOR": "1"},
         set(), r".*[1-9].*"),
    ]
    for name, colours, wanted, forbidden in cases:
        with Terminal(program, colours=colours) as terminal:
            terminal.wait_for_text(introduction)
            raw = terminal.tmux("capture-pane", "-p", "-e", "-N", "-t", "0")
            found = set(SGR.findall(raw))
            expect(wanted <= found, f"{name}: colours {sorted(found)}, wanted {sorted(wanted)}")
            unwanted = [c for c in found if re.fullmatch(forbidden, c)]
            expect(not unwanted, f"{name}: colours {sorted(unwanted)} sent")
            terminal.press("ctrl+c")
            terminal.expect_given_back()


def refuses_terminal_without_cursor_addressing(program):
    """TERM unset, dumb, or an entry without cursor addressing: one line on standard error,
    status 1, and the terminal as it was, not a byte written to it."""
    folder = tempfile.mkdtemp(prefix="terminfo_")
    try:
        source = os.path.join(folder, "source")
        with open(source, "w") as out:
            out.write("gravel-printer|a terminal that cannot move its cursor,\n"
                      "\tcols#80, lines#25, bel=^G, cr=\\r, lf=\\n,\n")
        subprocess.run(["tic", "-o", folder, source], check=True, capture_output=True,
                       timeout=30)
        needed = "grease-on-the-gravel: --terminal needs a terminal that can move its cursor"
        cases = [
            ({"TERM": None}, needed + ", and TERM is not set.\n"),
            ({"TERM": "dumb"}, needed + ": TERM=dumb names one that cannot.\n"),
            ({"TERM": "gravel-printer", "TERMINFO": folder},
             needed + ": the terminfo entry of TERM=gravel-printer has no cursor addressing.\n"),
        ]
        for colours, message in cases:
            with Terminal(program, colours=colours) as terminal:
                terminal.expect_given_back(status=1)
                expect(terminal.errors() == message,
                       f"{colours}: standard error {terminal.errors()!r}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def keys_right_after_turn_screen(program):
    with Terminal(program) as terminal:
        counter = FrameCounter(terminal.program_pid(), program)
        log = FrameLog(counter,
                       lambda: terminal.tmux("capture-pane", "-p", "-e", "-N", "-t", "0"),
                       Screen)
        terminal.wait_for_text(CONTINUE, row=21, timeout=15)
        settle()
        terminal.press("space")
        terminal.wait_for(blank, "the blank screen")
        settle()
        type_at_turn_screen(terminal, log, ["enter"], "l", "after the opening")
        to_help_screen(terminal)
        type_at_turn_screen(terminal, log, ["space"], "o", "after HELP")
        # A dozen keys at once: the first ends the help screen, the others were typed while
        # it was shown and are thrown away; the key typed after the turn screen is kept.
        to_help_screen(terminal)
        type_at_turn_screen(terminal, log, list("qwertyuiopas"), "k",
                            "after a dozen keys typed ahead on the help screen")
        counter.close()
        terminal.press("ctrl+c")
        terminal.expect_given_back()


def transcript_matches_plain(program):
    """A solve played in the terminal with --transcript writes what the same solve from a
    file of moves writes with --plain: the same stream, the clock's readings aside."""
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "terminal.txt")
    with Terminal(program, arguments=("--terminal", "--transcript", path)) as terminal:
        through_opening(terminal)
        present_the_evidence(terminal)
        continue_to(terminal, lambda s: s.row(11).startswith("The Casebook of Detective"),
                    "the second page")
        continue_to(terminal, lambda s: s.row(25) == CLOSING_LINE, "the closing line")
        settle()
        terminal.press("space")
        terminal.expect_given_back()
    plain_test.expect_same_as_plain(program, path, "terminal")
    shutil.rmtree(folder)


def transcript_answered_at_once(program):
    """A player who answers each ending page and the closing line the moment they appear,
    before the stream counts them settled: the transcript still holds both pages and ends
    with the closing line, said and written as the process ends."""
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "terminal.txt")
    with Terminal(program, arguments=("--terminal", "--transcript", path)) as terminal:
        through_opening(terminal)
        present_the_evidence(terminal)
        settle()
        terminal.press("space")
        terminal.wait_for(lambda s: s.row(11).startswith("The Casebook of Detective"),
                          "the second page")
        terminal.press("space")
        terminal.wait_for(lambda s: s.row(25) == CLOSING_LINE, "the closing line")
        terminal.press("space")
        terminal.expect_given_back()
    plain_test.expect_ending_answered_at_once(path)
    shutil.rmtree(folder)


GAME_CASES = {f.__name__: f for f in (opening, help_screen, moves_and_solve, quit_game, time_out,
                                      ctrl_c, ctrl_s_holds, terminate, hangup, crash_signal,
                                      ending_signals, broken_pipe_ignored, stop_and_continue,
                                      lost_output_ends_cleanly, transcript_matches_plain,
                                      transcript_answered_at_once,
                                      redraw_on_ctrl_l, small_then_enlarged, not_a_terminal,
                                      no_display_suggests_terminal, no_x_connection,
                                      colour_modes, refuses_terminal_without_cursor_addressing,
                                      keys_right_after_turn_screen)}
DEMO_CASES = {f.__name__: f for f in (blink_and_cursor, error_boxes, critical_error_box,
                                      keys_reach_program)}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("case")
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.program)
    demo = os.path.abspath(arguments.demo)
    try:
        if arguments.case in GAME_CASES:
            GAME_CASES[arguments.case](program)
        elif arguments.case in DEMO_CASES:
            DEMO_CASES[arguments.case](program, demo)
        else:
            known = sorted([*GAME_CASES, *DEMO_CASES])
            print(f"unknown case {arguments.case!r}; known: {', '.join(known)}")
            return 2
    except E2EFailure as failure:
        print(f"FAILED {arguments.case}: {failure}")
        return 1
    print(f"passed {arguments.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
