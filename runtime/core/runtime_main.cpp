// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/startup.h"
#include "runtime/display/presenter.h"
#include "runtime/platform/display_x11.h"

int runtime_main(int argc, char** argv, void (*program)()) {
    // The toolkit reads its -display option from these arguments; the runtime's own
    // connections must reach the same display.
    name_x_display(display_argument(argc, argv));
    return runtime_main(argc, argv, program, window_presenter);
}
