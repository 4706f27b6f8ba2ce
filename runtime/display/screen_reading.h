// SPDX-License-Identifier: GPL-2.0-or-later
// Screen reading: what the text page says, once, in reading order, for players who hear or
// feel the game rather than see it (a screen reader, a braille display, a script, a
// transcript). Fed by the cells frame production copies from the display page, so it works
// the same behind the window, the terminal and the page. A screen is said once it has
// settled; its rows that stand the same as on the screen said before, the ticking clock and
// the player's own echo are never said; decoration (rules, frames) is left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class reading_kind { screen, command, time };

// Called on the thread that produced the frame (frame thread, or the program thread in
// manual presentation). Must not block: copy the text and signal. text is UTF-8, lines
// separated by '\n', no trailing '\n'.
using reading_listener = void (*)(reading_kind kind, std::string_view text);

// Start-up, before the runtime threads run. Up to a few listeners (plain, transcript, page).
void add_reading_listener(reading_listener listener);

// Any thread: asks that the time left be said (reading_kind::time) at the next pass, and
// wakes a resting frame thread for it.
void request_time_reading();

// Whether any listener is registered: one relaxed load, so that a run with no outlet pays
// nothing else for the stream.
bool screen_reading_wanted();

// How one row of characters (CP437 codes) is said, as UTF-8: words separated by single
// spaces, decoration left out (words of no letter or digit built on a run of one
// character, and frame characters at a word's edges: /, \, | and line drawing); "" when
// no letter or digit is left.
std::string spoken_row_text(const std::uint8_t* characters, std::int32_t columns);

// How many times a changed screen has settled (whether or not it had anything to say):
// the plain mode gives the next line only once the screen the last one led to has.
std::uint32_t screens_settled();

// Producer side, on whichever thread runs produce_frame. The display page's cells
// (character and attribute bytes) as a pass copied them after finding them changed.
void read_page_cells(const std::uint8_t* cells, std::int32_t columns, std::int32_t rows);
// The end of every production pass, whether it made a frame or not: says a screen that has
// settled, and the time when it was asked for.
void settle_screen_reading();

// Producer side: whether nothing waits to be said (no screen still settling, no time
// asked for), so that passes may stop until the page changes.
bool screen_reading_at_rest();

// The end of the process, once no pass runs or will run (the frame thread's shutdown, after
// the program thread has parked: no other thread can touch the producer's side then, so no
// lock is needed and none is taken on a path every pass runs): reads the display page once
// more and says at once what changed and was not yet said, as if it had settled now. The
// outlets' exit flushes then write it.
void finish_screen_reading();

// Test seam: the time in milliseconds the stream settles by (clock_ms when null).
void set_screen_reading_clock_for_tests(std::int64_t (*now_ms)());
// Test seam: no listener, nothing said, as at process start.
void reset_screen_reading_for_tests();
