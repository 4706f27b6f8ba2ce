// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the text screen in tests: a page turned into rows of text and attributes, so a
// screen assertion reads like the screen (EXPECT_EQ(screen_row(3), "> GO NORTH")), and
// the headless start that screen tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/screen/image.h"

// The runtime up to the built text screen, without threads or a window: low memory,
// strings, fonts and palettes, the image table and the 80 x 25 screen of eight pages.
void start_headless_screen();

// Builds the 80 x 25 screen anew on an already started runtime: every page blank, colour
// 7 on 0, cursor home, the tall switch armed and no error pending. For tables of cases
// that need a fresh screen per row.
void rebuild_text_screen();

// A fixture whose every test starts on the freshly built screen.
class headless_screen : public ::testing::Test {
protected:
    void SetUp() override { start_headless_screen(); }
};

// Where the next character goes on the write page.
struct cursor_state {
    std::int32_t column;
    std::int32_t row;
    std::int32_t wrap_pending;

    bool operator==(const cursor_state&) const = default;
};
std::ostream& operator<<(std::ostream& out, const cursor_state& state);
cursor_state cursor();
// Puts the write page's cursor at a 1-based row and column, with no wrap pending.
void place_cursor(std::int32_t row, std::int32_t column);
// Writes "ROW n" at the start of every row of the write page in its colours, then puts the
// cursor home, so that a test sees which rows moved.
void number_the_rows();

// Characters of one row (1-based) of the write page, trailing blanks trimmed.
std::string screen_row(std::int32_t row);
// The same row with all its columns.
std::string screen_row_full(std::int32_t row);
// A row of screen page n (created pages only), trailing blanks trimmed.
std::string page_row(std::int32_t page, std::int32_t row);
// Every row of the write page, trimmed; handy in failure messages.
std::vector<std::string> screen_rows();
// The write page as text, one trimmed row per line.
std::string screen_text();

// The cell, character and attribute at a 1-based row and column of the write page.
text_cell cell_at(std::int32_t row, std::int32_t column);
std::uint8_t character_at(std::int32_t row, std::int32_t column);
std::uint8_t attribute_at(std::int32_t row, std::int32_t column);

// The cell at a 1-based row and column of any image.
text_cell image_cell(const image_record& image, std::int32_t row, std::int32_t column);
// A row of any text image, full width.
std::string image_row(const image_record& image, std::int32_t row);

// Prints text through print_string as the game prints an item (the bytes are not copied
// into a string value of the pool, so nothing needs cleaning up afterwards).
void print_text(std::string_view text, bool new_line_after = false);
// The game's form of one printed item: print_fit_check, then print_string without a line
// end.
void print_item(std::string_view text);
