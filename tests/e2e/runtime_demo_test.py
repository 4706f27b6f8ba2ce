# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end cases of the live runtime, run on the runtime_demo program.

runtime_demo echoes read_key and next_key_hit ("KEY 97", "HIT 97", "HIT -97") until Enter,
then counts at 30 passes a second with limit_rate ("COUNT n" on row 22) until Enter, then
ends through end_program.

    python3 runtime_demo_test.py --program P --decoder D --closer C <case>

The case "measure_idle" is not a test: it prints the CPU use and resident memory of the
program while end_program waits for a key, for reports.
"""

import ctypes
import os
import re
import subprocess
import time

import e2e
from e2e import E2EFailure, Program, expect

COUNTER_ROW = 22
PRESS_ANY_KEY = "Press any key to continue"


def prepared(demo, *steps):
    """Runs the set-up steps on demo; the program does not outlive a step that fails."""
    try:
        for step in steps:
            step(demo)
    except BaseException:
        demo.kill()
        raise
    return demo


def counter_value(screen):
    match = re.match(r"COUNT (\d+)", screen.row(COUNTER_ROW))
    return int(match.group(1)) if match else None


def echoing(demo):
    demo.move_to_origin()
    demo.wait_for_text("ECHO: type keys, Enter ends")


def to_counting(demo):
    demo.press("enter")
    demo.wait_for(lambda s: (counter_value(s) or 0) > 3, "the counter to run")


def to_end(demo):
    demo.press("enter")
    demo.wait_for_text(PRESS_ANY_KEY, row=25)


def started(server, program, tools):
    return prepared(Program(server, tools, program), echoing)


def counting(server, program, tools):
    return prepared(Program(server, tools, program), echoing, to_counting)


def waiting_at_end(server, program, tools):
    return prepared(Program(server, tools, program), echoing, to_counting, to_end)


def window_title(server, program, tools):
    with Program(server, tools, program) as demo:
        # find_window matched the exact title "Untitled".
        name = server.run("xdotool", "getwindowname", str(demo.window)).stdout.decode()
        expect(name.strip() == "Untitled", f"window name {name!r}")
        demo.move_to_origin()
        _, _, width, height = demo.geometry()
        expect((width, height) == (640, 400), f"client area {width} x {height}")


def first_frame(server, program, tools):
    with Program(server, tools, program) as demo:
        demo.move_to_origin()
        demo.wait_for_text("RUNTIME DEMO", timeout=15)
        elapsed = time.monotonic() - demo.started
        print(f"window found {(demo.window_found - demo.started) * 1000:.0f} ms and first "
              f"frame on screen {elapsed * 1000:.0f} ms after launch")
        screen = demo.capture()
        expect(screen.row(1) == "RUNTIME DEMO", f"row 1 reads {screen.row(1)!r}")
        # Light grey on black, the start-up colours (a blank shows no foreground).
        for column, character in enumerate(screen.row(1)):
            shown = screen.attributes[0][2 * column:2 * column + 2]
            want = "0." if character == " " else "07"
            expect(shown == want, f"column {column + 1} has colours {shown}, not {want}")


def keys_reach_program(server, program, tools):
    with started(server, program, tools) as demo:
        demo.press("a", "up", "F1", "shift+z")
        screen = demo.wait_for(lambda s: s.text().count("HIT -") >= 5, "the key releases")
        lines = [screen.row(n) for n in range(1, 26)]
        start = lines.index("ECHO: type keys, Enter ends") + 1
        got = [line for line in lines[start:] if line]
        # The two queues are read one after the other in each pass, so only the order
        # within each queue is fixed.
        keys = [line for line in got if line.startswith("KEY")]
        expect(keys == ["KEY 97", "KEY 0 72", "KEY 0 59", "KEY 90"], f"read_key gave {keys}")
        hits = [line for line in got if line.startswith("HIT")]
        expect(hits[:10] == ["HIT 97", "HIT -97", "HIT 18432", "HIT -18432", "HIT 15104",
                             "HIT -15104", "HIT 100304", "HIT 90", "HIT -100304",
                             "HIT -122"] or
               hits[:10] == ["HIT 97", "HIT -97", "HIT 18432", "HIT -18432", "HIT 15104",
                             "HIT -15104", "HIT 100304", "HIT 90", "HIT -90",
                             "HIT -100304"], f"next_key_hit gave {hits}")


def end_program_exit(server, program, tools):
    with waiting_at_end(server, program, tools) as demo:
        screen = demo.capture()
        expect(screen.row(25) == PRESS_ANY_KEY, f"row 25 reads {screen.row(25)!r}")
        expect(screen.row(1) == "RUNTIME DEMO", "the rows above keep the last screen")
        expect(demo.process.poll() is None, "the program waits for a key")
        time.sleep(0.3)
        expect(demo.process.poll() is None, "the program still waits for a key")
        demo.press("space")
        status = demo.wait_exit()
        expect(status == 0, f"exit status {status}")


def close_and_expect_zero(demo, where):
    pressed = time.monotonic()
    demo.press_close_button()
    status = demo.wait_exit()
    print(f"ended {(time.monotonic() - pressed) * 1000:.0f} ms after the close button "
          f"({where})")
    expect(status == 0, f"exit status {status}")


def close_while_waiting(server, program, tools):
    with waiting_at_end(server, program, tools) as demo:
        close_and_expect_zero(demo, "waiting for a key")


def close_during_limit_rate(server, program, tools):
    with counting(server, program, tools) as demo:
        close_and_expect_zero(demo, "limit_rate loop")


def ctrl_break(server, program, tools):
    with counting(server, program, tools) as demo:
        demo.press("ctrl+pause")
        status = demo.wait_exit()
        expect(status == 0, f"exit status {status}")


def pause_holds(server, program, tools):
    with counting(server, program, tools) as demo:
        demo.press("pause")
        time.sleep(0.3)
        held = counter_value(demo.capture())
        time.sleep(1.0)
        later = counter_value(demo.capture())
        expect(held is not None and held == later,
               f"counter moved from {held} to {later} while paused")
        demo.press("x")
        demo.wait_for(lambda s: (counter_value(s) or 0) > later + 5,
                      "the counter to run again after a key")


def alt_enter_cycle(server, program, tools):
    with started(server, program, tools) as demo:
        def whole_page(screen):
            return (screen.row(1) == "RUNTIME DEMO" and "?" not in screen.text()
                    and "HIT -13" in screen.text())

        full = (server.width, server.height)
        for press in range(1, 6):
            demo.press("alt+enter")
            want = (640, 400) if press == 5 else full
            deadline = time.monotonic() + 5
            while demo.geometry()[2:] != want and time.monotonic() < deadline:
                time.sleep(0.05)
            size = demo.geometry()[2:]
            expect(size == want, f"after {press} presses the window is {size}, not {want}")
            if press == 3:
                # Full screen keeping the aspect ratio, unsmoothed: on 1280 x 1024 the
                # 640 x 400 frame is drawn twice its size between bars 112 rows high.
                origin = (0, (server.height - 800) // 2)
                demo.wait_for(whole_page, "the page drawn 2:1 between bars", origin=origin,
                              scale=2)
        demo.move_to_origin()
        demo.wait_for(whole_page, "the page back at 640 x 400")
        expect(demo.process.poll() is None, "Alt+Enter reached the program")
        demo.press("b")
        demo.wait_for_text("KEY 98")


def window_returns_to_frame_size(server, program, tools):
    with started(server, program, tools) as demo:
        server.run("xdotool", "windowsize", str(demo.window), "900", "700")
        deadline = time.monotonic() + 5
        while demo.geometry()[2:] != (640, 400) and time.monotonic() < deadline:
            time.sleep(0.05)
        size = demo.geometry()[2:]
        expect(size == (640, 400), f"the window stayed at {size}")
        demo.wait_for_text("RUNTIME DEMO", row=1)


def wait_for_size(demo, want, what, timeout=5.0):
    deadline = time.monotonic() + timeout
    while demo.geometry()[2:] != want and time.monotonic() < deadline:
        time.sleep(0.05)
    size = demo.geometry()[2:]
    expect(size == want, f"{what}: the window is {size}, not {want}")


def alt_enter_after_full_screen_left_at_frame_size(server, program, tools):
    with started(server, program, tools) as demo:
        full = (server.width, server.height)
        demo.press("alt+enter")
        wait_for_size(demo, full, "full screen")
        # What a window manager that refuses full screen leaves behind: the window at the
        # frame's size while the program thinks it full screen.
        server.run("xdotool", "windowsize", str(demo.window), "640", "400")
        wait_for_size(demo, (640, 400), "resized from outside")
        for _ in range(4):
            time.sleep(0.3)
            demo.press("alt+enter")
        # Back to the window, which is at its size already: no reshape report follows.
        time.sleep(0.5)
        expect(demo.geometry()[2:] == (640, 400), "the window left its size")
        demo.press("alt+enter")
        wait_for_size(demo, full, "the next Alt+Enter")
        expect(demo.process.poll() is None, "the program ended")


# A colour none of the 16 text colours has: the picture a covering window leaves behind.
COVER_PIXEL = 0x123456
COVER_BYTES = bytes((0x56, 0x34, 0x12))
# Three and more blink phases (8 passes each, 30 passes a second).
BLINK_SPAN_S = 1.5


class WindowPictures:
    """What the screen shows of the window, read straight from the X server, and a
    covering window put over it and taken away, after which the program must draw the
    window whole."""

    def __init__(self, program):
        self.program = program
        self.x11, _ = e2e.x_libraries()
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.x11.XCreateSimpleWindow.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        self.x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.x11.XOpenDisplay(program.server.display.encode())
        if not self.display:
            raise E2EFailure(f"cannot open display {program.server.display}")
        # The screen, not the window: a window's own picture need not show what covers it.
        self.root = self.x11.XDefaultRootWindow(self.display)

    def picture(self, area):
        """The pixels of area (x, y, width, height) of the screen now."""
        x, y, width, height = area
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height,
                                   ctypes.c_ulong(-1).value, 2)
        if not image:
            raise E2EFailure(f"the screen's area {area} cannot be read")
        picture = image.contents
        data = ctypes.string_at(picture.data, picture.bytes_per_line * picture.height)
        self.x11.XDestroyImage(image)
        return data

    def seen_over(self, area, seconds=BLINK_SPAN_S):
        """The distinct pictures the window showed over seconds."""
        seen = set()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            seen.add(self.picture(area))
        return seen

    def cover_and_uncover(self, area, timeout=10.0):
        """Puts a window of COVER_PIXEL over the window and takes it away, then waits until
        the program has drawn over what the cover left behind."""
        x, y, width, height = area
        cover = self.x11.XCreateSimpleWindow(self.display, self.root, x, y, width, height, 0,
                                             0, COVER_PIXEL)
        self.x11.XMapRaised(self.display, cover)
        self.x11.XSync(self.display, 0)
        deadline = time.monotonic() + timeout
        while COVER_BYTES not in self.picture(area):
            if time.monotonic() >= deadline:
                raise E2EFailure("the covering window never showed")
            time.sleep(0.01)
        self.x11.XDestroyWindow(self.display, cover)
        self.x11.XSync(self.display, 0)
        while COVER_BYTES in self.picture(area):
            if time.monotonic() >= deadline:
                raise E2EFailure("the window was not drawn again once uncovered")
            time.sleep(0.01)

    def expect_as_whole(self, what):
        """The pictures the window shows while only some rows change (the blink and the
        cursor) are the very pictures it shows once it has been drawn whole."""
        area = self.program.geometry()
        partial = self.seen_over(area)
        self.cover_and_uncover(area)
        whole = self.seen_over(area)
        expect(len(whole) == 2, f"{what}: {len(whole)} pictures over {BLINK_SPAN_S} s once "
               "drawn whole, not the two blink phases")
        expect(partial == whole, f"{what}: {len(partial - whole)} of the {len(partial)} "
               "pictures shown before the window was drawn whole never show after it")

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def partial_presents_match_whole(server, program, tools):
    # A typed letter, the blinking line and the cursor change a few rows of the window,
    # which is drawn and shown only there: what it shows must be what a whole drawing
    # shows, in the window, full screen, back after the Alt+Enter round trip and after
    # Pause.
    demo = prepared(Program(server, tools, program, arguments=("blink",)), echoing)
    with demo, WindowPictures(demo) as pictures:
        demo.press("a")
        demo.wait_for_text("HIT -97")
        pictures.expect_as_whole("a typed letter")
        full = (server.width, server.height)
        for press in range(1, 6):
            demo.press("alt+enter")
            want = (640, 400) if press == 5 else full
            wait_for_size(demo, want, f"after {press} presses of Alt+Enter")
            if press == 3:
                # Unsmoothed, twice the size between bars.
                time.sleep(0.5)
                pictures.expect_as_whole("full screen keeping the aspect ratio")
        demo.move_to_origin()
        demo.wait_for(lambda s: "HIT -13" in s.text(), "the page back at 640 x 400")
        time.sleep(0.5)
        pictures.expect_as_whole("after the Alt+Enter round trip")
        demo.press("b")
        demo.wait_for_text("HIT -98")
        time.sleep(0.3)
        pictures.expect_as_whole("a letter typed after the round trip")
        # Pause holds the window's picture back, so the line stops blinking on the screen;
        # the key that ends it shows what was drawn meanwhile.
        demo.press("pause")
        area = demo.geometry()
        deadline = time.monotonic() + 10
        held = pictures.seen_over(area)
        while len(held) != 1:
            expect(time.monotonic() < deadline,
                   f"after Pause: {len(held)} pictures over {BLINK_SPAN_S} s, the blink going on "
                   "as if the program were not suspended")
            held = pictures.seen_over(area)
        demo.press("c")
        demo.wait_for_text("HIT -99")
        time.sleep(0.3)
        pictures.expect_as_whole("after Pause")


def size_hints(server, window):
    """(minimum, maximum) sizes of the window's WM_NORMAL_HINTS, None where not given."""
    text = server.run("xprop", "-id", str(window), "WM_NORMAL_HINTS").stdout.decode()
    sizes = []
    for kind in ("minimum", "maximum"):
        found = re.search(rf"program specified {kind} size: (\d+) by (\d+)", text)
        sizes.append((int(found.group(1)), int(found.group(2))) if found else None)
    return tuple(sizes)


