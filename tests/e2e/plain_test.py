# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end cases of the game as plain text (--plain) and of its transcript.

    python3 plain_test.py --program P <case>

The program runs with standard input and output connected to pipes (or to a file of
moves), no X display and no terminal, in a clean environment with the locale and TERM each
case sets. What it writes is read back line by line.
"""

import argparse
import contextlib
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from driver import CLOSING_LINE, DESCRIPTIONS, FASTER_CLOCK, WALK_TO_STAN, E2EFailure, expect

# A time as the stream says it: the clock's row without its padding ("29:58.733",
# "30:-0.500", "29: 5.500").
SAID_TIME = re.compile(r"^\d+: ?-?\d+\.\d{3}$")
TIME_DIGITS = re.compile(r"\d+: ?-?\d+\.\d{3}")
NO_CLOCK = "The clock shows at the next prompt."
BLANK_SCREEN = "(The screen is blank.)"
# The two keys of the opening: the introduction's, then the nearly blank screen's.
OPENING_LINES = ["", ""]
SOLVE = OPENING_LINES + [command for command, _ in WALK_TO_STAN] + ["PRESENT EVIDENCE", "", "",
                                                                      ""]
TURN_SCREENS_OF_SOLVE = 1 + len(WALK_TO_STAN)


def environment(term="dumb"):
    settings = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8",
                "HOME": tempfile.gettempdir()}
    if term is not None:
        settings["TERM"] = term
    return settings


def play(program, lines, *arguments, term="dumb", launcher=(), timeout=60):
    """Runs the game with lines as its whole input (a file, read faster than the game
    draws); returns (status, standard output lines, standard error)."""
    with tempfile.TemporaryFile() as moves:
        moves.write("".join(line + "\n" for line in lines).encode())
        moves.seek(0)
        done = subprocess.run([*launcher, program, "--plain", *arguments], stdin=moves,
                              capture_output=True, env=environment(term), timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8").split("\n"), done.stderr.decode()


def in_order(lines, openings, what):
    """Each of openings starts a line, in this order."""
    at = 0
    for opening in openings:
        found = next((i for i in range(at, len(lines)) if lines[i].startswith(opening)), None)
        expect(found is not None, f"{what}: no line starting {opening!r} after line {at}:\n"
               + "\n".join(lines))
        at = found + 1


def times_in(lines):
    return [line for line in lines if SAID_TIME.match(line)]


def solve_lines_expected(lines):
    in_order(lines, ["A recent murder at a race track?", "Press any key to Continue...",
                     BLANK_SCREEN, DESCRIPTIONS[1]]
             + [DESCRIPTIONS[place] for _, place in WALK_TO_STAN]
             + ["Just as you are going over the notes", "The others look on",
                "how he didn't care", "The Casebook of Detective Quorlo Episode 15",
                CLOSING_LINE],
             "the solve")
    # The clock said once per turn screen, never while it ticks.
    expect(len(times_in(lines)) == TURN_SCREENS_OF_SOLVE,
           f"{len(times_in(lines))} times said for {TURN_SCREENS_OF_SOLVE} turn screens:\n"
           + "\n".join(lines))
    # The title card is said once, at the first turn screen; its rules never.
    expect(lines.count("The Casebook of Detective Quorlo") == 1, "the title said once")
    expect(not any("___" in line or "---" in line for line in lines), "no decoration said")
    # The echo is never said back: no line of a prompt.
    expect(not any(line.startswith(">") for line in lines), "no prompt or echo said")


def solve_from_file(program):
    status, lines, errors = play(program, SOLVE)
    expect(status == 0, f"status {status}, standard error {errors!r}")
    solve_lines_expected(lines)


def without_term(program):
    status, lines, errors = play(program, SOLVE, term=None)
    expect(status == 0, f"status {status}, standard error {errors!r}")
    solve_lines_expected(lines)


def quit_with_time_asked(program):
    status, lines, errors = play(program, OPENING_LINES + ["?", "help", "?", "", "q", ""])
    expect(status == 0, f"status {status}, standard error {errors!r}")
    in_order(lines, [DESCRIPTIONS[1], "HERE ARE SOME BASIC COMMANDS", NO_CLOCK, DESCRIPTIONS[1],
                     CLOSING_LINE], "the quit")
    # Two turn screens and one time asked for at the first.
    expect(len(times_in(lines)) == 3, f"times said: {times_in(lines)}")
    expect(lines.index(NO_CLOCK) > lines.index("PRESS ANY KEY..."), "asked on the help screen")


def end_of_input_closes(program):
    started = time.monotonic()
    status, lines, errors = play(program, OPENING_LINES)
    expect(status == 0, f"status {status}, standard error {errors!r}")
    expect(any(line.startswith(DESCRIPTIONS[1]) for line in lines), "the turn screen said")
    print(f"ended {time.monotonic() - started:.1f} s after the start")


def wait_for_line(process, prefix, collected, timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        line = process.stdout.readline()
        if not line:
            break
        collected.append(line.decode("utf-8").rstrip("\n"))
        if collected[-1].startswith(prefix):
            return
    raise E2EFailure(f"no line starting {prefix!r}:\n" + "\n".join(collected))


@contextlib.contextmanager
def at_first_location(command):
    """The game started with command, its opening answered and the first location said:
    yields the process and the lines read so far; the process is killed if still running
    afterwards."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               env=environment())
    collected = []
    try:
        process.stdin.write(b"\n\n")
        process.stdin.flush()
        wait_for_line(process, DESCRIPTIONS[1], collected)
        yield process, collected
    finally:
        if process.poll() is None:
            process.kill()


