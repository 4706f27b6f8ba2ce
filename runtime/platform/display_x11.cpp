#include "runtime/platform/display_x11.h"

#include <X11/Xlib.h>

bool x_display_reachable() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}
