// SPDX-License-Identifier: GPL-2.0-or-later
// The print engine. Text goes onto the write page one cell store per character at the
// text cursor; the cursor wraps at the right edge and a line end below the text window's
// bottom scrolls the window (rows outside it never move, which is how the bottom row of
// the screen keeps a status line while the rest scrolls). A character that fills the last
// column at the very end of a print does not wrap at once: the wrap is deferred until more
// text comes, so that a full-width item followed by a line end takes one row, not two.

#include "runtime/screen/print_engine.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/wakeups.h"
#include "runtime/platform/sleep.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/string_value.h"

// Cells are stored as 16-bit values with the character in the low byte, as the video
// memory of the PC holds them.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::int64_t bell_pause_ms = 250;
constexpr std::int32_t tab_stop = 8;
constexpr std::int32_t print_zone_width = 14;

// The control bytes the console acts on instead of showing their glyphs.
constexpr std::int32_t bell = 7;
constexpr std::int32_t tab = 9;
constexpr std::int32_t line_feed = 10;
constexpr std::int32_t home = 11;
constexpr std::int32_t form_feed = 12;
constexpr std::int32_t carriage_return = 13;
constexpr std::int32_t cursor_right_code = 28;
constexpr std::int32_t cursor_left_code = 29;
constexpr std::int32_t cursor_up_code = 30;
constexpr std::int32_t cursor_down_code = 31;
constexpr std::int32_t space = 32;

std::uint8_t* cell_address(image_record& page, std::int32_t column, std::int32_t row) {
    const std::size_t index =
        static_cast<std::size_t>(row - 1) * page.width + static_cast<std::size_t>(column - 1);
    return page.data + index * sizeof(text_cell);
}

void store_cell(image_record& page, std::int32_t column, std::int32_t row, text_cell cell) {
    store_shared_half(cell_address(page, column, row), cell);
}

void print_to_console(const string_value* text, std::int32_t new_line_after) {
    const void* zero = std::memchr(text->data, 0, static_cast<std::size_t>(text->length));
    const std::size_t length =
        zero != nullptr
            ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text->data)
            : static_cast<std::size_t>(text->length);
    std::fwrite(text->data, 1, length, stdout);
    if (new_line_after == 1) {
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

// The cursor's fields are signed 16-bit and a page may be 32767 cells wide or tall, so the
// column or row past the edge cannot be stored: each step is worked out in 32 bits and only
// a place on the page is kept.
void cursor_right(image_record& page) {
    if (page.cursor_y < page.view_bottom || page.cursor_x < page.width) {
        if (page.cursor_x + 1 > page.width) {
            page.cursor_x = 1;
            ++page.cursor_y;
        } else {
            ++page.cursor_x;
        }
    }
}

void cursor_left(image_record& page) {
    if (page.cursor_x == 1 &&
        (page.cursor_y == page.view_top || page.cursor_y > page.view_bottom)) {
        return;
    }
    --page.cursor_x;
    if (page.cursor_x < 1) {
        page.cursor_x = static_cast<std::int16_t>(page.width);
        --page.cursor_y;
    }
}

void scroll_window(image_record& page) {
    const std::size_t row_bytes = std::size_t{page.width} * sizeof(text_cell);
    std::uint8_t* top = page.data + static_cast<std::size_t>(page.view_top - 1) * row_bytes;
    const auto moved_rows = static_cast<std::size_t>(page.view_bottom - page.view_top);
    copy_to_shared(top, top + row_bytes, moved_rows * row_bytes);
    const auto blank = static_cast<text_cell>(space | (text_attribute(page) << 8));
    fill_cells(cell_address(page, 1, page.view_bottom), page.width, blank);
}

}  // namespace

void put_character(std::int32_t code) {
    if (pending_error != 0) {
        return;
    }
    image_record& page = write_image();
    // Pixel images hold one pixel per byte, not two-byte cells.
    if (page.is_text == 0) {
        return;
    }
    const auto cell = static_cast<text_cell>((code & 255) | (text_attribute(page) << 8));
    store_cell(page, page.cursor_x, page.cursor_y, cell);
}

