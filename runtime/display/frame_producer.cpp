// SPDX-License-Identifier: GPL-2.0-or-later
// Frame production. The frame thread (and, with automatic presentation off, the program
// thread) turns the display page into 32-bit pixels:
//
//   page cells -> changed-cell scan against a snapshot -> glyph and attribute colours ->
//   pixels of a frame slot -> (presentation) texture -> window
//
// Most passes change nothing or a handful of cells (a clock, a typed character, the
// blinking cursor), so a frame starts as a copy of the newest finished frame (see
// frame_change_marks.cpp) and only the cells whose content, blink phase or cursor changed
// are drawn again over it. When nothing visible changed, no frame is made at all and the
// presentation has nothing to upload. The slots the frames go into, and their hand-off to
// the presentation, are in frame_slots.cpp.
#include "runtime/display/frame_producer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/core/clock.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"
#include "runtime/display/cursor_geometry.h"
#include "runtime/display/fonts.h"
#include "runtime/display/frame_cells.h"
#include "runtime/display/frame_change_marks.h"
#include "runtime/display/screen_reading.h"
#include "runtime/platform/sleep.h"
#include "runtime/screen/image.h"

// Never destroyed, as the producer may still be drawing while another thread ends the
// process.
frame_producer_state& frame_production = *new frame_producer_state{};
std::atomic<bool>& frames_carry_cells = frame_production.frames_carry_cells;
std::int32_t (&layer_order)[4] = frame_production.layer_order;

namespace {

// The same struct by a name of this file alone. The compiler can tell that no pixel or
// cell store reaches a reference whose address never leaves the file, so the drawing loops
// need not reload it after every store: a full frame takes about half again as long
// through the global name.
frame_producer_state& producer = frame_production;

// Waits for the producer (a granted hold, a frame for display_now) sleep until it wakes
// them; the timeout only bounds a wake-up that went missing.
constexpr std::int64_t handshake_wait_ms = 16;

// The software frame is left out of the window when its drawing position is 0; a frame that
// would not be drawn need not be made again.
bool software_layer_drawn() {
    return layer_order[0] != 0;
}

enum class outcome { finished, abandoned };

void grant_pending_hold() {
    std::int32_t requested = 1;
    if (frame_hold.compare_exchange_strong(requested, 2)) {
        wake_sleepers();
        sleep_ms(0);
    }
}

bool has_blinking_cell(const std::uint8_t* cells, std::size_t cell_bytes) {
    for (std::size_t i = 1; i < cell_bytes; i += 2) {
        if ((cells[i] & 0x80) != 0) {
            return true;
        }
    }
    return false;
}

template <std::int32_t repeat>
void draw_glyph_rows(std::uint32_t* out, std::int32_t stride, const glyph_view& glyph,
                     std::uint32_t foreground, std::uint32_t background) {
    for (std::int32_t y = 0; y < glyph.cell_height; ++y, out += stride) {
        const std::uint8_t* row = glyph.rows + y * 8;
        for (std::int32_t x = 0; x < 8; ++x) {
            const std::uint32_t colour = row[x] != 0 ? foreground : background;
            for (std::int32_t r = 0; r < repeat; ++r) {
                out[x * repeat + r] = colour;
            }
        }
    }
}

void draw_glyph(frame_slot& slot, const glyph_view& glyph, std::int32_t left, std::int32_t top,
                std::uint32_t foreground, std::uint32_t background) {
    std::uint32_t* out = slot.pixels + static_cast<std::ptrdiff_t>(top) * slot.width + left;
    if (glyph.pixel_repeat == 2) {
        draw_glyph_rows<2>(out, slot.width, glyph, foreground, background);
    } else {
        draw_glyph_rows<1>(out, slot.width, glyph, foreground, background);
    }
}

void fill_rows(frame_slot& slot, std::int32_t left, std::int32_t top, std::int32_t width,
               row_range rows, std::int32_t height, std::uint32_t colour) {
    const std::int32_t first = std::max(rows.first, 0);
    const std::int32_t last = std::min(rows.last, height - 1);
    for (std::int32_t y = first; y <= last; ++y) {
        std::uint32_t* out = slot.pixels + static_cast<std::ptrdiff_t>(top + y) * slot.width + left;
        std::fill(out, out + width, colour);
    }
}

outcome draw_text_page(frame_slot& slot, std::int32_t own, const image_record& page) {
    const glyph_view metrics = glyph_for(page.font, 0);
    if (metrics.rows == nullptr) {
        return outcome::abandoned;  // loadable fonts are never drawn by this program
    }
    const std::int32_t cell_width = metrics.cell_width;
    const std::int32_t cell_height = metrics.cell_height;
    const std::int32_t columns = page.width;
    const std::int32_t rows = page.height;
    std::int32_t compare = compare_valid.load();

    const std::size_t cell_bytes =
        static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) * 2;
    if (producer.text_snapshot.size() != cell_bytes) {
        producer.text_snapshot.resize(cell_bytes);
        compare = 0;
    }
    if (!software_layer_drawn() && compare == 1) {
        return outcome::abandoned;
    }

