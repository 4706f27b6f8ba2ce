// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/window_hook_x11.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "runtime/display/frame_producer.h"
#include "runtime/display/window_loop.h"
#include "runtime/platform/display_x11.h"
#include "runtime/platform/lock_keys_x11.h"

namespace {

constexpr std::int32_t hook_close = 1;
constexpr std::int32_t hook_key = 2;
constexpr std::int32_t pause_code = 100019;
constexpr std::int32_t break_code = 100318;
// evdev numbers keys as the Linux input layer does, which is the PC's scan code set 1
// for the main block; X adds 8 to make its keycodes.
constexpr unsigned int evdev_keycode_offset = 8;

// The hook's connection, thread and pipes, and what it remembers between events. Written
// by the main thread while no hook thread runs, read by the hook thread while it runs;
// redraw_requested alone is shared by both at once.
struct window_hook_state {
    Display* hook_display = nullptr;
    // Never destroyed: the process usually ends by exit while the thread still runs, and a
    // joinable std::thread destroyed then would abort the process.
    std::thread* hook_thread = nullptr;
    int wake_pipe[2] = {-1, -1};
    // Redraw requests reach the hook's thread through this pipe; one byte stands for any
    // number of requests until the thread has sent the expose event.
    int redraw_pipe[2] = {-1, -1};
    std::atomic<bool> redraw_requested{false};
    // Read by the X error handler on any thread as well.
    std::atomic<Window> watched_window{0};
    // The window has been destroyed, by the toolkit on a close or by another client.
    std::atomic<bool> window_gone{false};
    // Event code of the keyboard extension's reports on the hook's connection, -1 none.
    int keyboard_event_code = -1;
    // The size the window manager was last asked to hold the window at; 0 x 0 any size, -1
    // not asked yet.
    std::int32_t held_width = -1;
    std::int32_t held_height = -1;
    // The code reported on each keycode's press, so that its release reports the same key
    // even when Ctrl was let go in between.
    std::array<std::int32_t, 256> pressed_code{};
};
window_hook_state hook;

std::int32_t pause_or_break(Display* display, const XKeyEvent& event) {
    KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(event.keycode), 0, 0);
    if (keysym == XK_Break || (keysym == XK_Pause && (event.state & ControlMask) != 0)) {
        return break_code;
    }
    return keysym == XK_Pause ? pause_code : 0;
}

void handle_key(Display* display, const XKeyEvent& event, bool down) {
    raw_key_hook((event.keycode - evdev_keycode_offset) & 0x1FF, down);
    std::size_t slot = event.keycode & 0xFF;
    if (down) {
        std::int32_t code = pause_or_break(display, event);
        if (code != 0) {
            hook.pressed_code[slot] = code;
            window_event_hook(hook_key, code, 1);
        }
    } else if (hook.pressed_code[slot] != 0) {
        std::int32_t code = hook.pressed_code[slot];
        hook.pressed_code[slot] = 0;
        window_event_hook(hook_key, code, -1);
    }
}

void send_expose(Display* display) {
    XEvent event{};
    event.xexpose.type = Expose;
    event.xexpose.display = display;
    event.xexpose.window = hook.watched_window.load();
    event.xexpose.count = 0;
    // No event mask: the event goes to the window's creator, the toolkit, alone; this
    // connection is not woken by its own event. The toolkit may have destroyed the window
    // just now (a close): the server's BadWindow is then claimed by the error handler.
    XSendEvent(display, event.xexpose.window, False, NoEventMask, &event);
    XFlush(display);
}

// A window destroyed by another client (xdotool windowclose, a window manager's kill) is
// the player's close as much as the close button is: the game ends as on a close, with
// status 0. The toolkit takes no notice of the destruction itself.
void note_window_gone() {
    if (!hook.window_gone.exchange(true)) {
        window_event_hook(hook_close, 0, 0);
    }
}

