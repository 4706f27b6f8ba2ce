// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's threads: the program, the frame thread and the event timer, and the
// interval-timer table that the event timer scans. The flags they share are in run_flags.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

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

// The threads' handles are kept so that a test can join them. Never destroyed: at the
// program's own end the threads still run when the process ends, and an exit handler must
// not destroy a joinable std::thread.
struct runtime_thread_handles {
    void (*program_routine)();
    std::thread* program;
    std::thread* event_timer;
    std::thread* frame;
};

// The threads' state. Trivially destructible: the event timer scans the table while the
// process ends.
struct thread_state {
    // The table's first block, which start-up puts in use; the table never grows here.
    interval_timer first_block[1];
    interval_timer* timer_table;
    std::atomic<std::int32_t> timer_count;
    // 1: the table is about to be enlarged and the scan must stop; 2: the scan has stopped.
    std::atomic<std::int32_t> timer_hold;
    runtime_thread_handles handles;
};
extern thread_state runtime_threads;

// The table by the names the rest of the runtime uses.
inline interval_timer*& timer_table = runtime_threads.timer_table;
inline std::atomic<std::int32_t>& timer_count = runtime_threads.timer_count;
inline std::atomic<std::int32_t>& timer_hold = runtime_threads.timer_hold;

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

// Test seam: stop_runtime_threads_for_tests, then an empty timer table, as at process start.
void reset_threads_for_tests();