    if (compare == 0) {
        std::copy_n(page.palette, producer.palette_snapshot.size(),
                    producer.palette_snapshot.begin());
    } else if (!std::equal(producer.palette_snapshot.begin(), producer.palette_snapshot.end(),
                           page.palette)) {
        std::copy_n(page.palette, producer.palette_snapshot.size(),
                    producer.palette_snapshot.begin());
        compare = 0;
    }

    // The program thread may be writing the cells meanwhile: every read of them goes
    // through shared_access.h.
    bool changed =
        compare == 1 && !shared_equals(page.data, producer.text_snapshot.data(), cell_bytes);

    // The VGA toggles both blinks every 16 vertical retraces; here every 8 passes of the
    // frame thread (about 256 ms).
    const std::int32_t blink_phase = (frame_counter.load() >> 3) & 1;
    const bool blink_phase_changed = blink_phase != producer.previous_blink_phase;

    const cursor_reading cursor = read_cursor(page);
    const std::int32_t cursor_column = cursor.column;
    const std::int32_t cursor_row = cursor.row;
    const bool cursor_moved = cursor_column != producer.previous_cursor_column ||
                              cursor_row != producer.previous_cursor_row;
    // Showing, hiding or reshaping the cursor changes its cell as much as moving it does.
    const std::int32_t cursor_shape =
        (cursor.visible != 0 ? 1 << 16 : 0) | cursor.start << 8 | cursor.stop;
    const bool cursor_changed = cursor_moved || cursor_shape != producer.previous_cursor_shape;
    // A blink phase change shows only on blinking cells and a visible cursor; a page with
    // neither looks the same in both phases and needs no frame for it. The cells as last
    // copied stand for the page where this matters: when the cells have not changed.
    const bool cursor_in_page = cursor.visible != 0 && cursor_column >= 0 &&
                                cursor_column < columns && cursor_row >= 0 && cursor_row < rows;
    const bool blink_shows = blink_phase_changed && (cursor_in_page || producer.cells_blink);

    if (compare == 0) {
        changed = true;
    } else {
        changed = changed || blink_shows || cursor_changed;
    }
    if (!changed) {
        producer.shows_blink.store(cursor_in_page || producer.cells_blink);
        return outcome::abandoned;
    }

    // Everything below draws the cells as read here; a cell written after this shows in
    // the next pass, which finds it changed.
    std::vector<std::uint8_t>& cells = producer.page_cells;
    cells.resize(cell_bytes);
    copy_from_shared(cells.data(), page.data, cell_bytes);
    producer.cells_blink = has_blinking_cell(cells.data(), cell_bytes);
    producer.shows_blink.store(cursor_in_page || producer.cells_blink);
    if (screen_reading_wanted()) {
        read_page_cells(cells.data(), columns, rows);
    }

    if (frames_carry_cells.load()) {
        producer.text_snapshot = cells;
        store_cells(slot.cells, cells, page, cursor, blink_phase);
        producer.previous_blink_phase = blink_phase;
        producer.previous_cursor_column = cursor_column;
        producer.previous_cursor_row = cursor_row;
        producer.previous_cursor_shape = cursor_shape;
        return outcome::finished;
    }

    size_slot(slot, columns * cell_width, rows * cell_height);

    if (compare == 1) {
        const std::int32_t previous = newest_other_frame(own);
        if (previous < 0) {
            show_alert("Text Screen Update: Failed to locate previous frame's data for comparison");
            compare = 0;
        } else if (frame_slots[previous].width != slot.width ||
                   frame_slots[previous].height != slot.height) {
            // A frame of another size cannot be the base of this one; copying it would read
            // past its pixels. Every cell is drawn instead.
            compare = 0;
        } else {
            copy_previous_frame(slot, own, frame_slots[previous], producer.rows);
            slot.base_sequence = frame_slots[previous].held_sequence;
        }
    }
    if (compare == 0) {
        mark_every_row(slot);
    }