def window_size_held_by_hints(server, program, tools):
    with started(server, program, tools) as demo:
        fixed = ((640, 400), (640, 400))
        # Minimum and maximum alike: a window manager offers no resize handle.
        hints = size_hints(server, demo.window)
        expect(hints == fixed, f"windowed size hints {hints}")
        full = (server.width, server.height)
        demo.press("alt+enter")
        wait_for_size(demo, full, "full screen")
        hints = size_hints(server, demo.window)
        expect(hints == (None, None), f"full-screen size hints {hints}")
        for _ in range(4):
            time.sleep(0.3)
            demo.press("alt+enter")
        wait_for_size(demo, (640, 400), "back in the window")
        deadline = time.monotonic() + 5
        while size_hints(server, demo.window) != fixed and time.monotonic() < deadline:
            time.sleep(0.05)
        hints = size_hints(server, demo.window)
        expect(hints == fixed, f"size hints back in the window {hints}")


def lock_keys_polled(server, program, tools):
    with started(server, program, tools) as demo:
        # The toolkit reports no lock keys; the frame thread's polling of the keyboard's
        # lock state presses and releases the lock codes.
        demo.press("caps_lock")
        demo.wait_for_text("HIT 100301")
        demo.press("num_lock")
        demo.wait_for_text("HIT 100300")
        demo.press("caps_lock", "num_lock")
        screen = demo.wait_for(lambda s: s.contains("HIT -100301") and s.contains("HIT -100300"),
                               "the lock releases")
        expect(not screen.contains("KEY"), "lock keys give no keystroke")


