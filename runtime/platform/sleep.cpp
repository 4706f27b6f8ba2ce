// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/sleep.h"

#include <sched.h>

#include <atomic>

#include "runtime/core/clock.h"
#include "runtime/platform/host_sleep.h"

namespace {

// The test seam's observer; read by every thread that sleeps, the process's end included.
struct sleep_state {
    // Atomic so that one thread can set the observer while others read it, with no lock.
    std::atomic<void (*)(std::int64_t)> sleep_observer;
};
sleep_state sleeping{};

}  // namespace

void set_sleep_observer(void (*observer)(std::int64_t ms)) {
    sleeping.sleep_observer.store(observer);
}

void report_sleep(std::int64_t ms) {
    void (*observer)(std::int64_t) = sleeping.sleep_observer.load();
    if (observer != nullptr) {
        observer(ms);
    }
}

void sleep_ms(std::int64_t ms) {
    // The observer is told 0 for a negative ms, but the clock's test source still receives ms
    // unchanged.
    report_sleep(ms < 0 ? 0 : ms);
    // When the test source takes the sleep, no real sleep or yield happens.
    if (sleep_through_clock_source(ms)) {
        return;
    }
    // Zero or negative only yields.
    if (ms <= 0) {
        sched_yield();
        return;
    }
    host_sleep_ms(ms);
}

void sleep_minimal() {
    // Reported and passed to the test source as 1 ms, matching the real nap.
    report_sleep(1);
    if (sleep_through_clock_source(1)) {
        return;
    }
    host_sleep_ms(1);
}

void reset_sleep_for_tests() {
    sleeping.sleep_observer.store(nullptr);
}