    const row_range cursor_fill = cursor_rows(cursor.start, cursor.stop, cell_height);
    const std::size_t row_bytes = static_cast<std::size_t>(columns) * 2;
    std::size_t offset = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        // A pass mostly changes a few cells of one or two rows (a clock, a typed character):
        // a row whose cells are as drawn last time, with no cursor in it now or before and
        // nothing in it that the blink changes, is passed over whole.
        if (compare == 1 && r != cursor_row && r != producer.previous_cursor_row &&
            std::memcmp(&cells[offset], &producer.text_snapshot[offset], row_bytes) == 0 &&
            (!blink_phase_changed || !has_blinking_cell(&cells[offset], row_bytes))) {
            offset += row_bytes;
            continue;
        }
        for (std::int32_t c = 0; c < columns; ++c, offset += 2) {
            const std::uint8_t character = cells[offset];
            const std::uint8_t attribute = cells[offset + 1];
            const bool blinks = (attribute & 0x80) != 0;
            const bool is_cursor_cell = c == cursor_column && r == cursor_row;
            const bool was_cursor_cell =
                c == producer.previous_cursor_column && r == producer.previous_cursor_row;
            if (compare == 1 && character == producer.text_snapshot[offset] &&
                attribute == producer.text_snapshot[offset + 1] &&
                (!blinks || !blink_phase_changed) &&
                (!is_cursor_cell || (!blink_phase_changed && !cursor_changed)) &&
                (!was_cursor_cell || !cursor_moved)) {
                continue;
            }
            producer.text_snapshot[offset] = character;
            producer.text_snapshot[offset + 1] = attribute;

            const std::uint32_t background_index = (attribute >> 4) & 7;
            // In the off half of the blink the character takes the background colour.
            const std::uint32_t foreground_index =
                blinks && blink_phase == 1 ? background_index : attribute & 15u;
            const std::int32_t left = c * cell_width;
            const std::int32_t top = r * cell_height;
            draw_glyph(slot, glyph_for(page.font, character), left, top,
                       producer.palette_snapshot[foreground_index],
                       producer.palette_snapshot[background_index]);
            std::fill_n(slot.changed_rows.begin() + top, cell_height, 1);
            if (cursor.visible != 0 && blink_phase == 1 && is_cursor_cell) {
                fill_rows(slot, left, top, cell_width, cursor_fill, cell_height,
                          producer.palette_snapshot[attribute & 15u]);
            }
        }
    }

    producer.previous_blink_phase = blink_phase;
    producer.previous_cursor_column = cursor_column;
    producer.previous_cursor_row = cursor_row;
    producer.previous_cursor_shape = cursor_shape;
    return outcome::finished;
}

// 32-bit pages: the pixels are the frame.
outcome draw_true_colour_page(frame_slot& slot, std::int32_t own, const image_record& page) {
    const std::int32_t width = page.width;
    const std::int32_t height = page.height;
    const std::int64_t bytes = frame_bytes(width, height);
    const std::int32_t previous = newest_other_frame(own);
    if (force_redraw.load() == 0 && previous >= 0 && compare_valid.load() == 1 &&
        frame_bytes(frame_slots[previous].width, frame_slots[previous].height) == bytes) {
        if (!software_layer_drawn()) {
            return outcome::abandoned;
        }
        if (std::memcmp(page.data, frame_slots[previous].pixels, static_cast<std::size_t>(bytes)) ==
            0) {
            return outcome::abandoned;
        }
    }
    size_slot(slot, width, height);
    mark_every_row(slot);
    std::memcpy(slot.pixels, page.data, static_cast<std::size_t>(bytes));
    return outcome::finished;
}

