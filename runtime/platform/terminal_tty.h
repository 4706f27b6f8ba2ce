// SPDX-License-Identifier: GPL-2.0-or-later
// The controlling terminal on standard input and output: raw mode, its size, writing to it
// and giving it back exactly as it was found, from any way the process can end.
#pragma once

#include <cstdint>
#include <string>

// Whether standard input and standard output are both terminals.
bool standard_streams_are_terminals();

// Saves the terminal's modes, switches it to raw mode (no echo, no line editing, no signal
// or flow-control characters, 8-bit input) and writes enter. From then on
// restore_terminal puts back the saved modes and writes leave, after style_reset once
// note_cursor_styled has been called. Returns false when the modes cannot be read or set
// (or a sequence is longer than the 128 bytes kept for the signal handlers).
// Main thread, once.
bool open_terminal(const std::string& enter, const std::string& leave,
                   const std::string& style_reset);
// The cursor's shape has been changed: the restore resets it. Any thread.
void note_cursor_styled();

// Gives the terminal back: the saved modes and the leave bytes, once; later calls do
// nothing. Waits for a write in progress on another thread to finish, so the leave bytes
// come last. Any thread.
void restore_terminal();
// The same from a signal handler: does not wait, only async-signal-safe calls.
void restore_terminal_from_signal();

struct terminal_size {
    std::int32_t columns;
    std::int32_t rows;
};
// The terminal's size now; 0 x 0 when it cannot be read.
terminal_size read_terminal_size();

// Writes all of bytes to standard output while the program holds the terminal (not after
// it was given back, nor while it is lent to the shell). Returns false only when a write
// failed: the terminal is gone. Main thread (one writer).
bool write_terminal(const std::string& bytes);

// Whether the program holds the terminal: opened, neither lent nor given back. Any thread.
bool terminal_held();
// Whether the terminal is lent to the shell (see lend_terminal). Any thread.
bool terminal_lent();
// Whether this process's group is the terminal's foreground group, the only one that may
// change its modes or write to it without being stopped (SIGTTOU).
bool in_terminal_foreground();
// Lends the terminal to the shell before the program stops: the saved modes and the leave
// bytes, as restore_terminal gives them, but to be taken again. Main thread.
void lend_terminal();
// Takes the terminal again after a stop, when the process is in its foreground group:
// raw mode and the enter bytes, after which the whole page must be drawn again. Also takes
// a terminal that was never lent over again. Returns whether it did. Main thread.
bool take_terminal_again();

// Test seam: forgets the saved modes and sequences, and who holds the terminal, as at
// process start; the terminal itself is not touched. Main thread.
void reset_terminal_tty_for_tests();
