// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/close_request.h"

bool send_close_request(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The protocol atom goes in the first datum; with format 32 the server carries the data as
    // longs, which is where the receiving client reads it.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent only queues the request; XSync flushes it and waits until the server has
    // processed it.
    XSync(display, False);
    return sent != 0;
}
