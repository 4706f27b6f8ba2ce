// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/frame_hold.h"

#include <cstdint>

#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"

namespace {

constexpr std::int64_t handshake_wait_ms = 16;

}  // namespace

void hold_frame_production() {
    if (threads_running.load() == 0 || auto_display_state.load() == 0) {
        return;
    }
    std::int32_t none = 0;
    frame_hold.compare_exchange_strong(none, 1);
    // The producer grants at the start and the end of every pass, and wakes this wait when
    // it does; once shutdown has begun there is no further pass, and the program thread
    // must go on to be parked.
    for (;;) {
        const std::uint32_t generation = wake_generation();
        if (frame_hold.load() == 2 || stop_requested.load() != 0) {
            break;
        }
        sleep_until_woken(generation, handshake_wait_ms);
    }
}

void release_frame_production() {
    frame_hold.store(0);
}
