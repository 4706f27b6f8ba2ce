// SPDX-License-Identifier: GPL-2.0-or-later
// Colour, clearing and cursor placement on the write page. Each operation checks every
// argument it was given before it changes anything, so a refused call leaves the page as
// it was. The one exception is the automatic switch to 80 x 50: a cursor placed below the
// text window while screen_pages.auto_tall_screen is armed rebuilds the screen before the remaining
// arguments are checked, as the console it imitates did.

#include "runtime/screen/screen_control.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/screen/image.h"

namespace {

constexpr std::int32_t tall_columns = 80;
constexpr std::int32_t tall_rows = 50;
// The cells of an 80 x 25 page 0 at the start of the video area.
constexpr std::size_t short_page_bytes = 80 * 25 * sizeof(text_cell);

bool given(std::int32_t passed, std::int32_t bit) {
    return (passed & (1 << bit)) != 0;
}

void fill_rows(image_record& page, std::int32_t first_row, std::int32_t last_row, text_cell cell) {
    const std::size_t row_cells = page.width;
    std::uint8_t* start =
        page.data + static_cast<std::size_t>(first_row - 1) * row_cells * sizeof(text_cell);
    fill_cells(start, static_cast<std::size_t>(last_row - first_row + 1) * row_cells, cell);
}

// Applies the visibility or shape of the write page's cursor to every screen page, so
// that flipping pages does not change the cursor the user sees.
template <typename copy_field>
void copy_cursor_to_screen_pages(const image_record& from, copy_field copy) {
    if ((from.flags & screen_page) == 0) {
        return;
    }
    for (std::uint32_t page = 0; page < screen_pages.page_table_entries; ++page) {
        if (screen_pages.page_table[page] != 0) {
            copy(image_at(screen_pages.page_table[page]));
        }
    }
}

// Rebuilds the screen as 80 x 50 with the old 25 rows of page 0 and the write page's
// colours kept.
void switch_to_tall_screen() {
    std::array<std::uint8_t, short_page_bytes> kept_cells{};
    std::uint8_t* video_area = low_memory + video_area_offset;
    std::memcpy(kept_cells.data(), video_area, short_page_bytes);
    const std::uint32_t foreground = write_image().foreground;
    const std::uint32_t background = write_image().background;
    set_width(0, tall_columns, tall_rows, 3);
    copy_to_shared(video_area, kept_cells.data(), short_page_bytes);
    write_image().foreground = foreground;
    write_image().background = background;
}

}  // namespace

void set_color(std::uint32_t foreground, std::uint32_t background, std::uint32_t border,
               std::int32_t passed) {
    static_cast<void>(border);
    if (pending_error != 0 || passed == 0) {
        return;
    }
    image_record& page = write_image();
    // Pixel pages take other colour ranges, which this runtime does not draw.
    if (page.is_text == 0) {
        return;
    }
    if ((given(passed, 0) && foreground > 31) || (given(passed, 1) && background > 15)) {
        raise_error(error_illegal_function_call);
        return;
    }
    if (given(passed, 0)) {
        page.foreground = foreground;
    }
    if (given(passed, 1)) {
        page.background = background & 7u;
    }
}

void clear_screen(std::int32_t method, std::uint32_t fill, std::int32_t passed) {
    if (pending_error != 0) {
        return;
    }
    image_record& page = write_image();
    if (page.is_text == 0) {
        return;
    }
    const bool method_given = given(passed, 0);
    if (given(passed, 1) && fill > page.colour_mask) {
        raise_error(error_illegal_function_call);
        return;
    }
    if (method_given && (method < 0 || method > 2)) {
        raise_error(error_illegal_function_call);
        return;
    }
    const std::uint32_t fill_colour = given(passed, 1) ? fill : page.background;
    if (screen_pages.write_page == display_page.load()) {
        screen_pages.display_page_clears.fetch_add(1);
    }
    page.cursor_x = 1;
    page.cursor_y = page.view_top;
    page.draw_angle = 0.0;
    page.draw_scale = 1.0;
    const auto cell =
        static_cast<text_cell>(' ' | (cell_attribute(page.foreground, fill_colour) << 8));
    if (!method_given) {
        fill_rows(page, page.view_top, page.view_bottom, cell);
        fill_rows(page, page.height, page.height, cell);
    } else if (method == 0) {
        fill_rows(page, 1, page.height, cell);
    } else if (method == 2) {
        fill_rows(page, page.view_top, page.view_bottom, cell);
    }
}