// Palette pages, one byte per pixel.
outcome draw_palette_page(frame_slot& slot, const image_record& page) {
    if (page.mode == 10) {
        // Mode 10's colours alternate between two levels every 512 ms; entries 4 to 7 hold
        // each colour's position in the phase table.
        const auto phase = static_cast<std::size_t>((clock_ms() >> 9) & 1);
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint32_t position = page.palette[4 + i];
            if (position < mode10_colours[phase].size()) {
                page.palette[i] = mode10_colours[phase][position];
            }
        }
    }
    const std::int32_t width = page.width;
    const std::int32_t height = page.height;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t colours = std::size_t{1} << std::min<std::int32_t>(page.bits_per_pixel, 8);
    if (producer.graphics_snapshot.size() != bytes) {
        producer.graphics_snapshot.resize(bytes);
    } else if (force_redraw.load() == 0) {
        if (!software_layer_drawn()) {
            return outcome::abandoned;
        }
        if (compare_valid.load() == 1 &&
            std::memcmp(page.data, producer.graphics_snapshot.data(), bytes) == 0 &&
            std::equal(page.palette, page.palette + colours, producer.palette_snapshot.begin())) {
            return outcome::abandoned;
        }
    }
    std::memcpy(producer.graphics_snapshot.data(), page.data, bytes);
    std::copy_n(page.palette, producer.palette_snapshot.size(), producer.palette_snapshot.begin());
    size_slot(slot, width, height);
    mark_every_row(slot);
    for (std::size_t i = 0; i < bytes; ++i) {
        slot.pixels[i] = producer.palette_snapshot[producer.graphics_snapshot[i]];
    }
    return outcome::finished;
}

outcome draw_display_page(frame_slot& slot, std::int32_t own) {
    const std::int32_t page_slot = display_page.load();
    if (page_slot == 0) {
        return outcome::abandoned;
    }
    const image_record& page = image_at(page_slot);
    if (page.valid == 0) {
        return outcome::abandoned;
    }
    if (page.is_text != 0) {
        return draw_text_page(slot, own, page);
    }
    producer.shows_blink.store(page.mode == 10);
    if (frames_carry_cells.load()) {
        return outcome::abandoned;  // a pixel page has no cells to write
    }
    if (page.bytes_per_pixel == 4) {
        return draw_true_colour_page(slot, own, page);
    }
    if (page.bytes_per_pixel == 1) {
        return draw_palette_page(slot, page);
    }
    return outcome::abandoned;
}

}  // namespace

bool produce_frame() {
    grant_pending_hold();
    if (screen_hidden.load() != 0) {
        return false;
    }
    bool made = false;
    if (frame_hold.load() == 0) {
        const std::int32_t own = claim_slot();
        if (own < 0) {
            show_alert("Software frame buffer: Failed to find available frame");
            return false;
        }
        frame_slot& slot = frame_slots[own];
        slot.sequence.store(frame_sequence.fetch_add(1));
        // A drawing slot is the producer's alone; the exchanges only keep every state
        // change of a slot a compare-and-swap, so none can overwrite another side's.
        std::int32_t drawing = slot_drawing;
        if (draw_display_page(slot, own) == outcome::finished) {
            force_redraw.store(0);
            compare_valid.store(1);
            const std::int64_t sequence = slot.sequence.load();
            slot.held_sequence = sequence;
            slot.state.compare_exchange_strong(drawing, slot_ready);
            last_produced.store(sequence);
            announce_frame_ready();
            made = true;
        } else {
            // An abandoned production still counts as produced: the presentation then
            // redraws the frame it already shows.
            last_produced.store(slot.sequence.load());
            slot.state.compare_exchange_strong(drawing, slot_free);
        }
    }
    grant_pending_hold();
    settle_screen_reading();
    std::int32_t switching_off = -1;
    if (auto_display_state.compare_exchange_strong(switching_off, 0)) {
        wake_sleepers();
    }
    return made;
}

void display_now() {
    if (screen_hidden.load() != 0) {
        return;
    }
    if (auto_display_state.load() == 0) {
        static_cast<void>(produce_frame());
        return;
    }
    auto_display_state.store(-1);
    // The frame thread stops producing once shutdown begins; the program thread must then
    // go on to its next event check, where it is parked. The producer wakes this wait when
    // it has made the frame, the shutdown when it begins.
    for (;;) {
        const std::uint32_t generation = wake_generation();
        if (auto_display_state.load() == 0 || stop_requested.load() != 0) {
            break;
        }
        sleep_until_woken(generation, handshake_wait_ms);
    }
}

void auto_display() {
    auto_display_state.store(1);
}

void reset_frame_producer_for_tests() {
    reset_frame_slots_for_tests();
    producer.frames_carry_cells.store(false);
    for (std::int32_t i = 0; i < 4; ++i) {
        producer.layer_order[i] = i + 1;
    }
    producer.text_snapshot.assign(1, 0);
    producer.page_cells.clear();
    producer.palette_snapshot.fill(0);
    producer.graphics_snapshot.assign(1, 0);
    producer.rows.clear();
    producer.previous_blink_phase = 0;
    producer.cells_blink = false;
    producer.shows_blink.store(true);
    producer.previous_cursor_column = -1;
    producer.previous_cursor_row = -1;
    producer.previous_cursor_shape = -1;
}
