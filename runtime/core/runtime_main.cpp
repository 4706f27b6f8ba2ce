#include <cstdio>

#include "runtime/core/startup.h"
#include "runtime/display/presenter.h"
#include "runtime/display/window_loop.h"
#include "runtime/platform/display_x11.h"

namespace {

// Without a display the toolkit would end the process from inside its initialisation,
// with a message of its own that does not say what is missing.
bool display_reachable() {
    if (!x_display_reachable()) {
        std::fputs("Cannot open the X display: check the DISPLAY variable.\n", stderr);
        return false;
    }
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
