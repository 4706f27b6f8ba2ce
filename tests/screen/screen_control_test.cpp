// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/screen_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print_engine.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/screen_text.h"

namespace {

using screen_control = headless_screen;

}  // namespace

TEST_F(screen_control, set_color_sets_the_colours_of_later_printing) {
    struct colour_case {
        const char* name;
        std::uint32_t foreground;
        std::uint32_t background;
        std::uint32_t border;
        std::int32_t passed;
        std::uint32_t stored_foreground;
        std::uint32_t stored_background;
        std::uint8_t attribute;
    };
    // passed is a bit set: 1 foreground, 2 background, 4 border. Colours not passed keep the
    // rebuilt page's 7 on 0. A passed background keeps only its low three bits, so 9 gives 1 and
    // 15 gives 7. The border is accepted even at 99.
    const colour_case cases[] = {
        {"dark grey on black", 8, 0, 0, 3, 8, 0, 0x08},
        {"yellow on blue", 14, 1, 0, 3, 14, 1, 0x1E},
        {"blinking white", 31, 0, 0, 1, 31, 0, 0x8F},
        {"background 9 folds onto 1", 0, 9, 0, 2, 7, 1, 0x17},
        {"background 15 folds onto 7", 0, 15, 0, 2, 7, 7, 0x77},
        {"border ignored", 7, 0, 99, 7, 7, 0, 0x07},
        {"nothing passed", 3, 3, 3, 0, 7, 0, 0x07},
        {"an invalid value not passed is ignored", 99, 2, 0, 2, 7, 2, 0x27},
    };
    for (const colour_case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild_text_screen();
        set_color(c.foreground, c.background, c.border, c.passed);
        EXPECT_EQ(take_error(), 0u);
        EXPECT_EQ(write_image().foreground, c.stored_foreground);
        EXPECT_EQ(write_image().background, c.stored_background);
        // Printing one X shows the attribute the stored colours produce.
        print_text("X");
        EXPECT_EQ(attribute_at(1, 1), c.attribute);
        // draw_colour stays 7 in every case: set_color does not touch it.
        EXPECT_EQ(write_image().draw_colour, 7u);
    }
}

TEST_F(screen_control, set_color_refusals_are_error_5) {
    struct refusal_case {
        const char* name;
        std::uint32_t foreground;
        std::uint32_t background;
        std::int32_t passed;
    };
    // Foregrounds must be below 32 and backgrounds below 16. A negative foreground cast to
    // unsigned is far above 32. A bad background also blocks a good foreground, so nothing is
    // stored when any passed value is refused.
    const refusal_case cases[] = {
        {"foreground 32", 32, 0, 1},
        {"background 16", 0, 16, 2},
        {"negative foreground", static_cast<std::uint32_t>(-1), 0, 1},
        {"good foreground with a bad background", 3, 16, 3},
    };
    // Known colours are set first, so each refusal must leave 12 on 4 in place.
    set_color(12, 4, 0, 3);
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_color(c.foreground, c.background, 0, c.passed);
        EXPECT_EQ(take_error(), 5u);
        EXPECT_EQ(write_image().foreground, 12u);
        EXPECT_EQ(write_image().background, 4u);
    }
}

TEST_F(screen_control, colours_already_on_the_page_stay) {
    print_text("OLD");
    set_color(14, 1, 0, 3);
    // Colours apply only to later writes; the cell written before set_color keeps 0x07.
    EXPECT_EQ(attribute_at(1, 1), 0x07);
}

