// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's threads: the program, the frame thread and the event timer, and the
// interval-timer table that the event timer scans. The flags they share are in run_flags.h.
#pragma once

#include <atomic>
#include <cstdint>

// The interval-timer table scanned by the event-timer thread. Entry 0 exists from start-up
// in use but not armed; nothing in this program arms a timer.
struct interval_timer {
    std::int32_t in_use;
    std::int32_t armed;
    std::int32_t enabled;
    std::int32_t pending;
    double interval;  // seconds
    double last;      // seconds of clock_ms at the last event, 0 before the first sighting
};
extern interval_timer* timer_table;
extern std::atomic<std::int32_t> timer_count;
// 1: the table is about to be enlarged and the scan must stop; 2: the scan has stopped.
extern std::atomic<std::int32_t> timer_hold;
// Start-up: entry 0 in use, not armed, not enabled, not pending.
void initialise_timer_table();

// Starts the program, event-timer and frame threads (in that order, threads_running set
// between the second and the third). The program thread runs program, which ends in
// end_program; a program that returns is parked all the same. Main thread, once.
void start_runtime_threads(void (*program)());

// Test seam: stops the threads that start_runtime_threads started and joins them, so that a
// test can start the runtime again; does nothing when none run. The program must reach an
// event check (or be parked) for its thread to leave. The flags are left as the stop left
// them: the caller resets them.
void stop_runtime_threads_for_tests();
