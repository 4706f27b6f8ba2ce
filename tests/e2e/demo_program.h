// SPDX-License-Identifier: GPL-2.0-or-later
// What the end-to-end demo programs (runtime_demo in the window, terminal_demo in the
// terminal) share: they run on the live runtime and end every statement with the event
// check, as a compiled program does.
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
