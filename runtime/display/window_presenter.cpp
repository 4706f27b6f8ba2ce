// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>

#include "runtime/common/alert.h"
#include "runtime/display/presentation.h"
#include "runtime/display/presenter.h"
#include "runtime/display/window_loop.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/lock_keys.h"
#include "runtime/platform/display_x11.h"
#include "runtime/platform/lock_keys_x11.h"
#include "runtime/platform/message_box_x11.h"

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

// What the lower layers ask of the window: the X keyboard's lock keys, the X dialog for
// message boxes, Alt+Enter's full-screen modes. The lists the presentation keeps its
// images and commands in belong to the window alone: the terminal and the page make none.
bool prepare_window() {
    create_display_lists();
    set_lock_key_reader(x11_lock_key_reader);
    set_dialog_host(x11_message_box);
    set_alt_enter_action(fullscreen_key_step);
    return display_reachable();
}

void run_window(int* argc, char** argv) {
    create_window(argc, argv);
    release_x_display();
    run_window_loop();
}

}  // namespace

const presenter window_presenter = {false, prepare_window, run_window};