TEST_F(screen_control, clear_screen_by_method) {
    struct clear_case {
        const char* name;
        std::int32_t method;
        std::uint32_t fill;
        std::int32_t passed;
        std::int32_t view_top;
        std::int32_t view_bottom;
        const char* cleared_rows;  // one character per row: 'c' cleared, '.' kept
        // Attribute of cleared cells: foreground 7 on the fill's low three bits when a fill is
        // passed (0xFFFF gives 7, so 0x77), otherwise on the stored background 1.
        std::uint8_t attribute;
        cursor_state expected;
    };
    // clang-format off
    const clear_case cases[] = {
        {"no method, start-up window", 0, 0, 0, 1, 24,
         "ccccccccccccccccccccccccc", 0x17, {1, 1, 0}},
        {"no method, narrow window", 0, 0, 0, 5, 10,
         "....cccccc..............c", 0x17, {1, 5, 0}},
        {"method 0", 0, 0, 1, 5, 10,
         "ccccccccccccccccccccccccc", 0x17, {1, 5, 0}},
        {"method 1 clears nothing", 1, 0, 1, 5, 10,
         ".........................", 0x07, {1, 5, 0}},
        {"method 2, window only", 2, 0, 1, 5, 10,
         "....cccccc...............", 0x17, {1, 5, 0}},
        {"fill colour 4", 0, 4, 3, 1, 24,
         "ccccccccccccccccccccccccc", 0x47, {1, 1, 0}},
        {"fill colour 0xFFFF uses its low 3 bits", 0, 0xFFFF, 3, 1, 24,
         "ccccccccccccccccccccccccc", 0x77, {1, 1, 0}},
        {"fill given, method not", 0, 2, 2, 5, 10,
         "....cccccc..............c", 0x27, {1, 5, 0}},
    };
    // clang-format on
    for (const clear_case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild_text_screen();
        number_the_rows();
        view_print(c.view_top, c.view_bottom, 1);
        set_color(7, 1, 0, 3);
        // Starting at the window's bottom, column 30, shows the cursor really moves to column 1 of
        // the window's top.
        place_cursor(c.view_bottom, 30);
        clear_screen(c.method, c.fill, c.passed);
        EXPECT_EQ(take_error(), 0u);
        EXPECT_EQ(cursor(), c.expected);
        // A fill colour does not change the stored background, which stays 1.
        EXPECT_EQ(write_image().background, 1u);
        for (std::int32_t row = 1; row <= 25; ++row) {
            const bool cleared = c.cleared_rows[row - 1] == 'c';
            EXPECT_EQ(screen_row(row), cleared ? "" : "ROW " + std::to_string(row)) << row;
            // Column 80 is checked so the whole row, not just its start, is shown cleared.
            EXPECT_EQ(attribute_at(row, 80), cleared ? c.attribute : 0x07) << row;
        }
    }
}

TEST_F(screen_control, clear_screen_of_the_start_up_page_blanks_all_25_rows) {
    number_the_rows();
    place_cursor(12, 40);
    // On the start-up page, the window plus row 25 covers all 25 rows, down to a blank last cell.
    clear_screen(0, 0, 0);
    EXPECT_EQ(screen_text(), std::string(25, '\n'));
    EXPECT_EQ(cursor(), (cursor_state{1, 1, 0}));
    EXPECT_EQ(cell_at(25, 80), blank_cell);
}

TEST_F(screen_control, clear_screen_keeps_a_blinking_foreground) {
    set_color(20, 2, 0, 3);
    // Foreground 20 keeps its blink bit through the clear: 0x80 + 2 * 16 + 4 = 0xA4.
    clear_screen(0, 0, 1);
    EXPECT_EQ(attribute_at(10, 10), 0xA4);
}

TEST_F(screen_control, clear_screen_leaves_a_deferred_wrap_and_resets_drawing) {
    print_text(std::string(80, 'W'));
    write_image().draw_angle = 90.0;
    write_image().draw_scale = 3.0;
    // The clear keeps wrap_pending at 1 while resetting the drawing angle to 0 and the scale to 1.
    clear_screen(0, 0, 0);
    EXPECT_EQ(write_image().wrap_pending, 1);
    EXPECT_EQ(write_image().draw_angle, 0.0);
    EXPECT_EQ(write_image().draw_scale, 1.0);
}

