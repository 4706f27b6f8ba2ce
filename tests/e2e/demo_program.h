// SPDX-License-Identifier: GPL-2.0-or-later
// What the end-to-end demo programs (runtime_demo in the window, terminal_demo in the
// terminal, web_demo in the page) share: they run on the live runtime and end every statement with
// the event check, as a compiled program does.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::int32_t demo_enter_key = 13;

// The end of a statement: temporary strings freed, and a pending error, pause or closing
// window dealt with under the next line number.
void statement_end();
// Prints text and a line break, as one statement.
void print_line(const std::string& text);
// The next keystroke of read_key as its byte values ("" when none), e.g. "97" or "0 72";
// *enter tells whether it was Enter. One statement.
std::string next_keystroke(bool* enter);
// Waits, a pass at a time, for any keystroke.
void wait_for_key();
// Prints the byte values of each keystroke ("KEY 0 72") until Enter.
void echo_keystrokes_until_enter();
// Error 5 on the next key, then error 13 on the key after: the boxes of a presenter, the
// first answered to go on and the second to end the program. Ends the program if both
// are answered to go on.
void raise_two_errors_on_keys();
