// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/run_flags.h"
#include "runtime/core/startup.h"
#include "runtime/core/threads.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/presenter.h"
#include "runtime/platform/sleep.h"

namespace {

// How often the main thread polls window_allowed.
constexpr std::int64_t window_wait_ms = 100;

}  // namespace

int runtime_main(int argc, char** argv, void (*program)(), const presenter& shown_by) {
    // A presenter that fails to prepare ends runtime_main with 1, before any initialisation or
    // thread start.
    if (!shown_by.prepare()) {
        return 1;
    }
    // Stored before the threads start, so the frame producer sees it from its first pass.
    frames_carry_cells.store(shown_by.frames_carry_cells);
    initialise_runtime(argc, argv);
    start_runtime_threads(program);
    // While the screen is hidden, window_allowed stays unset here, and the loop below waits until
    // another thread sets it to 1.
    if (screen_hidden.load() == 0) {
        window_allowed.store(1);
    }
    while (window_allowed.load() != 1) {
        sleep_ms(window_wait_ms);
    }
    shown_by.run(&argc, argv);
    // A presenter's loop ends only with the process.
    for (;;) {
        sleep_ms(window_wait_ms);
    }
}
