# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end cases of the episode, played on the real program in its window.

    python3 game_test.py --program P --decoder D --closer C <case>

Keys go in through xdotool one at a time, as a player types them; the screen is read back
from the window. The timed entry throws away keys typed before it starts, so a command is
typed only once its prompt and the running clock are on the screen.
"""

import os
import resource
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib
from pathlib import Path

import e2e
from driver import (CLOSING_LINE, CONTINUE, FASTER_CLOCK, WALK_TO_STAN, E2EFailure, blank, clock,
                    present_the_evidence,
                    continue_to, enter, expect, quit_at_turn_screen, run_out_of_time, settle,
                    through_opening, to_help_screen, type_at_turn_screen)
from e2e import Program
import plain_test


def colours_of(screen, row, column):
    return screen.attributes[row - 1][2 * (column - 1):2 * column]


def started(server, program, tools, launcher=(), arguments=()):
    if launcher:
        game = Program(server, tools, launcher[0], arguments=(*launcher[1:], program, *arguments))
    else:
        game = Program(server, tools, program, arguments=arguments)
    game.move_to_origin()
    return game


def playthrough(server, program, tools):
    with started(server, program, tools) as game:
        screen = through_opening(game)
        expect(screen.row(12) == "*" + "-" * 33 + "*   + E *" + "-" * 36 + "*",
               f"compass row {screen.row(12)!r}")
        expect(clock(screen).startswith("  30:") or clock(screen).startswith("  29:"),
               f"clock {clock(screen)!r}")
        for command, place in WALK_TO_STAN:
            enter(game, command, place)
        game.type("PRESENT EVIDENCE")
        game.wait_for_text("> PRESENT EVIDENCE")
        game.press("enter")
        page = game.wait_for(lambda s: s.row(18).startswith("The others look on"),
                             "the first page of the solved case")
        expect(page.row(1).startswith("Just as you are going over the notes"),
               f"row 1 reads {page.row(1)!r}")
        expect(page.row(6).startswith("-I did it.-"), f"row 6 reads {page.row(6)!r}")
        expect(colours_of(page, 1, 1) == "1E", "the solved case is yellow on blue")
        settle()
        expect(game.capture().row(18).startswith("The others look on"),
               "the first page waits for a key")
        page = continue_to(game, lambda s: s.row(11).startswith("The Casebook of Detective"),
                           "the second page")
        expect(page.row(1).startswith("how he didn't care"), f"row 1 reads {page.row(1)!r}")
        expect(page.row(9) == "Stay Tuned...for another thrilling case from...",
               f"row 9 reads {page.row(9)!r}")
        expect(page.row(11) == "The Casebook of Detective Quorlo Episode 15: The Silent Kettle",
               f"row 11 reads {page.row(11)!r}")
        end = continue_to(game, lambda s: s.row(25) == CLOSING_LINE, "the closing line")
        expect(end.row(11) == page.row(11), "the last page stays above the closing line")
        settle()
        expect(game.process.poll() is None, "the program waits for a last key")
        game.press("space")
        status = game.wait_exit()
        expect(status == 0, f"exit status {status}")


def transcript_matches_plain(server, program, tools):
    """A solve played in the window with --transcript writes what the same solve from a
    file of moves writes with --plain: the same stream, the clock's readings aside."""
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "window.txt")
    with started(server, program, tools, arguments=("--transcript", path)) as game:
        through_opening(game)
        present_the_evidence(game)
        continue_to(game, lambda s: s.row(11).startswith("The Casebook of Detective"),
                    "the second page")
        continue_to(game, lambda s: s.row(25) == CLOSING_LINE, "the closing line")
        settle()
        game.press("space")
        status = game.wait_exit()
        expect(status == 0, f"exit status {status}")
    plain_test.expect_same_as_plain(program, path, "window")
    shutil.rmtree(folder)


def transcript_answered_at_once(server, program, tools):
    """The ending's second page and the closing line answered in the window the moment they
    show: the transcript still holds both pages and ends with the closing line."""
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "window.txt")
    with started(server, program, tools, arguments=("--transcript", path)) as game:
        through_opening(game)
        present_the_evidence(game)
        continue_to(game, lambda s: s.row(11).startswith("The Casebook of Detective"),
                    "the second page")
        game.press("space")
        game.wait_for(lambda s: s.row(25) == CLOSING_LINE, "the closing line")
        game.press("space")
        status = game.wait_exit()
        expect(status == 0, f"exit status {status}")
    plain_test.expect_ending_answered_at_once(path)
    shutil.rmtree(folder)


