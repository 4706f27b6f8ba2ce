// SPDX-License-Identifier: GPL-2.0-or-later
// The X display the program shows itself on, and the one place where the program's own X
// connections are opened: the toolkit opens its connection itself, every other one (the
// lock-key reader, the window hook, the message boxes) comes from open_x_display, so that
// all of them reach the same server.
//
// An X server with no client left resets and refuses connections for a moment. The first
// connection is therefore opened once, before the runtime starts, and held until the
// toolkit's own connection exists: the program never leaves the server without a client
// while it starts. That first connection itself may meet a server resetting after
// another client (a script's readiness probe) left: it is tried again for a few seconds
// while the server's socket is there.
#pragma once

struct _XDisplay;

// The value of the last "-display NAME" pair among argv[1] to argv[argc - 1], read as the
// toolkit reads its own options (the value of -geometry is no option); null when there is
// none.
const char* display_argument(int argc, const char* const* argv);

// Names the display that every connection opens: name is the value of the toolkit's
// -display option, or null for the one that DISPLAY names. The pointer is kept (argv lives
// as long as the process). Main thread, before any connection is opened.
void name_x_display(const char* name);
// Whether the display was named by -display rather than by DISPLAY.
bool x_display_named_by_option();
// The display's name as Xlib reads it: the -display value, else DISPLAY, else "" when
// neither names one. For messages.
const char* x_display_name();

// A new connection to the program's display, or null when none can be made. The caller
// owns it. Any thread.
_XDisplay* open_x_display();

// Opens the program's first connection and keeps it; true at once when it is already held.
// A local server whose socket exists but which does not take the connection is tried
// again every 50 ms for up to 5 seconds; SIGPIPE is ignored meanwhile. False when the
// display cannot be reached. Main thread, before the runtime starts (no other thread).
bool hold_x_display();
// Why the last hold_x_display failed, in words for the message that follows the display's
// name ("no X server is running there", "the server closed the connection ..."); "" when
// it did not fail.
const char* x_display_failure();
// Closes the held connection, once the toolkit's own connection exists and keeps the
// server from resetting. Main thread.
void release_x_display();
// Test seam: closes a held connection and forgets the -display name and the last failure,
// as at process start.
// Main thread.
void reset_x_display_for_tests();