void locate_cursor(std::int32_t row, std::int32_t column, std::int32_t visible, std::int32_t start,
                   std::int32_t stop, std::int32_t passed) {
    if (pending_error != 0) {
        return;
    }
    if (write_image().is_text == 0) {
        return;
    }
    if (given(passed, 0)) {
        const image_record& page = write_image();
        if (row < page.view_top) {
            raise_error(error_illegal_function_call);
            return;
        }
        if (row > page.view_bottom && row != page.height) {
            if (!screen_pages.auto_tall_screen) {
                raise_error(error_illegal_function_call);
                return;
            }
            screen_pages.auto_tall_screen = false;
            if (row > tall_rows || (given(passed, 1) && (column < 1 || column > page.width))) {
                raise_error(error_illegal_function_call);
                return;
            }
            switch_to_tall_screen();
            if (pending_error != 0) {
                return;
            }
        }
    }
    image_record& page = write_image();
    if ((given(passed, 1) && (column < 1 || column > page.width)) ||
        (given(passed, 2) && (visible < 0 || visible > 1)) ||
        (given(passed, 3) && (start < 0 || start > 31)) ||
        (given(passed, 4) && (stop < 0 || stop > 31))) {
        raise_error(error_illegal_function_call);
        return;
    }
    if (given(passed, 0)) {
        page.cursor_y = static_cast<std::int16_t>(row);
        page.wrap_pending = 0;
    }
    if (given(passed, 1)) {
        page.cursor_x = static_cast<std::int16_t>(column);
        page.wrap_pending = 0;
    }
    if (!given(passed, 0) && !given(passed, 1) && page.wrap_pending != 0) {
        page.wrap_pending = 2;
    }
    if (given(passed, 2)) {
        page.cursor_visible = visible != 0 ? 1 : 0;
        copy_cursor_to_screen_pages(page, [&](image_record& other) {
            other.cursor_visible = std::uint8_t{page.cursor_visible};
        });
    }
    if (given(passed, 3)) {
        page.cursor_start = static_cast<std::uint8_t>(start);
    }
    if (given(passed, 4)) {
        page.cursor_stop = static_cast<std::uint8_t>(stop);
    }
    if (given(passed, 3) || given(passed, 4)) {
        copy_cursor_to_screen_pages(page, [&](image_record& other) {
            other.cursor_start = std::uint8_t{page.cursor_start};
            other.cursor_stop = std::uint8_t{page.cursor_stop};
        });
    }
}

void view_print(std::int32_t top, std::int32_t bottom, std::int32_t given_window) {
    if (pending_error != 0) {
        return;
    }
    image_record& page = write_image();
    if (page.is_text == 0) {
        return;
    }
    const std::int32_t rows = page.height;
    if (given_window == 0) {
        page.view_top = 1;
        page.view_bottom = static_cast<std::int16_t>(rows);
        page.cursor_y = 1;
    } else {
        if (top < 1 || bottom < top || top > rows || bottom > rows) {
            raise_error(error_illegal_function_call);
            return;
        }
        page.view_top = static_cast<std::int16_t>(top);
        page.view_bottom = static_cast<std::int16_t>(bottom);
        page.cursor_y = static_cast<std::int16_t>(top);
    }
    page.cursor_x = 1;
    page.wrap_pending = 0;
}

std::int32_t cursor_row() {
    if (pending_error != 0) {
        return 0;
    }
    const image_record& page = write_image();
    if (page.wrap_pending == 0) {
        return page.cursor_y;
    }
    return page.cursor_y < page.view_bottom ? page.cursor_y + 1 : page.view_bottom;
}

std::int32_t cursor_column(std::int32_t ignored) {
    static_cast<void>(ignored);
    if (pending_error != 0) {
        return 0;
    }
    const image_record& page = write_image();
    return page.wrap_pending == 0 ? page.cursor_x : 1;
}

void set_width(std::int32_t target, std::int32_t columns, std::int32_t rows, std::int32_t passed) {
    if (pending_error != 0) {
        return;
    }
    // Other targets (printer, files, devices) belong to facilities this runtime does not
    // have.
    if (target != 0) {
        return;
    }
    screen_pages.auto_tall_screen = false;
    const bool columns_given = given(passed, 0);
    const bool rows_given = given(passed, 1);
    // The cursor and the text window are signed 16-bit positions on the page: a column or
    // row beyond 32767 could be neither reached nor scrolled.
    const auto out_of_range = [](std::int32_t count) {
        return count < 1 || count > std::numeric_limits<std::int16_t>::max();
    };
    if ((!columns_given && !rows_given) || (columns_given && out_of_range(columns)) ||
        (rows_given && out_of_range(rows))) {
        raise_error(error_illegal_function_call);
        return;
    }
    const image_record& page = write_image();
    if (page.mode != 0) {
        return;
    }
    if (!columns_given) {
        columns = page.width;
    }
    if (!rows_given) {
        rows = page.height;
    }
    std::uint32_t font = rows >= 50 ? 8 : rows >= 43 ? 14 : 16;
    if (columns <= 40) {
        ++font;
    }
    if (font == page.font && columns == page.width && rows == page.height) {
        return;
    }
    request_screen_width(columns, rows, font);
    set_screen(0, 0, 0, 0, 0, 1);
}
