// SPDX-License-Identifier: GPL-2.0-or-later
// The arithmetic-fault signal (division by zero) ends the program with the critical error
// "Division by zero": its box, then the process's end. A signal handler may only make
// async-signal-safe calls, and the box needs far more (memory, a display connection, locks
// the interrupted thread may hold), so the handler only passes the signal to a thread that
// waits for it from the start; that thread shows the box and ends the process. The faulting
// thread waits for the end in the handler: returning would run the faulting instruction
// again. A SIGFPE sent by a process rather than raised by a faulting instruction is no
// division: it does what it did before the handler was installed (ends the process, or
// whatever the terminal's handler does with an ending signal).
#pragma once

// Starts the waiting thread and installs the handler; a second call does nothing. Main
// thread, before the program can fault, after any handler of SIGFPE that a signal sent to
// the process should reach.
void install_division_fault_handler();
