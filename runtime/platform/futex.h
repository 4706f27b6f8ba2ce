// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting on a 32-bit word of this process until another thread changes it: the kernel's
// futex on Linux, the toolchain's futex on shared wasm memory in the browser.
#pragma once

#include <cstdint>

// Sleeps while *word equals expected, at most timeout_ms milliseconds (more than 0), or
// until futex_wake_all is called on word. A spurious or interrupted return is possible;
// callers look at the word again. Any thread but the browser's page thread.
void futex_wait(std::uint32_t* word, std::uint32_t expected, std::int64_t timeout_ms);

// Wakes every thread waiting on word. Any thread.
void futex_wake_all(std::uint32_t* word);
