# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end cases of the X display the program opens: starting as a server's only
client, and the window toolkit's options on the command line.

    python3 display_test.py --program P --decoder D --closer C <case>

P is the game, or runtime_demo for runtime_display_option. The server's clients are
counted from /proc, so that watching it does not add a client of its own.
"""

import contextlib
import os
import re
import socket
import subprocess
import threading
import time

import e2e
from e2e import E2EFailure, Program, XServer, expect

OPENING_ROW = 3
OPENING = "A recent murder at a race track?"
LONE_STARTS = 50


def holding_connections(server, count, timeout=20.0):
    """A before_window step: waits, without connecting, until the program holds count
    connections to server or has ended."""
    def wait(program):
        deadline = time.monotonic() + timeout
        while server.client_count() < count:
            if program.process.poll() is not None:
                raise E2EFailure(f"program ended with status {program.process.returncode} "
                                 f"before it held {count} connections: {program.output()}")
            if time.monotonic() >= deadline:
                raise E2EFailure(f"the program holds no {count} connections after {timeout} s")
            time.sleep(0.005)
    return wait


def first_frame(game):
    game.move_to_origin()
    game.wait_for(lambda s: s.row(OPENING_ROW).startswith(OPENING), "the opening", timeout=15)


def lone_client_starts(server, program, tools):
    # A server with no client resets when the last one leaves; a program that opens and
    # closes a connection of its own before it keeps one may meet the server mid-reset.
    # The test connects only once the program keeps two connections for good (the window
    # toolkit's among them, or the one start-up keeps), and leaves the server at rest
    # before every start.
    failures = []
    for start in range(LONE_STARTS):
        server.wait_idle()
        try:
            with Program(server, tools, program,
                         before_window=holding_connections(server, 2)) as game:
                first_frame(game)
        except E2EFailure as failure:
            failures.append(f"start {start + 1}: {failure}")
    expect(not failures,
           f"{len(failures)} of {LONE_STARTS} starts failed:\n" + "\n".join(failures))


lone_client_starts.server_resets = True

class ResettingFront:
    """A socket at a display number of its own in front of a real server: the first
    connections it takes it closes at once, as a server resetting after its last client
    left does with the connections it takes meanwhile; every later one it passes through
    to the server. Xlib tries the abstract socket of the number first, where nothing
    listens, then this one."""

    def __init__(self, server, closed_first):
        self.target = "/tmp/.X11-unix/X" + server.display.lstrip(":").split(".")[0]
        number = 7000 + os.getpid() % 1000
        while os.path.exists(f"/tmp/.X11-unix/X{number}"):
            number += 1
        self.path = f"/tmp/.X11-unix/X{number}"
        self.display = f":{number}"
        self.closed_first = closed_first
        self.taken = 0
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(16)
        self.open_sockets = []
        threading.Thread(target=self.accept_all, daemon=True).start()

    def accept_all(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            self.taken += 1
            if self.taken <= self.closed_first:
                client.close()
                continue
            upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            upstream.connect(self.target)
            self.open_sockets += [client, upstream]
            for source, sink in ((client, upstream), (upstream, client)):
                threading.Thread(target=self.pass_on, args=(source, sink), daemon=True).start()

    @staticmethod
    def pass_on(source, sink):
        try:
            while data := source.recv(65536):
                sink.sendall(data)
        except OSError:
            pass
        for end in (source, sink):
            with contextlib.suppress(OSError):
                end.shutdown(socket.SHUT_RDWR)

    def close(self):
        self.listener.close()
        os.unlink(self.path)
        for end in self.open_sockets:
            with contextlib.suppress(OSError):
                end.close()


def start_through_a_resetting_server(server, program, tools):
    # A script starts a server, waits until it answers (a client that connects and
    # leaves) and starts the game at once: the server, left without a client, resets and
    # closes the connections it takes meanwhile. The game rides that out, and says why
    # when the server never takes it.
    front = ResettingFront(server, closed_first=3)
    try:
        environment = dict(server.environment(), DISPLAY=front.display)
        with Program(server, tools, program, environment=environment) as game:
            first_frame(game)
        expect(front.taken > 3, f"{front.taken} connections taken")
        front.closed_first = 1000
        refused = subprocess.run([program], env=environment, capture_output=True, timeout=60)
        message = refused.stderr.decode(errors="replace")
        expect(refused.returncode != 0 and "closed the connection" in message
               and message.count("\n") == 1, f"status {refused.returncode}: {message!r}")
    finally:
        front.close()


def window_ids(server, title="^Untitled$"):
    found = server.run("xdotool", "search", "--name", title, check=False)
    return found.stdout.split()


def wait_for_window(server, title, timeout=15.0):
    deadline = time.monotonic() + timeout
    while not (ids := window_ids(server, title)):
        if time.monotonic() >= deadline:
            raise E2EFailure(f"no window {title!r} on {server.display} within {timeout} s")
        time.sleep(0.05)
    return ids[0]


def expect_no_client(server, when):
    expect(server.client_count() == 0,
           f"{when}: the display named by DISPLAY has {server.client_count()} clients")


def game_display_option(first, program, tools):
    # DISPLAY names the first server, -display the second: every connection of the game
    # (the start-up's, the keyboard's, the toolkit's and the window hook's) goes to the
    # second, and the first sees none at all.
    with XServer() as second:
        with Program(second, tools, program, arguments=("-display", second.display),
                     environment=first.environment()) as game:
            expect_no_client(first, "once the window is up")
            first_frame(game)
            expect_no_client(first, "at the first frame")
            game.press("space")
            game.wait_for(lambda s: all(not r.strip() for r in s.rows), "the blank screen")
            expect_no_client(first, "after a key")
            expect(not window_ids(first), "a window opened on the first display")


def runtime_display_option(first, program, tools):
    # runtime_demo raises an error at once: its box, the window and the lock keys all
    # belong to the display that -display names.
    with XServer() as second:
        demo = Program(second, tools, program,
                       arguments=("-display", second.display, "error_first"),
                       environment=first.environment())
        with demo:
            box = wait_for_window(second, "^Unhandled Error")
            expect_no_client(first, "with the error box open")
            second.run("xdotool", "windowfocus", "--sync", box)
            second.run("xdotool", "key", "y")
            demo.move_to_origin()
            demo.wait_for_text("ECHO: type keys, Enter ends")
            # The toolkit reports no lock keys: these come from the lock-key reader.
            second.run("xdotool", "key", "Caps_Lock")
            demo.wait_for_text("HIT 100301")
            second.run("xdotool", "key", "Caps_Lock")
            demo.wait_for_text("HIT -100301")
            expect_no_client(first, "after the lock keys")
            expect(not window_ids(first, "."), "a window opened on the first display")


def geometry_places_window(server, program, tools):
    # The size the geometry asks for is overruled: the window is always 640 x 400.
    with Program(server, tools, program, arguments=("-geometry", "300x200+120+80")) as game:
        deadline = time.monotonic() + 10
        while game.geometry() != (120, 80, 640, 400) and time.monotonic() < deadline:
            time.sleep(0.05)
        expect(game.geometry() == (120, 80, 640, 400), f"the window at {game.geometry()}")
        game.wait_for(lambda s: s.row(OPENING_ROW).startswith(OPENING), "the opening")


def iconic_start(server, program, tools):
    # Without a window manager nothing iconifies the window; the hint asks one to.
    with Program(server, tools, program, arguments=("-iconic",)) as game:
        hints = server.run("xprop", "-id", str(game.window), "WM_HINTS").stdout.decode()
        expect(re.search(r"Initial state is Iconic State", hints) is not None,
               f"the window's hints: {hints}")
    with Program(server, tools, program) as game:
        hints = server.run("xprop", "-id", str(game.window), "WM_HINTS").stdout.decode()
        expect("Iconic" not in hints, f"without -iconic: {hints}")


CASES = {f.__name__: f for f in (lone_client_starts, start_through_a_resetting_server,
                                 game_display_option,
                                 runtime_display_option, geometry_places_window,
                                 iconic_start)}

if __name__ == "__main__":
    e2e.main(CASES, __doc__)