TEST_F(screen_control, clear_screen_refusals_are_error_5_and_keep_the_page) {
    struct refusal_case {
        const char* name;
        std::int32_t method;
        std::uint32_t fill;
        std::int32_t passed;
    };
    // Methods outside 0 to 2 and fills above 0xFFFF are refused before any row or the cursor
    // changes.
    const refusal_case cases[] = {
        {"method 3", 3, 0, 1},
        {"method -1", -1, 0, 1},
        {"fill above the colour mask", 0, 0x10000, 3},
    };
    number_the_rows();
    place_cursor(7, 7);
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_screen(c.method, c.fill, c.passed);
        EXPECT_EQ(take_error(), 5u);
        EXPECT_EQ(screen_row(3), "ROW 3");
        EXPECT_EQ(cursor(), (cursor_state{7, 7, 0}));
    }
}

TEST_F(screen_control, locate_cursor_places_the_next_character) {
    locate_cursor(2, 32, 0, 0, 0, 3);
    EXPECT_EQ(take_error(), 0u);
    print_text("12:34");
    // Column 32 is offset 31 in the full row. Column 31 stays a space, so the text starts exactly
    // at column 32.
    EXPECT_EQ(screen_row_full(2).substr(31, 5), "12:34");
    EXPECT_EQ(character_at(2, 31), ' ');
}

TEST_F(screen_control, locate_cursor_accepted_cases) {
    struct locate_case {
        const char* name;
        std::int32_t row;
        std::int32_t column;
        std::int32_t passed;
        cursor_state expected;
    };
    // passed bit 1 gives the row and bit 2 the column. A coordinate not passed keeps the cursor's
    // row 3 or column 10. Row 25 is accepted although it lies outside the window, and the page
    // stays 25 rows tall.
    const locate_case cases[] = {
        {"row 25 lies outside the window but is the last row", 25, 1, 3, {1, 25, 0}},
        {"row only", 7, 0, 1, {10, 7, 0}},
        {"column only", 0, 44, 2, {44, 3, 0}},
        {"the window's bottom", 24, 80, 3, {80, 24, 0}},
    };
    for (const locate_case& c : cases) {
        SCOPED_TRACE(c.name);
        place_cursor(3, 10);
        locate_cursor(c.row, c.column, 0, 0, 0, c.passed);
        EXPECT_EQ(take_error(), 0u);
        EXPECT_EQ(cursor(), c.expected);
        EXPECT_EQ(write_image().height, 25);
    }
}

TEST_F(screen_control, locate_cursor_refusals_are_error_5_and_change_nothing) {
    struct refusal_case {
        const char* name;
        std::int32_t row;
        std::int32_t column;
        std::int32_t visible;
        std::int32_t start;
        std::int32_t stop;
        std::int32_t passed;
    };
    // passed bits 4, 8 and 16 give visibility, start and stop. Visibility 2 and -1, start 32 and
    // stops -1 and 40 are refused, as are a passed row or column of 0 and column 81. One bad value
    // refuses the whole call, so the good row 5 column 5 is not applied.
    const refusal_case cases[] = {
        {"row 0", 0, 1, 0, 0, 0, 3},       {"column 81", 1, 81, 0, 0, 0, 3},
        {"column 0", 0, 0, 0, 0, 0, 2},    {"visible 2", 0, 0, 2, 0, 0, 4},
        {"visible -1", 0, 0, -1, 0, 0, 4}, {"start 32", 0, 0, 0, 32, 0, 8},
        {"stop -1", 0, 0, 0, 0, -1, 16},   {"good row with a bad stop", 5, 5, 0, 0, 40, 19},
    };
    // Off, so that a refused row cannot switch the page to 50 rows instead.
    screen_pages.auto_tall_screen = false;
    place_cursor(3, 10);
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        locate_cursor(c.row, c.column, c.visible, c.start, c.stop, c.passed);
        EXPECT_EQ(take_error(), 5u);
        // Cursor and shape keep the page's values: row 3 column 10, hidden, start and stop 4.
        EXPECT_EQ(cursor(), (cursor_state{10, 3, 0}));
        EXPECT_EQ(write_image().cursor_visible, 0);
        EXPECT_EQ(write_image().cursor_start, 4);
        EXPECT_EQ(write_image().cursor_stop, 4);
    }
}

