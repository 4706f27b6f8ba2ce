// SPDX-License-Identifier: GPL-2.0-or-later
// Cell frames. A presenter that writes text compares cells, not pixels, with what it shows;
// the producer hands it the cells it read, so both sides see one consistent page even while
// the program thread goes on writing the shared one.
#include "runtime/display/frame_cells.h"

#include "runtime/screen/image.h"

void store_cells(frame_cells& cells, const std::vector<std::uint8_t>& page_cells,
                 const image_record& page, const cursor_reading& cursor, std::int32_t blink_phase) {
    cells.data = page_cells;
    cells.columns = page.width;
    cells.rows = page.height;
    cells.cursor_column = cursor.column;
    cells.cursor_row = cursor.row;
    cells.cursor_visible = cursor.visible;
    cells.cursor_start = cursor.start;
    cells.cursor_stop = cursor.stop;
    cells.blink_phase = blink_phase;
}
