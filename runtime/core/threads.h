// Process-wide flags of the running program and the threads that share them. Each flag is
// written by one thread and polled by another with short sleeps; none is guarded by a lock.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<std::int32_t> threads_running;
extern std::atomic<std::int32_t> window_allowed;
extern std::atomic<std::int32_t> window_exists;
extern std::atomic<std::int32_t> screen_hidden;
extern std::atomic<std::int32_t> fbo_supported;
extern std::atomic<std::uint8_t> program_done;
extern std::atomic<std::uint8_t> stop_requested;
// Bit 0: program thread parked; bit 1: event-timer thread ended.
extern std::atomic<std::int32_t> threads_parked;
// Bit 0: the window's close button; bit 1: Ctrl+Break while exit_polling is set.
extern std::atomic<std::int32_t> exit_request_bits;
extern std::atomic<std::int32_t> exit_polling;
// Incremented after every production pass of the frame thread; bit 3 drives blinking.
extern std::atomic<std::int32_t> frame_counter;
extern std::atomic<std::int32_t> retrace_latch;
extern std::atomic<std::int32_t> in_retrace;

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

// Program thread only: marks the thread parked and sleeps for ever; the frame thread's
// shutdown ends the process around it.
[[noreturn]] void park_program_thread();

// Starts the program, event-timer and frame threads (in that order, threads_running set
// between the second and the third). The program thread runs program, which ends in
// end_program; a program that returns is parked all the same. Main thread, once.
void start_runtime_threads(void (*program)());

// Ends the process with status after flushing the standard streams; exit handlers and
// static destructors do not run, because other threads still use the runtime. Any thread.
// Test seam: set_process_exit replaces the exit so that a test process can observe a
// shutdown instead of dying (the calling thread then sleeps for ever); nullptr restores
// the real exit.
[[noreturn]] void end_process(int status);
void set_process_exit(void (*handler)(int status));
// Runs in end_process just before the process ends, on whichever thread ends it: gives the
// terminal back its modes and screen. Main thread, before the runtime threads start.
void set_exit_cleanup(void (*cleanup)());
