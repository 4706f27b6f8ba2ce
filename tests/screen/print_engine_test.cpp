// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/print_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/clock.h"
#include "runtime/core/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/string_value.h"
#include "tests/support/screen_text.h"

namespace {

using print_engine = headless_screen;

// One call to print_text: the bytes to print and whether a line end follows them.
struct print_step {
    std::string text;
    bool new_line_after;
};

// A table row gives the starting cursor, the prints made in order, the cursor expected afterwards
// and the exact text of chosen rows. Rows not named in expected_rows are not checked.
struct print_case {
    const char* name;
    std::int32_t start_row;
    std::int32_t start_column;
    std::vector<print_step> steps;
    // Read as column, row, then the deferred-wrap flag. For example, placing row 4 column 10 and
    // printing seven bytes expects {17, 4, 0}.
    cursor_state expected_cursor;
    std::map<std::int32_t, std::string> expected_rows;
};

// Exactly one 80-column row, so printing it leaves the cursor on column 80 with the wrap deferred.
const std::string eighty(80, 'X');
// 100 bytes whose first 80 and last 20 differ, so the rows show where the wrap split the item.
const std::string hundred = std::string(80, 'L') + std::string(20, 'R');

// Holds every pause passed to record_sleep. It persists across tests, so the bell test clears it
// first.
std::vector<std::int64_t> recorded_sleeps;

// Sleep hook for a clock_source: it records the requested pause in milliseconds and returns at
// once.
void record_sleep(std::int64_t ms) {
    recorded_sleeps.push_back(ms);
}

}  // namespace

TEST_F(print_engine, prints_wraps_and_ends_lines) {
    // In the deferred-wrap cases the cursor stays on column 80 with its flag set until the next
    // byte, line end or wrap resolves it. An empty print keeps the flag. An empty line end after
    // it moves only one row, so row 3 stays blank. For "A\n" plus a line end, the newline byte
    // ends row 1 and the requested line end then ends row 2, giving {1, 3, 0}.
    const print_case cases[] = {
        {"full row with a line end takes one row",
         1,
         1,
         {{eighty, true}},
         {1, 2, 0},
         {{1, eighty}, {2, ""}}},
        {"full row without a line end defers the wrap",
         1,
         1,
         {{eighty, false}},
         {80, 1, 1},
         {{1, eighty}, {2, ""}}},
        {"text after a deferred wrap starts the next row",
         1,
         1,
         {{eighty, false}, {"X", false}},
         {2, 2, 0},
         {{1, eighty}, {2, "X"}}},
        {"empty line end after a deferred wrap moves one row",
         1,
         1,
         {{eighty, false}, {"", true}},
         {1, 2, 0},
         {{1, eighty}, {2, ""}, {3, ""}}},
        {"empty print after a deferred wrap keeps it",
         1,
         1,
         {{eighty, false}, {"", false}},
         {80, 1, 1},
         {{2, ""}}},
        {"a long item wraps after column 80",
         1,
         1,
         {{hundred, false}},
         {21, 2, 0},
         {{1, std::string(80, 'L')}, {2, std::string(20, 'R')}}},
        {"a long item with a line end",
         1,
         1,
         {{hundred, true}},
         {1, 3, 0},
         {{2, std::string(20, 'R')}}},
        {"carriage return and line feed each end a line",
         1,
         1,
         {{"A\r\nB", false}},
         {2, 3, 0},
         {{1, "A"}, {2, ""}, {3, "B"}}},
        {"a line end after a control byte that ended the line",
         1,
         1,
         {{"A\n", true}},
         {1, 3, 0},
         {{1, "A"}}},
        {"items continue on the same row",
         4,
         10,
         {{"ONE", false}, {" TWO", false}},
         {17, 4, 0},
         {{4, "         ONE TWO"}}},
        {"backspace is a glyph", 1, 1, {{"\b", false}}, {2, 1, 0}, {{1, "\b"}}},
        {"bytes 0 to 6 and 14 to 27 are glyphs",
         1,
         1,
         {{std::string("\0\1\2\3\4\5\6\16\33", 9), false}},
         {10, 1, 0},
         {{1, std::string("\0\1\2\3\4\5\6\16\33", 9)}}},
        {"bytes 127 to 255 are glyphs",
         1,
         1,
         {{"\x7F\x80\xB0\xDB\xFF", false}},
         {6, 1, 0},
         {{1, "\x7F\x80\xB0\xDB\xFF"}}},
        {"a full last row defers its wrap",
         25,
         78,
         {{"ABC", false}},
         {80, 25, 1},
         {{25, std::string(77, ' ') + "ABC"}}},
        {"wrapping off the last row scrolls the window",
         25,
         78,
         {{"ABCD", false}},
         {2, 24, 0},
         {{25, std::string(77, ' ') + "ABC"}, {24, "D"}, {1, ""}}},
    };
    // The last case prints ABCD at row 25 column 78. ABC fills columns 78 to 80, then D wraps off
    // the last row. The window, rows 1 to 24, scrolls, D lands on row 24 column 1, and row 25
    // keeps ABC.
    for (const print_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilding per case resets page, cursor and colours, so no case sees what an earlier one
        // printed.
        rebuild_text_screen();
        place_cursor(c.start_row, c.start_column);
        for (const print_step& step : c.steps) {
            print_text(step.text, step.new_line_after);
        }
        EXPECT_EQ(cursor(), c.expected_cursor);
        for (const auto& [row, text] : c.expected_rows) {
            // The whole screen text is attached to a failure to show where the bytes went instead.
            EXPECT_EQ(screen_row(row), text) << "row " << row << "\n" << screen_text();
        }
    }
}