def lock_keys_polled_without_focus(server, program, tools):
    with started(server, program, tools) as demo:
        # Another client holds the keyboard focus, so the window sees no key event at all;
        # only the polling of the keyboard's lock state notices the switch.
        other = subprocess.Popen(["xlogo", "-geometry", "100x100+900+700"],
                                 env=server.environment(), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            found = server.run("xdotool", "search", "--sync", "--name", "^xlogo$")
            server.run("xdotool", "windowfocus", "--sync", found.stdout.split()[0])
            server.run("xdotool", "key", "Caps_Lock")
            demo.wait_for_text("HIT 100301")
            server.run("xdotool", "key", "Caps_Lock")
            demo.wait_for_text("HIT -100301")
            focused = int(server.run("xdotool", "getwindowfocus").stdout)
            expect(focused != demo.window, "the window took the focus")
        finally:
            other.kill()
            other.wait()


def caps_lock_on_at_start(server, program, tools):
    server.run("xdotool", "key", "Caps_Lock")
    with started(server, program, tools) as demo:
        # Several polls pass while the toggle stays as start-up found it.
        time.sleep(0.5)
        screen = demo.capture()
        expect(not screen.contains("HIT"), "a lock change was reported for a steady toggle")
        demo.press("caps_lock")
        screen = demo.wait_for_text("HIT -100301")
        expect(not screen.contains("HIT 100301"), "no press of Caps Lock was queued")


def shift_held_at_start(server, program, tools):
    server.run("xdotool", "keydown", "Shift_L")
    with started(server, program, tools) as demo:
        demo.focus()
        server.run("xdotool", "keyup", "Shift_L")
        screen = demo.wait_for_text("HIT -100304")
        # Held from the start without a press event of its own.
        expect(not screen.contains("HIT 100304"), "no press of Left Shift was queued")
        expect(not screen.contains("KEY"), "no keystroke was buffered")


def cpu_seconds(pid):
    """Run time of all the process's threads so far. The scheduler's own count is exact,
    unlike the tick-sampled utime and stime, which overcharge threads that wake on a timer."""
    total_ns = 0
    for thread in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{thread}/schedstat") as schedstat:
            total_ns += int(schedstat.read().split()[0])
    return total_ns / 1e9


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def measure_idle(server, program, tools):
    with waiting_at_end(server, program, tools) as demo:
        pid = demo.process.pid
        seconds = 20.0
        before = cpu_seconds(pid)
        time.sleep(seconds)
        used = cpu_seconds(pid) - before
        print(f"idle CPU while waiting for a key: {100 * used / seconds:.2f} % of one core "
              f"over {seconds:.0f} s")
        print(f"resident memory: {resident_kb(pid)} kB")


CASES = {f.__name__: f for f in (window_title, first_frame, keys_reach_program,
                                 end_program_exit, close_while_waiting,
                                 close_during_limit_rate, ctrl_break, pause_holds,
                                 alt_enter_cycle, window_returns_to_frame_size,
                                 alt_enter_after_full_screen_left_at_frame_size,
                                 window_size_held_by_hints,
                                 lock_keys_polled, lock_keys_polled_without_focus,
                                 caps_lock_on_at_start, shift_held_at_start,
                                 partial_presents_match_whole, measure_idle)}

if __name__ == "__main__":
    e2e.main(CASES, __doc__)