TEST_F(screen_control, a_row_above_the_window_is_error_5) {
    view_print(5, 10, 1);
    // view_print put the cursor at row 5 column 1. Row 4 lies above the window, so it is refused
    // and the cursor stays there.
    locate_cursor(4, 1, 0, 0, 0, 1);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(cursor(), (cursor_state{1, 5, 0}));
}

TEST_F(screen_control, a_row_past_the_window_without_the_tall_switch_is_error_5) {
    screen_pages.auto_tall_screen = false;
    view_print(5, 10, 1);
    // Without the switch, rows below the window are refused, except the last row, 25.
    locate_cursor(11, 1, 0, 0, 0, 1);
    EXPECT_EQ(take_error(), 5u);
    locate_cursor(25, 1, 0, 0, 0, 1);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(write_image().cursor_y, 25);
}

TEST_F(screen_control, the_tall_switch_keeps_the_old_rows_and_the_colours) {
    number_the_rows();
    set_color(14, 1, 0, 3);
    // With the switch on, row 30 of a 25-row page makes the page 80 by 50 over the same video
    // memory and keeps rows 1 to 25 and the colours. It blanks rows 26 to 50 and turns the switch
    // off.
    locate_cursor(30, 1, 0, 0, 0, 3);
    ASSERT_EQ(take_error(), 0u);
    EXPECT_FALSE(screen_pages.auto_tall_screen);
    const image_record& page = write_image();
    EXPECT_EQ(page.width, 80);
    EXPECT_EQ(page.height, 50);
    EXPECT_EQ(page.font, 8u);
    EXPECT_EQ(page.view_top, 1);
    EXPECT_EQ(page.view_bottom, 49);
    EXPECT_EQ(page.data, low_memory + video_area_offset);
    EXPECT_EQ(page.foreground, 14u);
    EXPECT_EQ(page.background, 1u);
    EXPECT_EQ(cursor(), (cursor_state{1, 30, 0}));
    for (std::int32_t row = 1; row <= 25; ++row) {
        EXPECT_EQ(screen_row(row), "ROW " + std::to_string(row)) << row;
    }
    for (std::int32_t row = 26; row <= 50; ++row) {
        EXPECT_EQ(screen_row(row), "") << row;
        EXPECT_EQ(cell_at(row, 1), blank_cell) << row;
    }
    print_text("NEW");
    EXPECT_EQ(screen_row(30), "NEW");
    EXPECT_EQ(attribute_at(30, 1), 0x1E);
    // The new height reaches all eight screen pages, not just the page being written.
    for (std::int32_t page_number = 0; page_number < 8; ++page_number) {
        EXPECT_EQ(image_at(page_slot(page_number)).height, 50) << page_number;
    }

    // Rows now go by the 50-row page: 51 is refused and 50 accepted.
    locate_cursor(51, 1, 0, 0, 0, 3);
    EXPECT_EQ(take_error(), 5u);
    locate_cursor(50, 1, 0, 0, 0, 3);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(write_image().cursor_y, 50);
}

TEST_F(screen_control, the_tall_switch_is_used_up_by_a_refused_row_or_column) {
    struct refusal_case {
        const char* name;
        std::int32_t row;
        std::int32_t column;
        std::int32_t passed;
    };
    const refusal_case cases[] = {
        {"row 51", 51, 1, 3},
        {"column 81", 30, 81, 3},
    };
    // A refused row 51 or column 81 turns the switch off while the page stays 25 rows, so a later
    // row 30 is refused too.
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild_text_screen();
        locate_cursor(c.row, c.column, 0, 0, 0, c.passed);
        EXPECT_EQ(take_error(), 5u);
        EXPECT_FALSE(screen_pages.auto_tall_screen);
        EXPECT_EQ(write_image().height, 25);
        locate_cursor(30, 1, 0, 0, 0, 3);
        EXPECT_EQ(take_error(), 5u);
        EXPECT_EQ(write_image().height, 25);
    }
}

