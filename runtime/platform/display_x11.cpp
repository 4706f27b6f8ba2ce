// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/display_x11.h"

#include <X11/Xlib.h>

#include <string_view>

namespace {

struct x_display_state {
    // The -display value; null: DISPLAY.
    const char* option_name = nullptr;
    // The connection held from the start until the toolkit's connection exists.
    Display* held = nullptr;
};
x_display_state x_display;

}  // namespace

const char* display_argument(int argc, const char* const* argv) {
    const char* name = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view argument = argv[i];
        // The toolkit takes the argument after either option as its value, whatever it is.
        if (argument == "-display") {
            name = argv[i + 1];
            ++i;
        } else if (argument == "-geometry") {
            ++i;
        }
    }
    return name;
}

void name_x_display(const char* name) {
    x_display.option_name = name;
}

bool x_display_named_by_option() {
    return x_display.option_name != nullptr;
}

const char* x_display_name() {
    return XDisplayName(x_display.option_name);
}

Display* open_x_display() {
    return XOpenDisplay(x_display.option_name);
}

bool hold_x_display() {
    if (x_display.held == nullptr) {
        x_display.held = open_x_display();
    }
    return x_display.held != nullptr;
}

void release_x_display() {
    if (x_display.held != nullptr) {
        XCloseDisplay(x_display.held);
        x_display.held = nullptr;
    }
}

void reset_x_display_for_tests() {
    release_x_display();
    x_display = x_display_state{};
}
