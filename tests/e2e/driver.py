# SPDX-License-Identifier: GPL-2.0-or-later
"""What the end-to-end cases share whether the program shows itself in a window (e2e.py's
Program, keys sent with xdotool) or in a text terminal (terminal_test.py's Terminal, keys
sent with tmux): one set of key names, the waits for a screen, and the walk through the
episode that the game's cases take on either.

A back-end supplies capture() (the screen now, with rows, row(), contains() and
cga_colours()), send_keys() (keys in its own naming), type() and ended() (None while the
program runs, else what became of it).
"""

import re
import time


class E2EFailure(Exception):
    pass


class NotReadable(E2EFailure):
    """The screen could not be read at this moment (a window that is not mapped yet)."""


def expect(condition, message):
    if not condition:
        raise E2EFailure(message)


# Key names: the X keysym (xdotool, XTEST) and the tmux name of each. A key that a back-end
# cannot send has None there. A single character names its own key on both.
KEYS = {
    "space": ("space", "Space"),
    "enter": ("Return", "Enter"),
    "escape": ("Escape", "Escape"),
    "backspace": ("BackSpace", "BSpace"),
    "tab": ("Tab", "Tab"),
    "shift+tab": ("shift+Tab", "BTab"),
    "up": ("Up", "Up"),
    "home": ("Home", "Home"),
    "delete": ("Delete", "DC"),
    "page_up": ("Prior", "PPage"),
    "F1": ("F1", "F1"),
    "F5": ("F5", "F5"),
    "F12": ("F12", "F12"),
    "alt+x": ("alt+x", "M-x"),
    "ctrl+a": ("ctrl+a", "C-a"),
    "ctrl+left": ("ctrl+Left", "C-Left"),
    "shift+z": ("shift+z", "Z"),
    "ctrl+c": ("ctrl+c", "C-c"),
    "ctrl+l": ("ctrl+l", "C-l"),
    "ctrl+s": ("ctrl+s", "C-s"),
    "alt+enter": ("alt+Return", None),
    "pause": ("Pause", None),
    "ctrl+pause": ("ctrl+Pause", None),
    "caps_lock": ("Caps_Lock", None),
    "num_lock": ("Num_Lock", None),
    "left_shift": ("Shift_L", None),
    "left_ctrl": ("Control_L", None),
    "left_alt": ("Alt_L", None),
    "right_shift": ("Shift_R", None),
    "right_ctrl": ("Control_R", None),
    "right_alt": ("Alt_R", None),
}
X_SIDE = 0
TMUX_SIDE = 1


def key_name(name, side):
    """The back-end's name of the key called name."""
    if len(name) == 1:
        return name
    try:
        translated = KEYS[name][side]
    except KeyError:
        raise E2EFailure(f"no key is called {name!r}") from None
    if translated is None:
        raise E2EFailure(f"the key {name!r} cannot be sent this way")
    return translated


class Driver:
    """The waits and the key names, on top of a back-end's capture and send_keys."""

    KEY_SIDE = None

    def press(self, *names):
        """Presses and releases each named key, in order."""
        self.send_keys(*(key_name(name, self.KEY_SIDE) for name in names))

    def wait_for(self, predicate, what, timeout=10.0, **capture_options):
        """Captures until predicate(screen) holds; returns that screen. Fails at once when
        the program ends meanwhile."""
        deadline = time.monotonic() + timeout
        while True:
            ended = self.ended()
            if ended is not None:
                raise E2EFailure(f"{ended} while waiting for {what}")
            try:
                screen = self.capture(**capture_options)
            except NotReadable:
                # Nothing to read yet; the program is alive.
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


# The episode.
CONTINUE = "Press any key to Continue..."
CLOSING_LINE = "Press any key to continue"
STUCK = "If you are stuck just type HELP."
# A screen waiting for a key first throws away the keys typed before it; a short pause
# after it appears lets it get there.
SETTLE_S = 0.4

# The first words of the descriptions along the way to Stan.
DESCRIPTIONS = {
    1: "You are standing at the entranceway",
    2: "The large empty stands",
    3: "A warm breeze passes by you.",
    6: "You are walking down a paved path",
    7: "Faintly, you can hear someone talking",
    9: "A large cement barrier",
    11: "You enter what you think is just a dead end,",
}
WALK_TO_STAN = [("E", 2), ("GO SOUTH", 3), ("south", 6), ("W", 7), ("WEST", 9), ("S", 11)]

CLOCK = re.compile(r"^ [ \d]{2}\d:[ \d-]\d\.\d{3}$")
DARK_GREY, BLACK = 8, 0


def settle():
    time.sleep(SETTLE_S)


def clock(screen):
    """The countdown drawn at row 2, columns 32 to 42, or None."""
    text = screen.rows[1][31:42] if len(screen.rows) > 1 else ""
    return text if CLOCK.match(text) else None


def description(screen):
    return screen.row(17)


def blank(screen):
    return all(not r.strip() for r in screen.rows)


def ready_at(place):
    """The turn screen of place with the entry running: the clock has been drawn, which
    the entry does only after it has thrown the old keys away."""
    return lambda s: (description(s).startswith(DESCRIPTIONS[place]) and clock(s) is not None
                      and s.row(15) == STUCK)