TEST_F(print_engine, tabs_advance_to_the_column_after_a_multiple_of_8) {
    struct tab_case {
        const char* name;
        std::int32_t columns;
        std::int32_t start_column;
        bool new_line_after;
        cursor_state expected_cursor;
        // How many cells, starting at start_column, the tab must turn into spaces.
        std::int32_t spaces;
    };
    // The stop after column c is the next multiple of 8 plus 1, cut at the page's last column.
    // From column 73 the stop 81 lies past 80, so eight spaces fill 73 to 80 and the wrap is
    // deferred. On a 7-column page from column 1, the stop 9 is cut to 7 spaces. On a 1-column
    // page the one cell is the whole tab.
    const tab_case cases[] = {
        {"tab at column 1", 80, 1, false, {9, 1, 0}, 8},
        {"tab at column 8", 80, 8, false, {9, 1, 0}, 1},
        {"tab at column 9", 80, 9, false, {17, 1, 0}, 8},
        {"tab at column 12", 80, 12, false, {17, 1, 0}, 5},
        {"tab at column 73", 80, 73, false, {80, 1, 1}, 8},
        {"tab at column 73 with a line end", 80, 73, true, {1, 2, 0}, 8},
        {"tab at column 80", 80, 80, false, {80, 1, 1}, 1},
        {"tab on a 7-column page", 7, 1, false, {7, 1, 1}, 7},
        {"tab on a 7-column page with a line end", 7, 3, true, {1, 2, 0}, 5},
        {"tab on the last column of a 7-column page", 7, 7, false, {7, 1, 1}, 1},
        {"tab on a 1-column page", 1, 1, false, {1, 1, 1}, 1},
    };
    for (const tab_case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild_text_screen();
        if (c.columns != 80) {
            // Pages other than 80 columns are a 3-row image made the print destination.
            set_dest(create_image(c.columns, 3, 0, 1));
        }
        // Mark the row so that the spaces the tab prints are visible.
        print_text(std::string(static_cast<std::size_t>(c.columns), '.'));
        place_cursor(1, c.start_column);
        // Foreground 7 on background 1 gives attribute 0x17, checked on the first cell the tab
        // writes.
        set_color(7, 1, 0, 3);
        print_text("\t", c.new_line_after);
        EXPECT_EQ(pending_error, 0u);
        EXPECT_EQ(cursor(), c.expected_cursor);
        const std::string row = screen_row_full(1);
        EXPECT_EQ(row.substr(static_cast<std::size_t>(c.start_column - 1),
                             static_cast<std::size_t>(c.spaces)),
                  std::string(static_cast<std::size_t>(c.spaces), ' '));
        EXPECT_EQ(attribute_at(1, c.start_column), 0x17);
        const std::int32_t after = c.start_column + c.spaces;
        // The cell just past the last space must still hold its dot, so the tab wrote no more than
        // spaces cells. Past the page edge there is no such cell.
        if (after <= c.columns) {
            EXPECT_EQ(character_at(1, after), '.');
        }
    }
}

