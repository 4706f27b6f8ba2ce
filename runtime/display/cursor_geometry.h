// SPDX-License-Identifier: GPL-2.0-or-later
// The text cursor as a frame shows it: where the display page's cursor stands once a
// pending wrap is applied, and which rows of a cell its start and stop scan lines fill.
#pragma once

#include <cstdint>

struct image_record;

// Rows of the cell (0 at the top) that the text cursor fills; first > last means no row.
struct row_range {
    std::int32_t first;
    std::int32_t last;
};

// The CRTC's start and stop scan lines mapped onto a cell height rows tall: lines 0 to 3
// count from the top, larger values are moved to the bottom of the cell.
row_range cursor_rows(std::int32_t start, std::int32_t stop, std::int32_t height);

// The display page's cursor as one pass reads it.
struct cursor_reading {
    std::int32_t column;  // 0-based, wrap_pending applied
    std::int32_t row;
    std::int32_t visible;
    std::int32_t start;
    std::int32_t stop;
};

// A cursor waiting to wrap (wrap_pending 2) stands at the start of the next row, unless it
// is on the page's last row.
cursor_reading read_cursor(const image_record& page);
