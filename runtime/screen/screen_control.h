// SPDX-License-Identifier: GPL-2.0-or-later
// Colour, clearing and cursor placement on the write page: the colours of the next
// characters, blanking, the cursor's place and shape, the scrolling text window and the
// text geometry. Program thread only. Out-of-range arguments raise error 5 and change
// nothing; every operation returns at once while a runtime error is pending.
#pragma once

#include <atomic>
#include <cstdint>

// Optional arguments follow a passed bit mask: bit 0 the first optional argument, and so
// on; an argument whose bit is clear is ignored whatever its value.

// passed bits: 0 foreground (0-31, 16-31 blinking), 1 background (0-15, folded onto 0-7),
// 2 border (ignored on text pages).
void set_color(std::uint32_t foreground, std::uint32_t background, std::uint32_t border,
               std::int32_t passed);

// passed bits: 0 method (0 whole page, 1 nothing on text, 2 window only; absent: window and
// last row), 1 fill colour (default the background). Homes the cursor to the window's top.
void clear_screen(std::int32_t method, std::uint32_t fill, std::int32_t passed);

// passed bits 0-4: row, column, visible (0/1), cursor start and stop scan lines (0-31).
// While screen_pages.auto_tall_screen (image.h) is set, a row past the window switches the
// screen to 80 x 50.
void locate_cursor(std::int32_t row, std::int32_t column, std::int32_t visible, std::int32_t start,
                   std::int32_t stop, std::int32_t passed);

// given 0: the whole page becomes the text window; otherwise rows top to bottom.
void view_print(std::int32_t top, std::int32_t bottom, std::int32_t given);

// Where the next character goes, a deferred wrap taken into account; 0 while an error is
// pending.
std::int32_t cursor_row();
std::int32_t cursor_column(std::int32_t ignored);

// target 0 is the screen; passed bits: 0 columns, 1 rows. A new geometry rebuilds every
// screen page (their contents are lost).
void set_width(std::int32_t target, std::int32_t columns, std::int32_t rows, std::int32_t passed);