TEST_F(screen_control, a_later_refusal_leaves_the_tall_switch_in_place) {
    // passed 7 gives row 40, column 5 and visibility 7. The row switches the page to 50 rows
    // before visibility 7 is refused, and the cursor does not move.
    locate_cursor(40, 5, 7, 0, 0, 7);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(write_image().height, 50);
    EXPECT_EQ(cursor(), (cursor_state{1, 1, 0}));
}

TEST_F(screen_control, the_last_row_does_not_use_the_tall_switch) {
    // Row 25 fits the 25-row page, so the switch stays on and the height stays 25.
    locate_cursor(25, 1, 0, 0, 0, 3);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_TRUE(screen_pages.auto_tall_screen);
    EXPECT_EQ(write_image().height, 25);
}

TEST_F(screen_control, cursor_visibility_and_shape_go_to_every_screen_page) {
    // passed 4 sets visibility, 24 sets start and stop, and 8 sets start alone. Each goes to all
    // eight screen pages, and the start-only call leaves stop at 7.
    locate_cursor(0, 0, 1, 0, 0, 4);
    EXPECT_EQ(take_error(), 0u);
    for (std::int32_t page = 0; page < 8; ++page) {
        EXPECT_EQ(image_at(page_slot(page)).cursor_visible, 1) << page;
    }
    locate_cursor(0, 0, 0, 0, 7, 24);
    EXPECT_EQ(take_error(), 0u);
    for (std::int32_t page = 0; page < 8; ++page) {
        const image_record& record = image_at(page_slot(page));
        EXPECT_EQ(record.cursor_start, 0) << page;
        EXPECT_EQ(record.cursor_stop, 7) << page;
        EXPECT_EQ(record.cursor_visible, 1) << page;
    }
    locate_cursor(0, 0, 0, 12, 0, 8);
    EXPECT_EQ(image_at(page_slot(5)).cursor_start, 12);
    EXPECT_EQ(image_at(page_slot(5)).cursor_stop, 7);
}

TEST_F(screen_control, cursor_shape_of_an_image_stays_with_the_image) {
    const image_handle handle = create_image(20, 5, 0, 1);
    set_dest(handle);
    // passed 28 sets visibility, start and stop on the destination image only. Screen page 0 stays
    // hidden with start 4.
    locate_cursor(0, 0, 1, 2, 3, 28);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(image_at(-handle).cursor_visible, 1);
    EXPECT_EQ(image_at(-handle).cursor_start, 2);
    EXPECT_EQ(image_at(page_slot(0)).cursor_visible, 0);
    EXPECT_EQ(image_at(page_slot(0)).cursor_start, 4);
}

TEST_F(screen_control, locate_cursor_and_the_deferred_wrap) {
    struct wrap_case {
        const char* name;
        std::int32_t row;
        std::int32_t column;
        std::int32_t passed;
        cursor_state expected;
    };
    // After 80 Ws on row 3, the wrap is deferred at column 80. Passing a row or a column clears
    // the flag and keeps the other coordinate. A call with neither leaves the flag reading 2.
    const wrap_case cases[] = {
        {"neither row nor column", 0, 0, 0, {80, 3, 2}},
        {"shape only", 0, 0, 8, {80, 3, 2}},
        {"row", 4, 0, 1, {80, 4, 0}},
        {"column", 0, 5, 2, {5, 3, 0}},
    };
    for (const wrap_case& c : cases) {
        SCOPED_TRACE(c.name);
        place_cursor(3, 1);
        print_text(std::string(80, 'W'));
        ASSERT_EQ(write_image().wrap_pending, 1);
        locate_cursor(c.row, c.column, 0, 0, 0, c.passed);
        EXPECT_EQ(take_error(), 0u);
        EXPECT_EQ(cursor(), c.expected);
    }
}