// The tab from column 73 only defers the wrap, so the X printed next starts row 2 and leaves the
// cursor on column 2.
TEST_F(print_engine, text_after_a_tab_at_column_73_goes_to_the_next_row) {
    place_cursor(1, 73);
    print_text("\t");
    print_text("X");
    EXPECT_EQ(screen_row(2), "X");
    EXPECT_EQ(cursor(), (cursor_state{2, 2, 0}));
}

TEST_F(print_engine, a_tab_that_overruns_a_narrow_page_continues_on_the_next_row) {
    const image_handle narrow = create_image(20, 3, 0, 1);
    set_dest(narrow);
    // On a 20-column page the stop after column 17 is 25, past the edge. The tab blanks columns 17
    // to 20, continues on row 2 and stops at column 9, raising no error.
    place_cursor(1, 17);
    print_text("\t");
    EXPECT_EQ(pending_error, 0u);
    EXPECT_EQ(cursor(), (cursor_state{9, 2, 0}));
    EXPECT_EQ(screen_row_full(2), std::string(20, ' '));
}

TEST_F(print_engine, a_line_end_on_the_window_bottom_scrolls_the_window_only) {
    number_the_rows();
    set_color(7, 4, 0, 3);
    // Row 24 is the default window's bottom. The line end scrolls rows 1 to 24 up by one and
    // blanks row 24 in the current colours (7 on 4 gives 0x47). Row 25 and its 0x07 are left
    // untouched.
    place_cursor(24, 1);
    print_text("", true);
    EXPECT_EQ(cursor(), (cursor_state{1, 24, 0}));
    for (std::int32_t row = 1; row <= 23; ++row) {
        EXPECT_EQ(screen_row(row), "ROW " + std::to_string(row + 1));
    }
    EXPECT_EQ(screen_row(24), "");
    for (std::int32_t column = 1; column <= 80; ++column) {
        EXPECT_EQ(attribute_at(24, column), 0x47) << column;
    }
    EXPECT_EQ(screen_row(25), "ROW 25");
    EXPECT_EQ(attribute_at(25, 1), 0x07);
}

TEST_F(print_engine, a_line_end_on_the_last_row_scrolls_the_window_and_lands_on_its_bottom) {
    number_the_rows();
    // Row 25 lies below the window. A line end there still scrolls only the window and puts the
    // cursor on its bottom row, 24, at column 1.
    place_cursor(25, 7);
    new_line();
    EXPECT_EQ(cursor(), (cursor_state{1, 24, 0}));
    EXPECT_EQ(screen_row(1), "ROW 2");
    EXPECT_EQ(screen_row(24), "");
    EXPECT_EQ(screen_row(25), "ROW 25");
}

TEST_F(print_engine, a_narrow_window_scrolls_without_touching_the_rows_around_it) {
    number_the_rows();
    // With the window at rows 5 to 10, the scroll moves rows 6 to 10 up by one. Old row 10, with
    // NEW over its start, becomes row 9 as "NEW 10", and row 10 is blanked. Rows 4 and 11 keep
    // their text.
    view_print(5, 10, 1);
    place_cursor(10, 1);
    print_text("NEW", true);
    EXPECT_EQ(cursor(), (cursor_state{1, 10, 0}));
    EXPECT_EQ(screen_row(4), "ROW 4");
    EXPECT_EQ(screen_row(5), "ROW 6");
    EXPECT_EQ(screen_row(9), "NEW 10");
    EXPECT_EQ(screen_row(10), "");
    EXPECT_EQ(screen_row(11), "ROW 11");
}

