// SPDX-License-Identifier: GPL-2.0-or-later
// A worker's sleep is one wait on a word that never changes, which only its timeout ends.
// The toolchain's own sleep reads the clock before and after each wait and runs the calls
// queued to the thread, though nothing queues calls to the runtime's threads; the timed
// entry sleeps about four times a pass, 30 passes a second.
#include <emscripten/threading.h>

#include "runtime/platform/host_sleep.h"

namespace {

std::uint32_t never_changed = 0;

}  // namespace

void host_sleep_ms(std::int64_t ms) {
    emscripten_futex_wait(&never_changed, 0, static_cast<double>(ms));
}
