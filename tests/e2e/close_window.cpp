// SPDX-License-Identifier: GPL-2.0-or-later
// Presses a window's close button the way a window manager does.
//
// Usage: close_window <window id>   (decimal or 0x hex); exit status 0 when sent.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/close_request.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_window <window id>\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "close_window: cannot open the display\n");
        return 1;
    }
    const bool sent = send_close_request(display, window);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
