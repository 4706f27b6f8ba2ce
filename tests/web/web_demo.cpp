// SPDX-License-Identifier: GPL-2.0-or-later
// A small program on the runtime for the browser tests, shown by the page as the game is.
// It echoes the byte values of each keystroke until Enter, then raises runtime errors on
// keys so that their boxes appear as the page's dialogs: error 5 (answer Yes to go on), then
// error 13 (answer No to end the program).
#include "runtime/core/startup.h"
#include "runtime/display/browser_presenter.h"
#include "tests/e2e/demo_program.h"

namespace {

void demo() {
    echo_keystrokes_until_enter();
    print_line("A KEY RAISES ERROR 5");
    raise_two_errors_on_keys();
}

}  // namespace

int main(int argc, char** argv) {
    return runtime_main(argc, argv, demo, browser_presenter);
}
