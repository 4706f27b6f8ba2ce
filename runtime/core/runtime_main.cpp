#include <cstdio>

#include "runtime/core/startup.h"
#include "runtime/display/presenter.h"
#include "runtime/display/window_loop.h"
#include "runtime/platform/display_x11.h"

namespace {

// Without a display the toolkit would end the process from inside its initialisation,
// with a message of its own that does not say what is missing. The connection opened here
// stays open until the toolkit has its own, so the server never resets in between.
bool display_reachable() {
    if (hold_x_display()) {
        return true;
    }
    const char* name = x_display_name();
    if (x_display_named_by_option()) {
        std::fprintf(stderr, "Cannot open the X display \"%s\" named by -display.\n", name);
    } else if (name[0] == '\0') {
        std::fputs("Cannot open an X display: the DISPLAY variable is not set.\n", stderr);
    } else {
        std::fprintf(stderr, "Cannot open the X display \"%s\" named by the DISPLAY variable.\n",
                     name);
    }
    return false;
}

void run_window(int* argc, char** argv) {
    create_window(argc, argv);
    release_x_display();
    run_window_loop();
}

}  // namespace

const presenter window_presenter = {false, display_reachable, run_window};

int runtime_main(int argc, char** argv, void (*program)()) {
    // The toolkit reads its -display option from these arguments; the runtime's own
    // connections must reach the same display.
    name_x_display(display_argument(argc, argv));
    return runtime_main(argc, argv, program, window_presenter);
}
