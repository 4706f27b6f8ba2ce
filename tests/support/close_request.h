// SPDX-License-Identifier: GPL-2.0-or-later
// What a window manager sends when the user presses a window's close button: a
// WM_DELETE_WINDOW message of the WM_PROTOCOLS kind to the client that owns the window.
#pragma once

#include <X11/Xlib.h>

// Sends the message on display and waits until the server has it. Returns whether it was
// sent.
bool send_close_request(Display* display, Window window);