TEST_F(print_engine, a_one_row_window_scrolls_by_clearing_it) {
    // A one-row window has nothing to move up, so the line end only blanks row 3 and returns to
    // its column 1.
    view_print(3, 3, 1);
    print_text("GONE", true);
    EXPECT_EQ(screen_row(3), "");
    EXPECT_EQ(cursor(), (cursor_state{1, 3, 0}));
}

TEST_F(print_engine, cursor_control_bytes) {
    struct control_case {
        const char* name;
        char byte;
        std::int32_t row;
        std::int32_t column;
        cursor_state expected;
    };
    // Bytes 28 to 31 move right, left, up and down, stopping at the window's edges. On row 25,
    // outside the window, only right moves, and only along that row. Byte 11 goes home, and both
    // 10 and 13 start the next row at column 1.
    const control_case cases[] = {
        {"right in a row", 28, 3, 5, {6, 3, 0}},
        {"right at the row end goes to the next row", 28, 3, 80, {1, 4, 0}},
        {"right at the end of the window bottom stays", 28, 24, 80, {80, 24, 0}},
        {"right at the end of the last row stays", 28, 25, 80, {80, 25, 0}},
        {"right on the last row", 28, 25, 5, {6, 25, 0}},
        {"left in a row", 29, 3, 5, {4, 3, 0}},
        {"left at column 1 of the window top stays", 29, 1, 1, {1, 1, 0}},
        {"left at column 1 goes to the row above", 29, 5, 1, {80, 4, 0}},
        {"left at column 1 below the window stays", 29, 25, 1, {1, 25, 0}},
        {"up inside the window", 30, 5, 9, {9, 4, 0}},
        {"up at the window top stays", 30, 1, 9, {9, 1, 0}},
        {"up below the window stays", 30, 25, 9, {9, 25, 0}},
        {"down inside the window", 31, 5, 9, {9, 6, 0}},
        {"down at the window bottom stays", 31, 24, 9, {9, 24, 0}},
        {"down below the window stays", 31, 25, 9, {9, 25, 0}},
        {"home", 11, 12, 40, {1, 1, 0}},
        {"line feed", 10, 12, 40, {1, 13, 0}},
        {"carriage return", 13, 12, 40, {1, 13, 0}},
    };
    for (const control_case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild_text_screen();
        place_cursor(c.row, c.column);
        print_text(std::string(1, c.byte));
        EXPECT_EQ(cursor(), c.expected);
        // Twenty-five empty rows: control bytes move the cursor but never write a cell.
        EXPECT_EQ(screen_text(), std::string(25, '\n'));
    }
}