def quit(server, program, tools):
    with started(server, program, tools) as game:
        quit_at_turn_screen(game)
        status = game.wait_exit()
        expect(status == 0, f"exit status {status}")


def time_out(server, program, tools):
    with started(server, program, tools, launcher=FASTER_CLOCK) as game:
        run_out_of_time(game)
        status = game.wait_exit(timeout=30)
        expect(status == 0, f"exit status {status}")


def close_while_typing(server, program, tools):
    with started(server, program, tools) as game:
        through_opening(game)
        game.type("GO NO")
        game.wait_for_text("> GO NO")
        game.press_close_button()
        status = game.wait_exit()
        expect(status == 0, f"exit status {status}")
        expect(game.error_output() == "", f"standard error {game.error_output()!r}")


def window_destroyed_at_prompt(server, program, tools):
    """Another client destroys the window (xdotool windowclose calls XDestroyWindow, as a
    window manager's kill does): the game ends as on a close, with status 0 and not a word
    on standard error."""
    with started(server, program, tools) as game:
        through_opening(game)
        game.type("GO")
        game.wait_for_text("> GO")
        server.run("xdotool", "windowclose", str(game.window))
        status = game.wait_exit()
        expect(status == 0, f"exit status {status}")
        expect(game.error_output() == "", f"standard error {game.error_output()!r}")


def division_signal_from_outside(server, program, tools):
    """SIGFPE sent by another process is no division by zero: the game ends by that signal,
    as by any other that ends a process, instead of waiting on its Critical Error box."""
    # The default end of SIGFPE dumps core where a machine allows it: not here.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    with started(server, program, tools) as game:
        through_opening(game)
        os.kill(game.process.pid, signal.SIGFPE)
        status = game.wait_exit()
        expect(status == -signal.SIGFPE, f"exit status {status}")


NAME = "grease-on-the-gravel"
WINDOW_ICON_SIZES = (16, 32, 48, 64, 128)


def png_pixels(path):
    """The pixels of one of our icon files (8-bit RGB, stored rows without filtering) as
    0xFFRRGGBB values, top row first."""
    data = Path(path).read_bytes()
    position, chunks = 8, {}
    while position < len(data):
        (length,) = struct.unpack(">I", data[position:position + 4])
        kind = data[position + 4:position + 8]
        chunks[kind] = chunks.get(kind, b"") + data[position + 8:position + 8 + length]
        position += 12 + length
    (width,) = struct.unpack(">I", chunks[b"IHDR"][:4])
    rows = zlib.decompress(chunks[b"IDAT"])
    stride = 1 + 3 * width
    pixels = []
    for start in range(0, len(rows), stride):
        row = rows[start + 1:start + stride]
        pixels += [0xFF000000 | r << 16 | g << 8 | b for r, g, b in zip(row[::3], row[1::3],
                                                                          row[2::3])]
    return pixels


def window_identity(server, program, tools):
    """The window names itself so that a desktop matches it to the menu entry, and carries
    the installed icon's pixels in every size it offers; the title stays as it was."""
    with started(server, program, tools) as game:
        # The window is found as soon as it is mapped; its names follow within moments.
        deadline = time.monotonic() + 10
        while True:
            shown = server.run("xprop", "-id", str(game.window), "-notype", "WM_CLASS",
                               "WM_NAME").stdout.decode()
            if "WM_CLASS = " in shown or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        expect(f'WM_CLASS = "{NAME}", "{NAME}"' in shown, f"xprop: {shown}")
        expect('WM_NAME = "Untitled"' in shown, f"xprop: {shown}")
        shown = server.run("xprop", "-id", str(game.window), "-notype", "32c",
                           "_NET_WM_ICON").stdout.decode()
        prefix = "_NET_WM_ICON = "
        expect(shown.startswith(prefix), f"xprop: {shown[:200]}")
        values = [int(v) for v in shown[len(prefix):].split(",")]
        icons = Path(program).parent / "packaging" / "icons"
        position = 0
        for size in WINDOW_ICON_SIZES:
            expect(values[position:position + 2] == [size, size],
                   f"icon at {position}: {values[position:position + 2]}, wanted {size} x {size}")
            pixels = values[position + 2:position + 2 + size * size]
            expected = png_pixels(icons / f"{size}x{size}" / f"{NAME}.png")
            expect(pixels == expected, f"the {size} x {size} window icon differs from the file")
            position += 2 + size * size
        expect(position == len(values), f"{len(values) - position} values after the icons")