void new_line() {
    if (pending_error != 0) {
        return;
    }
    image_record& page = write_image();
    if (page.is_text == 0) {
        return;
    }
    page.cursor_x = 1;
    if (page.cursor_y + 1 <= page.view_bottom) {
        ++page.cursor_y;
        return;
    }
    scroll_window(page);
    page.cursor_y = page.view_bottom;
}

void print_string(string_value* text, std::int32_t new_line_after) {
    note_program_activity();
    if (pending_error != 0) {
        return;
    }
    image_record& page = write_image();
    if (page.is_console != 0) {
        print_to_console(text, new_line_after);
        return;
    }
    // Printing on pixel images draws glyphs, which this runtime does not do.
    if (page.is_text == 0) {
        return;
    }
    const std::int32_t length = text->length;
    if (page.wrap_pending != 0) {
        if (length > 0) {
            page.wrap_pending = 0;
            new_line();
        } else if (new_line_after == 1) {
            page.wrap_pending = 0;
        }
    }
    bool line_just_ended = false;
    std::int32_t index = 0;
    while (index < length) {
        std::int32_t code = text->data[index];
        line_just_ended = false;
        // A tab is printed as spaces, one pass per space, until the cursor reaches a
        // column that is a multiple of 8; the byte is handled again until then. A page
        // narrower than one tab stop has no such column: there the tab ends on the last
        // column, as a tab that runs past the line's end does.
        bool handle_again = false;
        if (code == tab) {
            const bool stop_reachable = page.width >= tab_stop || page.cursor_x < page.width;
            handle_again = page.cursor_x % tab_stop != 0 && stop_reachable;
            code = space;
        }
        switch (code) {
            case cursor_right_code:
                cursor_right(page);
                break;
            case cursor_left_code:
                cursor_left(page);
                break;
            case cursor_up_code:
                if (page.view_top < page.cursor_y && page.cursor_y <= page.view_bottom) {
                    --page.cursor_y;
                }
                break;
            case cursor_down_code:
                if (page.view_top <= page.cursor_y && page.cursor_y < page.view_bottom) {
                    ++page.cursor_y;
                }
                break;
            case form_feed:
                clear_screen(0, 0, 0);
                break;
            case home:
                page.cursor_x = 1;
                page.cursor_y = page.view_top;
                break;
            case bell:
                sleep_ms(bell_pause_ms);
                break;
            case line_feed:
            case carriage_return:
                new_line();
                break;
            default:
                put_character(code);
                if (page.cursor_x + 1 <= page.width) {
                    ++page.cursor_x;
                } else {
                    // A tab still being expanded is not the text's last byte: treating it
                    // so would park the cursor on the last column and expand the same tab
                    // there for ever on a page whose width is not a multiple of 8.
                    const bool last_byte = index == length - 1 && !handle_again;
                    if (new_line_after == 0 && last_byte) {
                        page.cursor_x = static_cast<std::int16_t>(page.width);
                        page.wrap_pending = 1;
                    } else {
                        new_line();
                        line_just_ended = true;
                    }
                }
                break;
        }
        if (!handle_again) {
            ++index;
        }
    }
    if (new_line_after == 1 && !line_just_ended) {
        new_line();
    }
}

void print_fit_check(string_value* text) {
    if (pending_error != 0) {
        return;
    }
    const image_record& page = write_image();
    if (page.is_text == 0 || page.is_console != 0 || page.wrap_pending != 0 || page.cursor_x == 1) {
        return;
    }
    if (page.cursor_x + text->length - 1 > page.width) {
        new_line();
    }
}

void next_print_zone() {
    if (pending_error != 0) {
        return;
    }
    image_record& page = write_image();
    if (page.is_text == 0 || page.is_console != 0) {
        return;
    }
    if (page.wrap_pending != 0) {
        new_line();
        page.wrap_pending = 0;
        return;
    }
    std::uint8_t blank = space;
    string_value one_space{};
    one_space.data = &blank;
    one_space.length = 1;
    // A zone starts only where a whole zone still fits; past the last one the spaces run to
    // the right edge.
    for (;;) {
        print_string(&one_space, 0);
        const std::int32_t column = page.cursor_x;
        const bool zone_start =
            (column - 1) % print_zone_width == 0 && column <= page.width - (print_zone_width - 1);
        if (column == 1 || zone_start || column >= page.width) {
            return;
        }
    }
}
