#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Trials of the window's endings and starts, too long or too loaded for CI: run once by
hand, each prints its figures and ends with status 1 when a trial did not hold.

    python3 tools/window_trials.py --program build/grease-on-the-gravel \
        --demo build/tests/e2e/runtime_demo --decoder build/tests/e2e/screen_decoder \
        --closer build/tests/e2e/close_window [--count N] TRIAL

closes       N closes by the window manager's close message at random moments (the
             introduction, the prompt, typing, the solved case's pages, the quit
             screen): status 0 each time and nothing on standard error.
destroyed    the window destroyed by another client (xdotool windowclose) at the prompt,
             N times: status 0, nothing on standard error, and how long the game took
             to end.
server_killed  the X server killed at the prompt, while the next screen is drawn and
             during an Alt+Enter: status 1 and one line on standard error each time (a
             sanitizer build's report fails it too).
alt_enter    N Alt+Enter round trips of the runtime demo while letters are typed, with
             the partial presents on: nothing on standard error, and after each trip the
             pictures of the window are those of a whole redraw.
starts       N starts, each right after its own fresh X server (one that resets when its
             last client leaves) answered a readiness probe: none may fail. Meant to run
             beside a parallel build.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e"))

import e2e  # noqa: E402
import runtime_demo_test  # noqa: E402
from driver import (CONTINUE, WALK_TO_STAN, E2EFailure, enter, expect,  # noqa: E402
                    quit_at_turn_screen, through_opening)
from e2e import Program, XServer  # noqa: E402


def started(server, arguments, tools):
    game = Program(server, tools, arguments.program)
    game.move_to_origin()
    return game


def at_introduction(game):
    game.wait_for_text(CONTINUE, row=21, timeout=15)


def at_prompt(game):
    through_opening(game)


def typing(game):
    through_opening(game)
    game.type("GO NO")


def solved_case(game):
    through_opening(game)
    for command, place in WALK_TO_STAN:
        enter(game, command, place)
    game.type("PRESENT EVIDENCE")
    game.wait_for_text("> PRESENT EVIDENCE")
    game.press("enter")


def quit_screen(game):
    through_opening(game)
    game.type("QUIT")
    game.wait_for_text("> QUIT")
    game.press("enter")


MOMENTS = (at_introduction, at_prompt, typing, solved_case, quit_screen)


def expect_silent_zero(game, what):
    status = game.wait_exit(timeout=30)
    errors = game.error_output()
    expect(status == 0 and errors == "", f"{what}: status {status}, standard error {errors!r}")


def closes(arguments, tools):
    chosen = random.Random(arguments.seed)
    for trial in range(arguments.count):
        moment = chosen.choice(MOMENTS)
        delay = chosen.uniform(0.0, 0.3)
        with XServer() as server, started(server, arguments, tools) as game:
            moment(game)
            time.sleep(delay)
            game.press_close_button()
            expect_silent_zero(game, f"close {trial + 1} at {moment.__name__} + {delay:.2f} s")
        print(f"close {trial + 1:2}: {moment.__name__} + {delay:.2f} s: status 0, silent")


def destroyed(arguments, tools):
    taken = []
    for trial in range(arguments.count):
        with XServer() as server, started(server, arguments, tools) as game:
            at_prompt(game)
            sent = time.monotonic()
            server.run("xdotool", "windowclose", str(game.window))
            expect_silent_zero(game, f"destruction {trial + 1}")
            taken.append(time.monotonic() - sent)
        print(f"destroyed {trial + 1:2}: ended after {taken[-1] * 1000:.0f} ms, status 0")
    print(f"ended after {statistics.median(taken) * 1000:.0f} ms (median), "
          f"{max(taken) * 1000:.0f} ms at most")


def ended_alone(game, what):
    status = game.wait_exit(timeout=30)
    lines = game.error_output().splitlines()
    expect(status == 1 and len(lines) == 1, f"{what}: status {status}, standard error {lines!r}")
    print(f"{what}: status 1, {lines[0]!r}")


def server_killed(arguments, tools):
    with XServer() as server, started(server, arguments, tools) as game:
        at_prompt(game)
        server.kill()
        ended_alone(game, "killed at the prompt")
    with XServer() as server, started(server, arguments, tools) as game:
        at_prompt(game)
        game.type("E")
        game.wait_for_text("> E")
        game.press("enter")
        server.kill()
        ended_alone(game, "killed while drawing")
    for delay in (0.0, 0.02, 0.1, 0.3):
        with XServer() as server, started(server, arguments, tools) as game:
            at_prompt(game)
            game.press("alt+enter")
            time.sleep(delay)
            server.kill()
            ended_alone(game, f"killed {delay} s into Alt+Enter")


def alt_enter(arguments, tools):
    with XServer(width=1024, height=768) as server:
        demo = runtime_demo_test.prepared(
            Program(server, tools, arguments.demo, arguments=("blink",)),
            runtime_demo_test.echoing)
        letters = "abcdefghijklmnopqrstuvwxyz"
        with demo, runtime_demo_test.WindowPictures(demo) as pictures:
            for trip in range(arguments.count):
                for press in range(1, 6):
                    demo.press("alt+enter")
                    demo.press(letters[(trip * 5 + press) % len(letters)])
                runtime_demo_test.wait_for_size(demo, (640, 400), f"after trip {trip + 1}")
                demo.move_to_origin()
                time.sleep(0.5)
                pictures.expect_as_whole(f"after round trip {trip + 1}")
                errors = demo.error_output()
                expect(errors == "", f"standard error after trip {trip + 1}: {errors!r}")
                print(f"round trip {trip + 1:2}: the pictures of a whole redraw, silent")


def starts(arguments, tools):
    failures = []
    for start in range(arguments.count):
        with XServer(resets=True) as server:
            server.run("xdpyinfo")
            try:
                with Program(server, tools, arguments.program) as game:
                    game.move_to_origin()
                    game.wait_for_text(CONTINUE, row=21, timeout=30)
            except E2EFailure as failure:
                failures.append(f"start {start + 1}: {failure}")
                print(failures[-1])
        if (start + 1) % 10 == 0:
            print(f"{start + 1} starts, {len(failures)} failed; load {os.getloadavg()[0]:.1f}")
    expect(not failures, f"{len(failures)} of {arguments.count} starts failed")


TRIALS = {f.__name__: f for f in (closes, destroyed, server_killed, alt_enter, starts)}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--demo")
    parser.add_argument("--decoder", required=True)
    parser.add_argument("--closer", required=True)
    parser.add_argument("--count", type=int, default=20)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("trial", choices=sorted(TRIALS))
    arguments = parser.parse_args()
    for name in ("program", "demo", "decoder", "closer"):
        if getattr(arguments, name) is not None:
            setattr(arguments, name, os.path.abspath(getattr(arguments, name)))
    tools = e2e.Tools(arguments.decoder, arguments.closer)
    try:
        TRIALS[arguments.trial](arguments, tools)
    except E2EFailure as failure:
        print(f"FAILED {arguments.trial}: {failure}")
        return 1
    finally:
        reports = e2e.sanitizer_reports()
    if reports is not None:
        print(f"FAILED {arguments.trial}: sanitizer report:\n{reports}")
        return 1
    print(f"held: {arguments.trial}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
