// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/screen_text.h"

#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/display/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print_engine.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/string_value.h"
#include "tests/support/runtime_fixture.h"

namespace {

std::string trimmed(std::string text) {
    // Only trailing spaces go; a row of nothing but spaces has no non-space, so npos makes it
    // erase from 0 and leave an empty string.
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// A string record over the caller's bytes; print_string only reads data and length.
string_value view_of(std::string_view text) {
    string_value value{};
    value.data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
    value.length = static_cast<std::int32_t>(text.size());
    value.read_only = 1;
    return value;
}

}  // namespace

void start_headless_screen() {
    start_headless_strings();
    load_display_tables();
    initialise_image_table();
    initialise_text_screen();
}

void rebuild_text_screen() {
    // Any error and pending-event flag left by an earlier step are cleared before the screen is
    // rebuilt.
    pending_error = 0;
    events_pending = 0;
    set_dest(0);
    request_screen_width(80, 25, 16);
    set_screen(0, 0, 0, 0, 0, 1);
    screen_pages.auto_tall_screen = true;
}

std::ostream& operator<<(std::ostream& out, const cursor_state& state) {
    return out << "column " << state.column << ", row " << state.row << ", wrap_pending "
               << state.wrap_pending;
}

cursor_state cursor() {
    // cursor_x is the column and cursor_y the row, in that order in cursor_state.
    return {write_image().cursor_x, write_image().cursor_y, write_image().wrap_pending};
}

void place_cursor(std::int32_t row, std::int32_t column) {
    write_image().cursor_y = static_cast<std::int16_t>(row);
    write_image().cursor_x = static_cast<std::int16_t>(column);
    // Clearing wrap_pending keeps a wrap left by an earlier print from moving the next print off
    // the placed cell.
    write_image().wrap_pending = 0;
}

void number_the_rows() {
    // Rows count from 1 to the image height; each gets "ROW n" at column 1, then the cursor
    // returns to the top left.
    for (std::int32_t row = 1; row <= write_image().height; ++row) {
        place_cursor(row, 1);
        print_text("ROW " + std::to_string(row));
    }
    place_cursor(1, 1);
}

text_cell image_cell(const image_record& image, std::int32_t row, std::int32_t column) {
    // Cells are stored row-major and addressed 1-based; for a width of 80, row 2 column 3 is cell
    // 82. The bytes are copied out with memcpy rather than read through a cast pointer.
    const std::size_t index =
        static_cast<std::size_t>(row - 1) * image.width + static_cast<std::size_t>(column - 1);
    text_cell cell = 0;
    std::memcpy(&cell, image.data + index * sizeof(text_cell), sizeof(text_cell));
    return cell;
}

std::string image_row(const image_record& image, std::int32_t row) {
    std::string text;
    for (std::int32_t column = 1; column <= image.width; ++column) {
        // The low byte of a cell is its character; attribute_at takes the byte above it.
        text.push_back(static_cast<char>(image_cell(image, row, column) & 0xFF));
    }
    return text;
}

std::string screen_row(std::int32_t row) {
    return trimmed(image_row(write_image(), row));
}

std::string screen_row_full(std::int32_t row) {
    return image_row(write_image(), row);
}

std::string page_row(std::int32_t page, std::int32_t row) {
    // Reads the image of the given page rather than the one being written.
    return trimmed(image_row(image_at(page_slot(page)), row));
}

std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    for (std::int32_t row = 1; row <= write_image().height; ++row) {
        rows.push_back(screen_row(row));
    }
    return rows;
}

std::string screen_text() {
    // Every row, blank ones included, ends in '\n', so a 25-row screen always yields 25 newlines.
    std::string text;
    for (const std::string& row : screen_rows()) {
        text += row;
        text += '\n';
    }
    return text;
}

text_cell cell_at(std::int32_t row, std::int32_t column) {
    return image_cell(write_image(), row, column);
}

std::uint8_t character_at(std::int32_t row, std::int32_t column) {
    return static_cast<std::uint8_t>(cell_at(row, column) & 0xFF);
}

std::uint8_t attribute_at(std::int32_t row, std::int32_t column) {
    return static_cast<std::uint8_t>(cell_at(row, column) >> 8);
}

void print_text(std::string_view text, bool new_line_after) {
    string_value value = view_of(text);
    print_string(&value, new_line_after ? 1 : 0);
}

void print_item(std::string_view text) {
    string_value value = view_of(text);
    // The fit check runs first, then the text prints with no newline after it.
    print_fit_check(&value);
    print_string(&value, 0);
}