void watch(Display* display) {
    pollfd sources[3] = {{ConnectionNumber(display), POLLIN, 0},
                         {hook.wake_pipe[0], POLLIN, 0},
                         {hook.redraw_pipe[0], POLLIN, 0}};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress || event.type == KeyRelease) {
                handle_key(display, event.xkey, event.type == KeyPress);
            } else if (event.type == hook.keyboard_event_code) {
                take_lock_report(event);
            } else if (event.type == Expose && event.xexpose.send_event == 0) {
                // The hook's own expose events only carry new frames; the frame itself
                // is what the toolkit draws then, and nothing further is owed.
                window_exposed.store(1);
            } else if (event.type == DestroyNotify &&
                       event.xdestroywindow.window == hook.watched_window.load()) {
                note_window_gone();
                return;
            }
        }
        sources[0].revents = 0;
        sources[1].revents = 0;
        sources[2].revents = 0;
        if (poll(sources, 3, -1) < 0) {
            continue;
        }
        if ((sources[2].revents & POLLIN) != 0) {
            char requests[16];
            [[maybe_unused]] ssize_t taken = read(hook.redraw_pipe[0], requests, sizeof requests);
            hook.redraw_requested.store(false);
            send_expose(display);
        }
        if ((sources[1].revents & POLLIN) != 0) {
            return;
        }
        if ((sources[0].revents & (POLLERR | POLLHUP)) != 0) {
            return;
        }
    }
}

void run_hook(Display* display) {
    watch(display);
    stop_watching_lock_toggles();
}

}  // namespace

bool start_window_hook(unsigned long window) {
    if (hook.hook_display != nullptr) {
        return true;
    }
    Display* display = open_x_display();
    if (display == nullptr) {
        return false;
    }
    if (pipe(hook.wake_pipe) != 0) {
        XCloseDisplay(display);
        return false;
    }
    if (pipe(hook.redraw_pipe) != 0) {
        close(hook.wake_pipe[0]);
        close(hook.wake_pipe[1]);
        XCloseDisplay(display);
        return false;
    }
    hook.watched_window.store(static_cast<Window>(window));
    hook.window_gone.store(false);
    // Key and expose events may be selected by several clients at once; the toolkit keeps
    // its own.
    XSelectInput(display, static_cast<Window>(window),
                 KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask);
    hook.keyboard_event_code = watch_lock_toggles(display);
    XFlush(display);
    // An expose before this connection watched the window reached the toolkit alone, which
    // cannot tell it from the hook's own: the next pass draws and shows the whole window.
    window_exposed.store(1);
    hook.hook_display = display;
    hook.hook_thread = new std::thread(run_hook, display);
    set_frame_ready_notice(request_window_redraw);
    return true;
}

void stop_window_hook() {
    if (hook.hook_display == nullptr) {
        return;
    }
    set_frame_ready_notice(nullptr);
    char wake = 1;
    [[maybe_unused]] ssize_t written = write(hook.wake_pipe[1], &wake, 1);
    hook.hook_thread->join();
    delete hook.hook_thread;
    hook.hook_thread = nullptr;
    XCloseDisplay(hook.hook_display);
    hook.hook_display = nullptr;
    close(hook.wake_pipe[0]);
    close(hook.wake_pipe[1]);
    hook.wake_pipe[0] = -1;
    hook.wake_pipe[1] = -1;
    close(hook.redraw_pipe[0]);
    close(hook.redraw_pipe[1]);
    hook.redraw_pipe[0] = -1;
    hook.redraw_pipe[1] = -1;
}

void request_window_redraw() {
    if (hook.redraw_requested.exchange(true)) {
        return;
    }
    char request = 1;
    [[maybe_unused]] ssize_t written = write(hook.redraw_pipe[1], &request, 1);
}

bool claim_error_about_gone_window(int error_code, unsigned long resource) {
    if (hook.window_gone.load()) {
        return true;
    }
    const Window window = hook.watched_window.load();
    if (window == 0 || resource != window ||
        (error_code != BadWindow && error_code != BadDrawable)) {
        return false;
    }
    note_window_gone();
    return true;
}

bool watched_window_gone() {
    return hook.window_gone.load();
}

void hold_window_size(std::int32_t width, std::int32_t height) {
    if (width == hook.held_width && height == hook.held_height) {
        return;
    }
    Display* display = glXGetCurrentDisplay();
    GLXDrawable window = glXGetCurrentDrawable();
    if (display == nullptr || window == 0) {
        return;
    }
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) {
        return;
    }
    // The toolkit's own hints (its position and size) stay as they are.
    long supplied = 0;
    if (XGetWMNormalHints(display, window, hints, &supplied) == 0) {
        hints->flags = 0;
    }
    if (width > 0 && height > 0) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    } else {
        hints->flags &= ~(PMinSize | PMaxSize);
    }
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
    XFlush(display);
    hook.held_width = width;
    hook.held_height = height;
}

void reset_window_hook_for_tests() {
    stop_window_hook();
    hook.redraw_requested.store(false);
    hook.watched_window.store(0);
    hook.window_gone.store(false);
    hook.keyboard_event_code = -1;
    hook.held_width = -1;
    hook.held_height = -1;
    hook.pressed_code = {};
}
