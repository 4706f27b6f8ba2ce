// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

void futex_wait(std::uint32_t* word, std::uint32_t expected, std::int64_t timeout_ms) {
    // A relative timeout: unlike a wait until a point of time it does not depend on how the
    // process reads the clock (a test that runs the clocks faster keeps working).
    timespec timeout{static_cast<std::time_t>(timeout_ms / 1000),
                     static_cast<long>(timeout_ms % 1000) * 1000000L};
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, &timeout, nullptr, 0);
}

void futex_wake_all(std::uint32_t* word) {
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
