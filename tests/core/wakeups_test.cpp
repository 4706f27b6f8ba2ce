// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/wakeups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "runtime/core/run_flags.h"
#include "runtime/display/window_loop.h"
#include "runtime/keyboard/key_intake.h"
#include "tests/support/runtime_fixture.h"

namespace {

using wakeups = headless_keyboard;

// Long enough that only a wake-up ends the sleep before the test's own time limit.
constexpr std::int64_t forever_ms = 600000;

// Each case pairs a label for SCOPED_TRACE with one of the events that a wait looks for, the same
// list serving both tests below.
struct waker_case {
    const char* name;
    std::function<void()> wake;
};

const std::vector<waker_case>& wakers() {
    static const std::vector<waker_case> cases{
        {"a key pressed", [] { key_down('a'); }},
        {"a key released", [] { key_up('a'); }},
        {"Pause", [] { key_down(pause_key); }},
        {"the close button", [] { window_event_hook(1, 0, 0); }},
    };
    return cases;
}

TEST_F(wakeups, whatever_a_wait_looks_for_wakes_a_sleep) {
    for (const waker_case& c : wakers()) {
        SCOPED_TRACE(c.name);
        // The generation is read before the other thread acts. The waker sleeps 20 ms first, so
        // the wake normally lands while sleep_until_woken is already asleep, and forever_ms leaves
        // only the wake to end the sleep in time.
        const std::uint32_t generation = wake_generation();
        std::thread other([&c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            c.wake();
        });
        EXPECT_TRUE(sleep_until_woken(generation, forever_ms));
        other.join();
        // Clears what the Pause and close-button wakers may leave set, so each case starts from
        // the same state.
        suspended.store(0);
        exit_request_bits.store(0);
    }
}

TEST_F(wakeups, wake_between_the_look_and_the_sleep_is_not_lost) {
    for (const waker_case& c : wakers()) {
        SCOPED_TRACE(c.name);
        const std::uint32_t generation = wake_generation();
        // The wake comes after the generation is read but before the sleep begins; the sleep must
        // see the changed generation and return true at once.
        c.wake();
        EXPECT_TRUE(sleep_until_woken(generation, forever_ms));
        suspended.store(0);
        exit_request_bits.store(0);
    }
}

TEST_F(wakeups, sleep_without_a_wake_ends_at_its_timeout) {
    // No one wakes it, so after 5 ms it returns false.
    EXPECT_FALSE(sleep_until_woken(wake_generation(), 5));
}

}  // namespace
