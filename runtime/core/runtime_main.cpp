#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/core/startup.h"
#include "runtime/display/presenter.h"
#include "runtime/display/window_loop.h"

namespace {

// Without a display the toolkit would end the process with a message of its own that
// leaves the player without a way forward; the terminal is one.
bool display_reachable() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "Cannot open the X display (DISPLAY is %s%s%s).\n"
                     "To play in this terminal instead, start the program with --terminal.\n",
                     name != nullptr ? "\"" : "", name != nullptr ? name : "not set",
                     name != nullptr ? "\"" : "");
        return false;
    }
    XCloseDisplay(display);
    return true;
}

void run_window(int* argc, char** argv) {
    create_window(argc, argv);
    run_window_loop();
}

}  // namespace

const presenter window_presenter = {false, display_reachable, run_window};

int runtime_main(int argc, char** argv, void (*program)()) {
    return runtime_main(argc, argv, program, window_presenter);
}
