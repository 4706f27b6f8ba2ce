// SPDX-License-Identifier: GPL-2.0-or-later
// Cell frames: what a frame carries for a presenter that writes text (the terminal)
// rather than pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/display/cursor_geometry.h"

struct image_record;

// The text page a frame was made from, for presenters that show cells rather than pixels.
struct frame_cells {
    std::vector<std::uint8_t> data;  // columns x rows cells: character, then attribute
    std::int32_t columns;
    std::int32_t rows;
    std::int32_t cursor_column;  // 0-based, wrap_pending already applied
    std::int32_t cursor_row;
    std::int32_t cursor_visible;
    std::int32_t cursor_start;
    std::int32_t cursor_stop;
    std::int32_t blink_phase;
};

// The frame becomes the page's cells as one pass read them (page_cells, copied from the
// shared page), with the page's size, the cursor as read and the blink phase.
void store_cells(frame_cells& cells, const std::vector<std::uint8_t>& page_cells,
                 const image_record& page, const cursor_reading& cursor, std::int32_t blink_phase);
