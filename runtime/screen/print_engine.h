// SPDX-License-Identifier: GPL-2.0-or-later
// The print engine: text onto the write page at its cursor, in its current colours, with
// the control bytes of a 1980s console, wrapping at the right edge and scrolling the text
// window. Program thread only. None of these functions releases its string argument (the
// statement's string_cleanup does), and all return at once while a runtime error is pending.
#pragma once

#include <cstdint>

struct string_value;

// Prints every byte of text (any length, 0 included), then ends the line when
// new_line_after is 1. On the console image the bytes go to standard output instead.
void print_string(string_value* text, std::int32_t new_line_after);

// Starts a new line first when text would not fit on the rest of the current row.
void print_fit_check(string_value* text);

// Cursor to column 1 of the next row, scrolling the text window when it leaves it.
void new_line();

// Writes code AND 255 at the cursor in the current colours; the cursor stays.
void put_character(std::int32_t code);

// Advances to the next 14-column print zone.
void next_print_zone();
