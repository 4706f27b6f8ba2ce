// SPDX-License-Identifier: GPL-2.0-or-later
#include <emscripten/threading.h>

#include <climits>

#include "runtime/platform/futex.h"

void futex_wait(std::uint32_t* word, std::uint32_t expected, std::int64_t timeout_ms) {
    // The toolchain takes the timeout as milliseconds in a double; its result is dropped, as
    // callers look at the word again.
    emscripten_futex_wait(word, expected, static_cast<double>(timeout_ms));
}

void futex_wake_all(std::uint32_t* word) {
    // INT_MAX as the wake count leaves no waiter asleep.
    emscripten_futex_wake(word, INT_MAX);
}