// The cursor's fields are signed 16-bit, so on a page 32767 cells wide or tall the column
// or row past the edge cannot be held even for a moment.
TEST_F(print_engine, the_cursor_stays_on_a_page_as_wide_or_tall_as_its_fields_reach) {
    // The largest value the signed 16-bit cursor fields can hold.
    constexpr std::int32_t most = 32767;
    struct place {
        std::int32_t row;
        std::int32_t column;
    };
    struct edge_case {
        const char* name;
        std::int32_t columns;
        std::int32_t rows;
        place start;
        const char* text;  // nullptr: next_print_zone instead of a print
        bool new_line_after;
        cursor_state expected;
        place first;  // where the first printed character ends up; row 0: nothing printed
    };
    // Two traces. On the wide page, A goes into column 32767 and B wraps to row 2, leaving the
    // cursor at column 2. On the 1-column page, A goes into row 32767 and B wraps off the last
    // row, so the window scrolls. A moves up to row 32766 and B takes the last row with its wrap
    // deferred.
    const edge_case cases[] = {
        {"text past the last column", most, 3, {1, most}, "AB", false, {2, 2, 0}, {1, most}},
        {"a deferred wrap", most, 3, {1, most}, "A", false, {most, 1, 1}, {1, most}},
        {"the last column and a line end", most, 3, {1, most}, "A", true, {1, 2, 0}, {1, most}},
        {"cursor right at the last column", most, 3, {1, most}, "\x1c", false, {1, 2, 0}, {}},
        {"a tab in the last column", most, 3, {1, most}, "\t", false, {9, 2, 0}, {}},
        {"a print zone from the last column", most, 3, {1, most}, nullptr, false, {most, 1, 1}, {}},
        {"a line end on the last row", 2, most, {most, 1}, "A", true, {1, most, 0}, {most - 1, 1}},
        {"a one-column page", 1, most, {most, 1}, "AB", false, {1, most, 1}, {most - 1, 1}},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild_text_screen();
        set_dest(create_image(c.columns, c.rows, 0, 1));
        ASSERT_EQ(pending_error, 0u);
        // view_print with nothing given resets the window to the whole page, so the last row is
        // also the window's bottom.
        view_print(0, 0, 0);
        place_cursor(c.start.row, c.start.column);
        if (c.text != nullptr) {
            print_text(c.text, c.new_line_after);
        } else {
            next_print_zone();
        }
        EXPECT_EQ(cursor(), c.expected);
        if (c.first.row != 0) {
            // c.text is not null here, because only printing cases name a first position.
            EXPECT_EQ(character_at(c.first.row, c.first.column), c.text[0]);
        }
    }
}

TEST_F(print_engine, home_goes_to_the_top_of_the_window) {
    view_print(5, 10, 1);
    place_cursor(8, 30);
    // Byte 11 goes to column 1 of the window's top row, 5, not the page's first row.
    print_text("\v");
    EXPECT_EQ(cursor(), (cursor_state{1, 5, 0}));
}

TEST_F(print_engine, form_feed_clears_the_window_and_the_last_row) {
    number_the_rows();
    // The form feed blanks the window rows 5 to 10 and row 25 in the current colours (14 on 1
    // gives 0x1E) and homes the cursor. Rows 1 to 4 and 11 to 24 keep their text and 0x07.
    view_print(5, 10, 1);
    set_color(14, 1, 0, 3);
    place_cursor(7, 7);
    print_text("\f");
    EXPECT_EQ(cursor(), (cursor_state{1, 5, 0}));
    for (std::int32_t row = 1; row <= 25; ++row) {
        const bool cleared = (row >= 5 && row <= 10) || row == 25;
        EXPECT_EQ(screen_row(row), cleared ? "" : "ROW " + std::to_string(row)) << row;
        EXPECT_EQ(attribute_at(row, 40), cleared ? 0x1E : 0x07) << row;
    }
}

TEST_F(print_engine, form_feed_then_text_prints_at_the_window_top) {
    number_the_rows();
    // With the default window the form feed clears row 25 as well, and TOP starts on row 1.
    print_text("\fTOP");
    EXPECT_EQ(screen_row(1), "TOP");
    EXPECT_EQ(screen_row(2), "");
    EXPECT_EQ(screen_row(25), "");
}

TEST_F(print_engine, bell_prints_nothing_and_pauses_250_ms) {
    recorded_sleeps.clear();
    // Only the sleep hook is set. The bell must call it once with 250 and write no cell, so B
    // follows A directly.
    const clock_source fake{nullptr, record_sleep, nullptr, nullptr};
    set_clock_source(&fake);
    print_text("A\aB");
    // Clearing the source right after the print keeps the hook to this test's bell.
    set_clock_source(nullptr);
    EXPECT_EQ(screen_row(1), "AB");
    EXPECT_EQ(cursor(), (cursor_state{3, 1, 0}));
    EXPECT_EQ(recorded_sleeps, std::vector<std::int64_t>{250});
}

