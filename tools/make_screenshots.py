#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Plays the game in a private Xvfb server and saves three screenshots for the README, none
of which gives the case away: docs/introduction.png (the opening page), docs/turn_screen.png
(a turn with a command half typed) and docs/help_screen.png (the answer to HELP).

    python3 tools/make_screenshots.py [--program P] [--decoder D] [--closer C] [--output DIR]

It builds nothing: the game and the end-to-end tools (screen_decoder, close_window) come
from build/ unless given. Each picture is taken from a window dump that the decoder has
read back as the expected screen, so a capture caught mid-redraw is taken again.
"""

import argparse
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import driver  # noqa: E402
import e2e  # noqa: E402
import game_test  # noqa: E402
from xwd_to_png import xwd_to_png  # noqa: E402

WINDOW_SIZE = (640, 400)
# Walked before the turn screen is taken, then half typed so the prompt shows text.
FIRST_STEP = ("E", 2)
HALF_COMMAND = "GO SOU"


def arguments():
    build = os.path.join(ROOT, "build")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(build, "grease-on-the-gravel"))
    parser.add_argument("--decoder", default=os.path.join(build, "tests", "e2e", "screen_decoder"))
    parser.add_argument("--closer", default=os.path.join(build, "tests", "e2e", "close_window"))
    parser.add_argument("--output", default=os.path.join(ROOT, "docs"))
    return parser.parse_args()


def decode(game, dump):
    decoded = subprocess.run([game.tools.decoder, "--attributes"], input=dump,
                             capture_output=True, timeout=30)
    if decoded.returncode != 0:
        raise e2e.E2EFailure("screen_decoder: " + decoded.stderr.decode(errors="replace"))
    lines = decoded.stdout.decode("utf-8").split("\n")
    return e2e.Screen(lines[:25], lines[25:50])


def dump_showing(game, predicate, what, timeout=10.0):
    """The first xwd dump of the window whose decoded screen satisfies predicate."""
    deadline = time.monotonic() + timeout
    screen = None
    while True:
        taken = game.server.run("xwd", "-id", str(game.window), "-silent", check=False)
        if taken.returncode == 0:
            screen = decode(game, taken.stdout)
            if predicate(screen):
                return taken.stdout
        if time.monotonic() >= deadline:
            raise e2e.E2EFailure(f"no capture showing {what}; last screen:\n{screen}")
        time.sleep(0.05)


def save(dump, path):
    png = xwd_to_png(dump)
    width, height = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
    if (width, height) != WINDOW_SIZE:
        raise e2e.E2EFailure(f"the window is {width} x {height}, not 640 x 400")
    with open(path, "wb") as target:
        target.write(png)
    print(f"wrote {path}")


def turn_screen(screen):
    return (screen.contains("> " + HALF_COMMAND) and game_test.clock(screen) is not None and
            game_test.colours_of(screen, 17, 1) == "08")


def introduction(screen):
    return (screen.row(21) == driver.CONTINUE and
            screen.row(3).startswith("A recent murder at a race track?"))


def help_screen(screen):
    return screen.contains("PRESS ANY KEY...")


def make_screenshots(server, program, tools, output):
    with game_test.started(server, program, tools) as game:
        save(dump_showing(game, introduction, "the introduction", timeout=15),
             os.path.join(output, "introduction.png"))
        game_test.through_opening(game)
        game_test.enter(game, *FIRST_STEP)
        game.type(HALF_COMMAND)
        save(dump_showing(game, turn_screen, "the half-typed command"),
             os.path.join(output, "turn_screen.png"))

        for _ in HALF_COMMAND:
            game.press("backspace")
        game.wait_for(driver.prompt_reads(""), "the empty prompt")
        game.type("help")
        game.wait_for(driver.prompt_reads("HELP"), "the echo of help")
        game.press("enter")
        save(dump_showing(game, help_screen, "the help screen"),
             os.path.join(output, "help_screen.png"))


def main():
    options = arguments()
    for path in (options.program, options.decoder, options.closer):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build the game and the e2e tools (screen_decoder, close_window) first")
    os.makedirs(options.output, exist_ok=True)
    tools = e2e.Tools(os.path.abspath(options.decoder), os.path.abspath(options.closer))
    try:
        with e2e.XServer() as server:
            make_screenshots(server, os.path.abspath(options.program), tools,
                             os.path.abspath(options.output))
    except e2e.E2EFailure as failure:
        sys.exit(f"make_screenshots: {failure}")


if __name__ == "__main__":
    main()
