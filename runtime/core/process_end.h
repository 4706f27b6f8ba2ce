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
// Runs in end_process just before the process ends, on whichever thread ends it: gives the
// terminal back its modes and screen. Main thread, before the runtime threads start.
void set_exit_cleanup(void (*cleanup)());

// Program thread only: marks the thread parked and sleeps for ever; the frame thread's
// shutdown ends the process around it.
[[noreturn]] void park_program_thread();
