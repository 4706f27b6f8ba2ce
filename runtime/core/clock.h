// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's one millisecond counter, the time of day built from it, and loop pacing.
#pragma once

#include <atomic>
#include <cstdint>

struct clock_source;

// Milliseconds of real time since the process started (monotonic; advances while asleep).
// Any thread.
std::int64_t clock_ms();

// The clock's state. Trivially destructible: the frame thread reads it while the process ends.
struct clock_state {
    // The test seam's source (see set_clock_source); nullptr for the real clocks.
    std::atomic<const clock_source*> installed_source;
    // clock_ms's zero: the monotonic reading when the process started. Fixed before main
    // (and by the first reading, should one come earlier); kept by the test reset.
    std::atomic<std::int64_t> process_start_ms;
    // The time of day is clock_ms - clock_base_ms + midnight_ms_at_base (set_clock_base).
    std::int32_t clock_base_ms;
    std::int32_t midnight_ms_at_base;
    // limit_rate's schedule: when the current pass began; 0 before the first pass.
    double rate_deadline;
};
extern clock_state runtime_clock;

// The clock's values by the names the rest of the runtime uses.
inline std::int32_t& clock_base_ms = runtime_clock.clock_base_ms;
inline std::int32_t& midnight_ms_at_base = runtime_clock.midnight_ms_at_base;
inline double& rate_deadline = runtime_clock.rate_deadline;

// Start-up: waits for the wall clock's next whole second and records clock_base_ms and
// midnight_ms_at_base at that moment.
void set_clock_base();

// Seconds since local midnight. Program thread. Error 5 for accuracy <= 0 when given.
double timer_seconds(double accuracy, bool accuracy_given);

// Returns when the caller may start its next pass at passes_per_second. Program thread.
void limit_rate(double passes_per_second);

// Test seam: replaces the millisecond source, the sleep used by the runtime's waits, and
// the wall clock read by set_clock_base (seconds since the epoch and local time of day in
// milliseconds). Passing nullptr restores the real one.
struct clock_source {
    std::int64_t (*now_ms)();
    void (*sleep_ms)(std::int64_t ms);
    std::int64_t (*wall_seconds)();
    std::int32_t (*local_ms_of_day)(std::int64_t wall_seconds);
};
void set_clock_source(const clock_source* source);

// Sleeps ms through the installed test source and returns true; returns false at once
// when the real clock is in use. For platform/sleep.cpp. Any thread.
bool sleep_through_clock_source(std::int64_t ms);

// Test seam: the real clock source and no base or schedule, as at process start.
void reset_clock_for_tests();