TEST_F(print_engine, attribute_follows_the_colours) {
    struct colour_case {
        std::uint32_t foreground;
        std::uint32_t background;
        std::uint8_t attribute;
    };
    // The attribute is the background times 16 plus the low four bits of the foreground. Bit 7 is
    // set for foregrounds 16 to 31, and backgrounds keep only their low three bits. For 16 on 7:
    // 0x80 + 0x70 + 0 = 0xF0. For 15 on 9: 9 folds to 1, giving 0x1F.
    const colour_case cases[] = {
        {7, 0, 0x07}, {8, 0, 0x08}, {14, 1, 0x1E}, {31, 0, 0x8F}, {16, 7, 0xF0}, {15, 9, 0x1F},
    };
    for (const colour_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.foreground) + " on " + std::to_string(c.background));
        place_cursor(1, 1);
        set_color(c.foreground, c.background, 0, 3);
        print_text("X");
        // A text cell holds the character in its low byte and the attribute in its high byte.
        EXPECT_EQ(cell_at(1, 1), static_cast<text_cell>('X' | (c.attribute << 8)));
        EXPECT_EQ(text_attribute(write_image()), c.attribute);
    }
}

TEST_F(print_engine, put_character_writes_one_cell_and_keeps_the_cursor) {
    place_cursor(3, 4);
    set_color(2, 0, 0, 3);
    // Only the low byte of 0x141 is stored, giving 0x41 with attribute 0x02 (foreground 2 on 0).
    // The cursor stays on the cell written.
    put_character(0x141);
    EXPECT_EQ(cell_at(3, 4), 0x0241);
    EXPECT_EQ(cursor(), (cursor_state{4, 3, 0}));
}

TEST_F(print_engine, fit_check_starts_a_new_line_only_when_the_item_would_not_fit) {
    struct fit_case {
        const char* name;
        std::int32_t column;
        std::int32_t wrap_pending;
        std::size_t length;
        cursor_state expected;
    };
    // An item of n bytes at column c fits when c + n - 1 is at most 80. So 71 + 10 - 1 = 80 stays,
    // while 72 + 10 - 1 = 81 moves to row 6 column 1. A 100-byte item at column 1, an empty item
    // and any item with a wrap already pending leave the cursor alone.
    const fit_case cases[] = {
        {"10 bytes at column 71 end on column 80", 71, 0, 10, {71, 5, 0}},
        {"10 bytes at column 72 do not fit", 72, 0, 10, {1, 6, 0}},
        {"100 bytes at column 1 are never moved", 1, 0, 100, {1, 5, 0}},
        {"a pending wrap starts the line itself", 80, 1, 10, {80, 5, 1}},
        {"an empty item at column 80", 80, 0, 0, {80, 5, 0}},
        {"one byte at column 80", 80, 0, 1, {80, 5, 0}},
        {"two bytes at column 80", 80, 0, 2, {1, 6, 0}},
    };
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.name);
        place_cursor(5, c.column);
        // The flag is written straight into the page record, since nothing is printed here to set
        // it.
        write_image().wrap_pending = static_cast<std::uint8_t>(c.wrap_pending);
        const std::string text(c.length, 'F');
        string_value value{};
        // The check takes a string_value, so one is pointed at the std::string's bytes. text
        // outlives the call.
        value.data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
        value.length = static_cast<std::int32_t>(text.size());
        print_fit_check(&value);
        EXPECT_EQ(cursor(), c.expected);
    }
}

TEST_F(print_engine, fit_check_counts_control_bytes) {
    const clock_source fake{nullptr, record_sleep, nullptr, nullptr};
    // This source receives the four bells' pauses.
    set_clock_source(&fake);
    place_cursor(1, 75);
    // Seven bytes from column 75 reach column 81, so the item starts on row 2. This happens
    // although the bells print nothing and ABC alone would fit.
    print_item("AB\a\a\a\aC");
    set_clock_source(nullptr);
    EXPECT_EQ(screen_row(1), "");
    EXPECT_EQ(screen_row(2), "ABC");
}

