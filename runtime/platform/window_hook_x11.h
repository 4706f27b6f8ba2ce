// SPDX-License-Identifier: GPL-2.0-or-later
// What FreeGLUT does not report: the Pause and Break keys and the hardware scan codes of
// raw key messages, watched on the window through a second X connection on a thread of
// its own. The same connection receives the keyboard's lock-toggle changes for the lock
// polling (lock_keys_x11.h). Also what FreeGLUT does not tell the window manager: the
// window's fixed size.
#pragma once

#include <cstdint>

// Starts watching the X window (an X11 Window id). Returns false when no connection to
// the display could be made. Main thread.
bool start_window_hook(unsigned long window);
// Stops the thread and closes its connection; returns when the thread has ended.
void stop_window_hook();

// The X error handler's question: whether an error (its code and resource) is one about
// the watched window once it is gone. The first BadWindow or BadDrawable naming the window
// says it is gone, as its DestroyNotify does: either ends the game as a close does, with
// status 0, and from then on every error is claimed, the toolkit's own drawing into the
// lost window included. Any thread, inside Xlib (talks to no server).
bool claim_error_about_gone_window(int error_code, unsigned long resource);
// Whether the watched window has been destroyed. Any thread.
bool watched_window_gone();

// Asks the window manager to keep the toolkit's window at width x height, minimum and
// maximum alike, so that it offers no resize handle; with 0 x 0 the window may take any
// size, as full screen needs. Uses the toolkit's own connection and its current window;
// does nothing when the hints already say so. Main thread.
void hold_window_size(std::int32_t width, std::int32_t height);
// Asks the toolkit's event loop to draw the window, as an uncovered window does: the hook's
// thread sends the window an expose event, which wakes the loop at once. Installed as the
// frame producer's notice of a new frame. Any thread; requests made before the event is
// sent are sent once.
void request_window_redraw();

// Test seam: stops a running hook and forgets the held size and the keys seen, as at
// process start. Main thread.
void reset_window_hook_for_tests();