TEST_F(screen_control, cursor_row_and_column_follow_the_deferred_wrap) {
    struct report_case {
        const char* name;
        std::int32_t row;
        std::int32_t length;
        std::int32_t expected_row;
        std::int32_t expected_column;
    };
    // While the wrap is deferred, the reported position is where the next byte would go. After a
    // full row 3 that is row 4 column 1. After a full window bottom or last row it is row 24,
    // because that byte would scroll the window.
    const report_case cases[] = {
        {"short item", 3, 5, 3, 6},
        {"full row on row 3", 3, 80, 4, 1},
        {"full row on the window bottom", 24, 80, 24, 1},
        {"full last row", 25, 80, 24, 1},
    };
    for (const report_case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild_text_screen();
        locate_cursor(c.row, 1, 0, 0, 0, 3);
        print_text(std::string(static_cast<std::size_t>(c.length), 'C'));
        EXPECT_EQ(cursor_row(), c.expected_row);
        // The argument to cursor_column does not change the column reported in these cases.
        EXPECT_EQ(cursor_column(12345), c.expected_column);
    }
}

TEST_F(screen_control, view_print_sets_and_resets_the_window) {
    struct view_case {
        const char* name;
        std::int32_t top;
        std::int32_t bottom;
        std::int32_t given;
        std::int16_t view_top;
        std::int16_t view_bottom;
    };
    // given 0 resets the window to the whole page, rows 1 to 25, whatever top and bottom say.
    // Every accepted call homes the cursor to the window's top, clearing the wrap the 80 Vs
    // deferred.
    const view_case cases[] = {
        {"reset takes in the last row", 0, 0, 0, 1, 25},
        {"reset ignores the values", 9, 3, 0, 1, 25},
        {"rows 5 to 10", 5, 10, 1, 5, 10},
        {"one row", 25, 25, 1, 25, 25},
        {"whole page", 1, 25, 1, 1, 25},
    };
    for (const view_case& c : cases) {
        SCOPED_TRACE(c.name);
        place_cursor(12, 1);
        print_text(std::string(80, 'V'));
        view_print(c.top, c.bottom, c.given);
        EXPECT_EQ(take_error(), 0u);
        EXPECT_EQ(write_image().view_top, c.view_top);
        EXPECT_EQ(write_image().view_bottom, c.view_bottom);
        EXPECT_EQ(cursor(), (cursor_state{1, c.view_top, 0}));
    }
}

TEST_F(screen_control, view_print_refusals_are_error_5) {
    struct refusal_case {
        const char* name;
        std::int32_t top;
        std::int32_t bottom;
    };
    // top must be at least 1, and bottom at least top and at most 25. A refusal keeps the start-up
    // window 1 to 24 and the cursor.
    const refusal_case cases[] = {
        {"bottom above top", 10, 5},
        {"top 0", 0, 5},
        {"bottom past the page", 5, 26},
        {"top past the page", 26, 26},
    };
    place_cursor(7, 7);
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        view_print(c.top, c.bottom, 1);
        EXPECT_EQ(take_error(), 5u);
        EXPECT_EQ(write_image().view_top, 1);
        EXPECT_EQ(write_image().view_bottom, 24);
        EXPECT_EQ(cursor(), (cursor_state{7, 7, 0}));
    }
}

TEST_F(screen_control, set_width_rebuilds_the_screen_at_the_new_geometry) {
    struct width_case {
        const char* name;
        std::int32_t columns;
        std::int32_t rows;
        std::int32_t passed;
        std::int32_t width;
        std::int32_t height;
        std::uint32_t font;
    };
    // passed bit 1 gives the columns and bit 2 the rows; a value not passed stays 80 or 25. Each
    // call clears the page and homes the cursor. It also turns the tall switch off, makes
    // page_slot(0) the write page and puts the window on all rows but the last.
    const width_case cases[] = {
        {"80 x 50", 80, 50, 3, 80, 50, 8},  {"40 columns", 40, 0, 1, 40, 25, 17},
        {"43 rows", 0, 43, 2, 80, 43, 14},  {"40 x 43", 40, 43, 3, 40, 43, 15},
        {"42 rows", 80, 42, 3, 80, 42, 16}, {"41 x 60", 41, 60, 3, 41, 60, 8},
        {"40 x 50", 40, 50, 3, 40, 50, 9},
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild_text_screen();
        // LOST is printed first, so a blank row 1 shows the page was cleared.
        print_text("LOST");
        set_width(0, c.columns, c.rows, c.passed);
        EXPECT_EQ(take_error(), 0u);
        EXPECT_FALSE(screen_pages.auto_tall_screen);
        const image_record& page = write_image();
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
        EXPECT_EQ(page.font, c.font);
        EXPECT_EQ(page.view_bottom, c.height - 1);
        EXPECT_EQ(cursor(), (cursor_state{1, 1, 0}));
        EXPECT_EQ(screen_row(1), "");
        EXPECT_EQ(page_slot(0), screen_pages.write_page);
    }
}

