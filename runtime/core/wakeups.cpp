// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/wakeups.h"

#include <atomic>

#include "runtime/core/clock.h"
#include "runtime/platform/futex.h"
#include "runtime/platform/sleep.h"

namespace {

// The sleep is a futex wait on the generation word with a relative timeout: it needs no
// lock, and unlike a wait until a point of time it does not depend on how the process
// reads the clock (a test that runs the clocks faster keeps working). Trivially
// destructible: threads sleep on it while the process ends.
struct wakeup_state {
    std::atomic<std::uint32_t> generation_count;
    std::atomic<std::int32_t> sleepers;
    // Odd while the program thread sleeps in a key wait.
    std::atomic<std::uint32_t> key_wait_count;
    // Program thread only.
    std::uint32_t activity_count;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
              sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
wakeup_state wakeups{};

std::uint32_t* generation_word() {
    return reinterpret_cast<std::uint32_t*>(&wakeups.generation_count);
}

}  // namespace

std::uint32_t wake_generation() {
    return wakeups.generation_count.load();
}

void wake_sleepers() {
    wakeups.generation_count.fetch_add(1);
    // A sleeper counts itself before its wait, and the wait compares the generation in the
    // kernel: one that is not counted yet will find the new generation and not sleep.
    if (wakeups.sleepers.load() != 0) {
        futex_wake_all(generation_word());
    }
}

bool sleep_until_woken(std::uint32_t generation, std::int64_t timeout_ms) {
    if (timeout_ms > 0) {
        report_sleep(timeout_ms);
    }
    if (sleep_through_clock_source(timeout_ms)) {
        return wakeups.generation_count.load() != generation;
    }
    if (timeout_ms <= 0) {
        return wakeups.generation_count.load() != generation;
    }
    wakeups.sleepers.fetch_add(1);
    // Returns at once when the generation has moved on already; an interrupted wait counts
    // as a timeout, which every caller treats as a pass of its loop.
    futex_wait(generation_word(), generation, timeout_ms);
    wakeups.sleepers.fetch_sub(1);
    return wakeups.generation_count.load() != generation;
}

void note_program_activity() {
    ++wakeups.activity_count;
}

std::uint32_t program_activity() {
    return wakeups.activity_count;
}

void begin_key_wait() {
    wakeups.key_wait_count.fetch_add(1);
}

void end_key_wait(bool woken) {
    wakeups.key_wait_count.fetch_add(1);
    if (!woken) {
        wake_sleepers();
    }
}

std::uint32_t key_wait_mark() {
    return wakeups.key_wait_count.load();
}

void reset_wakeups_for_tests() {
    // sleepers is left alone: it counts itself back to 0 as each sleeper leaves.
    wakeups.generation_count.store(0);
    wakeups.key_wait_count.store(0);
    wakeups.activity_count = 0;
}