TEST_F(print_engine, a_100_byte_item_at_column_1_wraps_after_column_80) {
    // The fit check leaves a 100-byte item at column 1, so it wraps after column 80.
    print_item(hundred);
    EXPECT_EQ(screen_row(1), std::string(80, 'L'));
    EXPECT_EQ(screen_row(2), std::string(20, 'R'));
}

TEST_F(print_engine, print_zones_are_14_columns_wide) {
    struct zone_case {
        std::int32_t column;
        cursor_state expected;
    };
    // Zones start at columns 1, 15, 29, 43 and 57. From 57 or later the cursor goes to column 80,
    // and from column 80 itself the wrap is deferred.
    const zone_case cases[] = {
        {1, {15, 1, 0}},  {2, {15, 1, 0}},  {14, {15, 1, 0}}, {15, {29, 1, 0}}, {43, {57, 1, 0}},
        {57, {80, 1, 0}}, {66, {80, 1, 0}}, {79, {80, 1, 0}}, {80, {80, 1, 1}},
    };
    for (const zone_case& c : cases) {
        SCOPED_TRACE("from column " + std::to_string(c.column));
        rebuild_text_screen();
        place_cursor(1, c.column);
        next_print_zone();
        EXPECT_EQ(cursor(), c.expected);
    }
}

TEST_F(print_engine, a_print_zone_after_a_deferred_wrap_is_the_next_row) {
    print_text(eighty);
    // The zone move resolves the deferred wrap by starting row 2, stays at its column 1 and writes
    // nothing there.
    next_print_zone();
    EXPECT_EQ(cursor(), (cursor_state{1, 2, 0}));
    EXPECT_EQ(screen_row(2), "");
}

TEST_F(print_engine, nothing_is_printed_while_an_error_is_pending) {
    place_cursor(5, 71);
    // With pending_error set, none of the five printing calls writes a cell or moves the cursor
    // from row 5 column 71.
    pending_error = 9;
    print_text("IGNORED", true);
    print_item("IGNORED TOO");
    new_line();
    put_character('Z');
    next_print_zone();
    pending_error = 0;
    EXPECT_EQ(screen_text(), std::string(25, '\n'));
    EXPECT_EQ(cursor(), (cursor_state{71, 5, 0}));
}

TEST_F(print_engine, the_console_image_prints_to_standard_output) {
    const image_handle console = create_image(80, 25, 0, 1);
    // The record is reached through the negated handle, as everywhere image_at is used here.
    image_at(-console).is_console = 1;
    set_dest(console);
    testing::internal::CaptureStdout();
    // A console image sends its bytes to standard output instead of its cells. The NUL byte ends
    // the first item's output, the line end becomes a newline, and row 1 and the cursor stay as
    // they were.
    print_text(std::string("ABC\0DEF", 7), true);
    print_text("GH");
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "ABC\nGH");
    EXPECT_EQ(screen_row(1), "");
    EXPECT_EQ(cursor(), (cursor_state{1, 1, 0}));
}

TEST_F(print_engine, printing_leaves_pixel_images_alone) {
    // For an image made with 13 as its third argument, every printing call must leave all 128 data
    // bytes zero, the cursor at 1, 1 and no error.
    const image_handle pixels = create_image(16, 8, 13, 1);
    set_dest(pixels);
    print_text("TEXT\t\f", true);
    put_character('Q');
    new_line();
    next_print_zone();
    EXPECT_EQ(pending_error, 0u);
    for (std::size_t byte = 0; byte < 16 * 8; ++byte) {
        EXPECT_EQ(image_at(-pixels).data[byte], 0) << byte;
    }
    EXPECT_EQ(image_at(-pixels).cursor_x, 1);
    EXPECT_EQ(image_at(-pixels).cursor_y, 1);
}
