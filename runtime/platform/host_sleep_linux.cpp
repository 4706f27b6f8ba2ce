// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <ctime>

#include "runtime/platform/host_sleep.h"

void host_sleep_ms(std::int64_t ms) {
    // 1500 ms becomes 1 s and 500000000 ns.
    timespec remaining{static_cast<std::time_t>(ms / 1000),
                       static_cast<long>(ms % 1000) * 1000000L};
    // A signal leaves the unslept time in remaining, which the next pass sleeps.
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}