def ended_alone(game, what):
    """The program's end on its own after what happened to its X server: status 1 and one
    line on standard error saying what failed (a sanitizer report fails the case anyway)."""
    status = game.wait_exit(timeout=30)
    lines = game.error_output().splitlines()
    expect(status == 1 and len(lines) == 1,
           f"after {what}: exit status {status}, standard error {lines!r}")


def x_server_killed_at_prompt(server, program, tools):
    with started(server, program, tools) as game:
        through_opening(game)
        game.type("GO")
        game.wait_for_text("> GO")
        server.kill()
        ended_alone(game, "the X server was killed at the prompt")


# Delays after the key that starts a new screen: the server dies while the program prints
# it and the frame thread draws it, at several points of that work.
KILL_DELAYS_S = (0.0, 0.01, 0.03, 0.08)


def x_server_killed_while_drawing(server, program, tools):
    with started(server, program, tools) as game:
        through_opening(game)
        game.type("E")
        game.wait_for_text("> E")
        game.press("enter")
        time.sleep(KILL_DELAYS_S[0])
        server.kill()
        ended_alone(game, "the X server was killed while the next screen was drawn")
    for delay in KILL_DELAYS_S[1:]:
        with e2e.XServer() as other, started(other, program, tools) as game:
            game.wait_for_text(CONTINUE, row=21, timeout=15)
            settle()
            game.press("space")
            time.sleep(delay)
            other.kill()
            ended_alone(game, f"the X server was killed {delay} s into the next screen")


def without_window(program, server_options, what):
    """Starts the program on an X server that cannot give it its window; the program must
    end by itself with status 1 and one line on standard error."""
    with e2e.XServer(**server_options) as other:
        process = subprocess.Popen([program], env=other.environment(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   start_new_session=True)
        try:
            _, error = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise E2EFailure(f"on {what} the program was still running after 60 s") from None
        text = error.decode(errors="replace")
        expect(not e2e.SANITIZER_REPORT.search(text), f"sanitizer report on {what}:\n{text}")
        lines = text.splitlines()
        expect(process.returncode == 1 and len(lines) == 1,
               f"on {what}: exit status {process.returncode}, standard error {lines!r}")


def x_server_without_glx(server, program, tools):
    without_window(program, {"options": ("-extension", "GLX")}, "an X server without GLX")


def x_server_of_depth_8(server, program, tools):
    without_window(program, {"width": 640, "height": 480, "depth": 8},
                   "an X server of depth 8")


# Keys that touch the help screen without ending it: they reach only the key hits.
MODIFIERS = ["left_shift", "left_ctrl", "left_alt", "right_shift", "right_ctrl", "right_alt"]


def keys_right_after_turn_screen(server, program, tools):
    with started(server, program, tools) as game:
        with e2e.WindowFrames(game) as window:
            counter = e2e.FrameCounter(game.process.pid, game.process.args[0])
            log = e2e.FrameLog(counter, window.grab, window.decode)
            game.wait_for_text(CONTINUE, row=21, timeout=15)
            settle()
            game.press("space")
            game.wait_for(blank, "the blank screen")
            settle()
            type_at_turn_screen(window, log, ["enter"], "l", "after the opening")
            to_help_screen(game)
            type_at_turn_screen(window, log, ["space"], "o", "after HELP")
            to_help_screen(game)
            for i in range(12):
                window.press(MODIFIERS[i % len(MODIFIERS)])
                time.sleep(0.03)
            settle()
            expect(game.capture().contains("PRESS ANY KEY..."), "the help screen waits on")
            type_at_turn_screen(window, log, ["space"], "k",
                                "after a dozen keys typed ahead on the help screen")
            counter.close()


CASES = {f.__name__: f for f in (playthrough, transcript_matches_plain,
                                  transcript_answered_at_once, quit, time_out,
                                  close_while_typing, window_destroyed_at_prompt,
                                  division_signal_from_outside, window_identity,
                                  x_server_killed_at_prompt,
                                  x_server_killed_while_drawing, x_server_without_glx,
                                  x_server_of_depth_8, keys_right_after_turn_screen)}

if __name__ == "__main__":
    e2e.main(CASES, __doc__)