TEST_F(screen_control, the_tallest_page_scrolls_its_window) {
    // A 1 by 32767 page has its window bottom at 32766. A line end there scrolls the window,
    // moving A up to row 32765, and leaves the cursor on 32766.
    set_width(0, 1, 32767, 3);
    ASSERT_EQ(take_error(), 0u);
    ASSERT_EQ(write_image().view_bottom, 32766);
    locate_cursor(32766, 1, 0, 0, 0, 3);
    print_text("A", true);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(cursor(), (cursor_state{1, 32766, 0}));
    EXPECT_EQ(screen_row(32765), "A");
    EXPECT_EQ(screen_row(32766), "");
}

TEST_F(screen_control, set_width_to_the_same_geometry_keeps_the_screen) {
    print_text("KEPT");
    // The same 80 by 25 geometry keeps the page's text but still turns the tall switch off.
    set_width(0, 80, 25, 3);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(screen_row(1), "KEPT");
    EXPECT_FALSE(screen_pages.auto_tall_screen);
}

TEST_F(screen_control, set_width_refusals_are_error_5) {
    struct refusal_case {
        const char* name;
        std::int32_t columns;
        std::int32_t rows;
        std::int32_t passed;
    };
    // A call with nothing passed is refused. So are zero or negative values and any count of 32768
    // or more, including 70000 columns. Each refusal keeps the page.
    const refusal_case cases[] = {
        {"nothing given", 80, 25, 0},
        {"zero columns", 0, 25, 3},
        {"negative rows", 80, -5, 2},
        {"more columns than a page can hold", 70000, 25, 1},
        {"more rows than the cursor can reach", 80, 32768, 2},
        {"more columns than the cursor can reach", 32768, 25, 1},
    };
    print_text("KEPT");
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_width(0, c.columns, c.rows, c.passed);
        EXPECT_EQ(take_error(), 5u);
        EXPECT_EQ(screen_row(1), "KEPT");
    }
}

TEST_F(screen_control, operations_do_nothing_while_an_error_is_pending) {
    print_text(std::string(80, 'P'));
    // With pending_error set, none of the five calls changes the text, cursor, colours, window,
    // height, shape or switch.
    pending_error = 13;
    set_color(14, 1, 0, 3);
    clear_screen(0, 0, 0);
    locate_cursor(30, 5, 1, 0, 0, 7);
    view_print(5, 10, 1);
    set_width(0, 40, 25, 3);
    // Both queries return 0 while the error is pending, not the cursor's position.
    EXPECT_EQ(cursor_row(), 0);
    EXPECT_EQ(cursor_column(0), 0);
    pending_error = 0;
    EXPECT_EQ(screen_row(1), std::string(80, 'P'));
    EXPECT_EQ(cursor(), (cursor_state{80, 1, 1}));
    EXPECT_EQ(write_image().foreground, 7u);
    EXPECT_EQ(write_image().view_top, 1);
    EXPECT_EQ(write_image().view_bottom, 24);
    EXPECT_EQ(write_image().height, 25);
    EXPECT_EQ(write_image().cursor_visible, 0);
    EXPECT_TRUE(screen_pages.auto_tall_screen);
}
