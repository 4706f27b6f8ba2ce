// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/run_flags.h"

#include <initializer_list>

// Zero-initialised as a static, except auto_display_state, which starts at 1 by its member
// initializer.
run_flags shared_run_flags{};

void reset_run_flags() {
    for (auto* flag :
         {&threads_running, &window_allowed, &window_exists, &screen_hidden, &fbo_supported,
          &threads_parked, &exit_request_bits, &exit_polling, &frame_counter, &retrace_latch,
          &in_retrace, &compare_valid, &force_redraw, &frame_hold}) {
        flag->store(0);
    }
    // Restored to 1, not 0, to match its member initializer.
    auto_display_state.store(1);
    // program_done and stop_requested are 8-bit atomics, so they cannot join the list of 32-bit
    // flag pointers above.
    program_done.store(0);
    stop_requested.store(0);
}