def through_opening(game):
    """From the start to the first turn screen; returns that screen."""
    screen = game.wait_for_text(CONTINUE, row=21, timeout=15)
    expect(screen.row(3).startswith("A recent murder at a race track?"),
           f"row 3 reads {screen.row(3)!r}")
    expect(screen.cga_colours(3, 1) == (DARK_GREY, BLACK),
           f"the introduction is dark grey on black: {screen.cga_colours(3, 1)}")
    settle()
    game.press("space")
    game.wait_for(blank, "the nearly blank screen")
    settle()
    # Still blank: the second key is awaited before the game proper.
    expect(blank(game.capture()), "the blank screen waits for a second key")
    game.press("enter")
    return game.wait_for(ready_at(1), "the turn screen at the entrance")


def enter(game, command, place):
    """Types command at the prompt and waits for the turn screen of place."""
    game.type(command)
    game.wait_for(lambda s: s.contains("> " + command.upper()), f"the echo of {command!r}")
    game.press("enter")
    return game.wait_for(ready_at(place), f"location {place} after {command!r}")


def present_the_evidence(game):
    """From the opening's end to the first page of the solved case: the walk to Stan and
    the evidence presented there."""
    for command, place in WALK_TO_STAN:
        enter(game, command, place)
    game.type("PRESENT EVIDENCE")
    game.wait_for_text("> PRESENT EVIDENCE")
    game.press("enter")
    return game.wait_for(lambda s: s.row(18).startswith("The others look on"),
                         "the first page of the solved case")


def continue_to(game, predicate, what):
    settle()
    game.press("space")
    return game.wait_for(predicate, what)


# The thirty minutes in 18 seconds: the program's clock runs a hundred times faster.
FASTER_CLOCK = ("faketime", "-f", "+0 x100")


# A player types on as soon as a turn screen is drawn: the key must be kept, and the
# countdown must be running on the screen by then.
TYPED_AFTER_MS = 60
MOST_FRAMES_TO_COUNTDOWN = 2


def turn_screen_drawn(screen):
    return screen.row(15) == STUCK


def prompt_reads(text):
    return lambda s: any(r.rstrip() == ("> " + text).rstrip() for r in s.rows)


def type_at_turn_screen(keyboard, log, dismiss, letter, what):
    """Presses the keys dismiss, then letter TYPED_AFTER_MS after the turn screen first
    shows (both on keyboard, whose press is quick); checks that the countdown follows within
    MOST_FRAMES_TO_COUNTDOWN frames and that the letter is echoed. log is an e2e.FrameLog."""
    log.next()  # the screen before: frames are counted from the last one without the turn
    keyboard.press(*dismiss)
    drawn = log.wait_for(turn_screen_drawn, f"the turn screen {what}")
    drawn_at = log.sights[drawn][3]
    sent = []

    def type_when_due():
        if not sent and time.monotonic() >= drawn_at + TYPED_AFTER_MS / 1000:
            keyboard.press(letter)
            sent.append(time.monotonic())

    counting = log.wait_for(lambda s: clock(s) is not None, f"the countdown {what}",
                            between=type_when_due)
    least, most = log.frames_between(drawn, counting)
    print(f"{what}: the countdown {least} to {most} frames after the turn screen")
    echoed = log.wait_for(lambda s: sent and prompt_reads(letter.upper())(s),
                          f"the echo of {letter!r} typed {TYPED_AFTER_MS} ms after the turn "
                          f"screen {what}", timeout=5, between=type_when_due)
    print(f"{what}: a key sent {1000 * (sent[0] - drawn_at):.0f} ms after the turn screen, "
          f"echoed {1000 * (log.sights[echoed][3] - sent[0]):.0f} ms later")
    expect(least <= MOST_FRAMES_TO_COUNTDOWN,
           f"the countdown came {least} to {most} frames after the turn screen {what}")


def quit_at_turn_screen(game):
    """From the start to QUIT at the second turn screen, and the last key after the closing
    line; the caller checks how the program ended."""
    through_opening(game)
    enter(game, "E", 2)
    game.type("q")
    game.wait_for_text("> Q")
    game.press("enter")
    screen = game.wait_for(lambda s: s.row(25) == CLOSING_LINE, "the closing line")
    expect(description(screen).startswith(DESCRIPTIONS[2]),
           "the turn screen stays above the closing line")
    settle()
    game.press("space")


def run_out_of_time(game):
    """From the start to the time-out ending while a command is half typed, and the last
    key after the closing line; the caller checks how the program ended. The program must
    run under FASTER_CLOCK."""
    through_opening(game)
    game.type("LOO")
    screen = game.wait_for(lambda s: s.row(1).startswith("All is lost as Fred"),
                           "the time-out ending", timeout=90)
    expect(screen.row(2).startswith("The three friends that"), f"row 2 {screen.row(2)!r}")
    expect(screen.row(3).startswith("their freedom. The case"), f"row 3 {screen.row(3)!r}")
    expect([len(screen.row(n)) for n in (1, 2, 3)] == [68, 69, 70],
           "the time-out lines are 68, 69 and 70 characters long")
    game.wait_for(lambda s: s.row(25) == CLOSING_LINE, "the closing line")
    settle()
    game.press("space")


def to_help_screen(game):
    """From a turn screen to the help screen, waiting there for a key."""
    game.press("backspace")
    game.wait_for(prompt_reads(""), "the empty prompt")
    game.type("help")
    game.wait_for(prompt_reads("HELP"), "the echo of help")
    game.press("enter")
    game.wait_for_text("PRESS ANY KEY...")
    settle()