def time_out(program):
    """The thirty minutes pass under a faster clock while the game waits at a prompt; the
    ending is said, then a line closes the program."""
    with at_first_location([*FASTER_CLOCK, program, "--plain"]) as (process, collected):
        wait_for_line(process, "All is lost as Fred", collected, timeout=90)
        wait_for_line(process, "their freedom. The case", collected)
        wait_for_line(process, CLOSING_LINE, collected)
        process.stdin.write(b"\n")
        process.stdin.close()
        status = process.wait(timeout=30)
    expect(status == 0, f"status {status}")
    expect(len(times_in(collected)) == 1, f"one time said: {times_in(collected)}")


def ctrl_c(program):
    """SIGINT ends the game as Ctrl+Break does, at once, with status 0."""
    with at_first_location([program, "--plain"]) as (process, _):
        process.send_signal(signal.SIGINT)
        status = process.wait(timeout=10)
    expect(status == 0, f"status {status}")


def transcript_of_solve(program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "transcript.txt")
        status, lines, errors = play(program, SOLVE, "--transcript", path)
        expect(status == 0, f"status {status}, standard error {errors!r}")
        with open(path, encoding="utf-8") as transcript:
            written = transcript.read().split("\n")
    commands = [line for line in written if line.startswith("> ")]
    expected = ["> " + command.upper() for command, _ in WALK_TO_STAN] + ["> PRESENT EVIDENCE"]
    expect(commands == expected, f"commands {commands}")
    # Apart from the commands, the transcript is what the plain mode wrote.
    said = [line for line in written if not line.startswith("> ") and line]
    shown = [line for line in lines if line]
    expect(said == shown, "the transcript says what the plain mode wrote:\n" + "\n".join(said))


def transcript_write_fails(program):
    """A transcript that cannot be written (a full disk) leaves one warning; the game plays
    on and the plain output is whole."""
    status, lines, errors = play(program, SOLVE, "--transcript", "/dev/full")
    expect(status == 0, f"status {status}, standard error {errors!r}")
    expect(errors.count("\n") == 1 and "transcript" in errors, f"standard error {errors!r}")
    solve_lines_expected(lines)


def reader_gone(program):
    """A plain output nobody reads any more ends the game as a hang-up does."""
    with at_first_location([program, "--plain"]) as (process, _):
        process.stdout.close()
        process.stdin.write(b"help\n")
        process.stdin.flush()
        status = process.wait(timeout=20)
    expect(status == 0, f"status {status}")


def refusals(program):
    cases = [
        (["--plain", "--transcript", "/nonexistent/folder/transcript.txt"], "transcript"),
        (["--plain", "--terminal"], "--plain"),
        (["--plain", "-iconic"], "-iconic"),
    ]
    for arguments, named in cases:
        done = subprocess.run([program, *arguments], stdin=subprocess.DEVNULL,
                              capture_output=True, env=environment(), timeout=30)
        first = done.stderr.decode().split("\n")[0]
        expect(done.returncode == 2, f"{arguments}: status {done.returncode}")
        expect(named in first, f"{arguments}: {first!r}")
        expect(done.stdout == b"", f"{arguments}: wrote {done.stdout!r}")
    # The unopenable transcript is one line alone, before anything starts.
    done = subprocess.run([program, "--transcript", "/nonexistent/folder/t.txt"],
                          stdin=subprocess.DEVNULL, capture_output=True, env=environment(),
                          timeout=30)
    expect(done.returncode == 2 and done.stderr.decode().count("\n") == 1,
           f"status {done.returncode}, {done.stderr!r}")


def masked(lines):
    """Lines with the clock's digits hidden: two runs of the same game differ only there."""
    return [TIME_DIGITS.sub("M:S", line) for line in lines]


def expect_same_as_plain(program, transcript_path, where):
    """The transcript at transcript_path, of a solve played in where, holds what the same
    solve from a file of moves writes to a transcript with --plain, the clock aside."""
    with open(transcript_path, encoding="utf-8") as transcript:
        played = transcript.read().split("\n")
    plain_path = os.path.join(os.path.dirname(transcript_path), "plain.txt")
    status, _, errors = play(program, SOLVE, "--transcript", plain_path)
    expect(status == 0, f"--plain: status {status}, {errors!r}")
    with open(plain_path, encoding="utf-8") as transcript:
        in_plain = transcript.read().split("\n")
    expect(masked(played) == masked(in_plain),
           f"the {where}'s transcript differs from the plain one:\n" + "\n".join(played))


def expect_ending_answered_at_once(transcript_path):
    """A transcript of a solve whose ending's pages and closing line were answered the
    moment they showed still holds both pages and ends with the closing line."""
    with open(transcript_path, encoding="utf-8") as transcript:
        written = transcript.read().split("\n")
    in_order(written, ["The others look on", "The Casebook of Detective Quorlo Episode 15",
                       CLOSING_LINE], "the transcript answered at once")
    said = [line for line in written if line]
    expect(said[-1] == CLOSING_LINE, "the transcript ends with the closing line:\n"
           + "\n".join(written))


CASES = {name: function for name, function in globals().items()
         if callable(function) and name in (
             "solve_from_file", "without_term", "quit_with_time_asked", "end_of_input_closes",
             "time_out", "ctrl_c", "transcript_of_solve", "transcript_write_fails",
             "reader_gone", "refusals")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    arguments = parser.parse_args()
    try:
        CASES[arguments.case](arguments.program)
    except E2EFailure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
