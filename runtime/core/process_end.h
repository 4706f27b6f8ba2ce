// SPDX-License-Identifier: GPL-2.0-or-later
// The end of the process and the parking of the program thread: the last step of every
// way the program ends, reachable from every layer (a critical error ends the process from
// wherever it arises).
#pragma once

// Ends the process with status after flushing the standard streams; exit handlers and
// static destructors do not run, because other threads still use the runtime. Any thread.
// Test seam: set_process_exit replaces the exit so that a test process can observe a
// shutdown instead of dying (the calling thread then sleeps for ever); nullptr restores
// the real exit.
[[noreturn]] void end_process(int status);
void set_process_exit(void (*handler)(int status));
// Run in end_process just before the process ends, on whichever thread ends it, in this
// order: each flush in the order added (the outlets of the screen reading write what they
// still hold, each within a short bound of its own), then the one cleanup, which gives the
// terminal back its modes and screen, last, so that nothing is written after it. Main
// thread, before the runtime threads start. Up to a few flushes; more are ignored.
void add_exit_flush(void (*flush)());
void set_exit_cleanup(void (*cleanup)());

// Program thread only: marks the thread parked and sleeps for ever; the frame thread's
// shutdown ends the process around it.
[[noreturn]] void park_program_thread();

// Test seam: once set, a thread parked by park_program_thread, or kept by end_process after
// a replaced exit, leaves by throwing thread_leave, which the runtime's thread functions
// catch, so that a test can join the runtime's threads and start them again. Cleared by
// reset_process_end_for_tests, with the exit handler, the flushes and the cleanup.
struct thread_leave {};
void set_threads_leave_for_tests();
bool threads_leaving_for_tests();
void reset_process_end_for_tests();
