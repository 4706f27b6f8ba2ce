// SPDX-License-Identifier: GPL-2.0-or-later
// The display and window come from the current GLX context rather than from the toolkit's
// internals: the toolkit made the context current on its new window, and the properties
// go out on its own connection, in order after its requests that created and mapped it.
#include "runtime/platform/window_identity_x11.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

bool set_window_identity(const char* name, const std::uint32_t* icon, std::size_t count) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0) {
        return false;
    }
    const auto window = static_cast<Window>(drawable);
    // The icon goes first: whoever sees the class, which names the program, finds the
    // icon already there.
    // Format 32 properties travel through Xlib as longs, whatever the size of a long.
    std::vector<unsigned long> cardinals(icon, icon + count);
    const Atom icon_atom = XInternAtom(display, "_NET_WM_ICON", False);
    XChangeProperty(display, window, icon_atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(cardinals.data()),
                    static_cast<int>(cardinals.size()));

    std::string instance = name;
    std::string class_name = name;
    XClassHint hint{instance.data(), class_name.data()};
    XSetClassHint(display, window, &hint);
    XFlush(display);
    return true;
}
