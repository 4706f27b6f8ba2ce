// SPDX-License-Identifier: GPL-2.0-or-later
// Cursor geometry, kept apart from the frame drawing so that the mapping of the CRTC's
// scan lines onto cells of any height can be read, and tested, on its own.
#include "runtime/display/cursor_geometry.h"

#include "runtime/screen/image.h"

row_range cursor_rows(std::int32_t start, std::int32_t stop, std::int32_t height) {
    const std::int32_t bottom = height - 1;
    // The 8 x 16 cell keeps its last line free, as the VGA's default cursor does.
    const std::int32_t base = bottom == 15 ? 14 : bottom;
    const std::int32_t s = start;
    const std::int32_t e = stop;
    if (e == 0) {
        return s == 0 ? row_range{0, 0} : row_range{0, -1};
    }
    if (e < s) {
        return row_range{e, bottom};
    }
    if (s == e) {
        return s <= 3 ? row_range{s, s} : row_range{base, base};
    }
    if (s <= 1) {
        return e <= 3 ? row_range{s, e} : row_range{s, bottom};
    }
    if (s == 2) {
        if (e == 3) {
            return row_range{2, 3};
        }
        return e == 4 ? row_range{base - 2, base} : row_range{2, bottom};
    }
    if (e == s + 1) {
        return row_range{base - 1, base};
    }
    if (e == s + 2) {
        return row_range{base - 2, base};
    }
    return row_range{height - height / 2, bottom};
}

cursor_reading read_cursor(const image_record& page) {
    cursor_reading cursor{page.cursor_x - 1, page.cursor_y - 1, page.cursor_visible,
                          page.cursor_start, page.cursor_stop};
    if (page.wrap_pending == 2 && cursor.row < page.height - 1) {
        cursor.column = 0;
        ++cursor.row;
    }
    return cursor;
}
