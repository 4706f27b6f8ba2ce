// SPDX-License-Identifier: GPL-2.0-or-later
// Frame production. The frame thread (and, with automatic presentation off, the program
// thread) turns the display page into 32-bit pixels:
//
//   page cells -> changed-cell scan against a snapshot -> glyph and attribute colours ->
//   pixels of a frame slot -> (presentation) texture -> window
//
// Most passes change nothing or a handful of cells (a clock, a typed character, the
// blinking cursor), so a frame starts as a copy of the newest finished frame and only the
// cells whose content, blink phase or cursor changed are drawn again over it. When nothing
// visible changed, no frame is made at all and the presentation has nothing to upload.
//
// Three slots rotate between the producer and the presentation: the producer owns a slot
// only while it is in state slot_drawing, the presentation moves ready slots to shown and
// shown ones back to free. The states are the only coordination between the two threads.
#include "runtime/display/frame_producer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/core/clock.h"
#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"
#include "runtime/display/fonts.h"
#include "runtime/platform/sleep.h"
#include "runtime/screen/image.h"

// Never destroyed: the presentation may still read a slot while the process ends.
frame_slot (&frame_slots)[3] = *new frame_slot[1][3]();
std::atomic<std::int64_t> frame_sequence{1};
std::int32_t layer_order[4] = {1, 2, 3, 4};
std::atomic<std::int64_t> last_produced{0};
std::atomic<bool> frames_carry_cells{false};

namespace {

std::atomic<void (*)()> handoff_stall{nullptr};
std::atomic<void (*)()> frame_ready_notice{nullptr};

// Waits for the producer (a granted hold, a frame for display_now) sleep until it wakes
// them; the timeout only bounds a wake-up that went missing.
constexpr std::int64_t handshake_wait_ms = 16;

// Producer state: touched only by whichever thread runs produce_frame, and the hand-over
// through auto_display_state keeps that to one thread at a time. Never destroyed, as the
// producer may still be drawing while another thread ends the process.
struct producer_state {
    std::vector<std::uint8_t> text_snapshot = std::vector<std::uint8_t>(1);
    // The display page's cells as a pass that draws copied them, while the program thread
    // may be writing them; everything the pass draws comes from this copy.
    std::vector<std::uint8_t> page_cells;
    std::array<std::uint32_t, 256> palette_snapshot{};
    std::vector<std::uint8_t> graphics_snapshot = std::vector<std::uint8_t>(1);
    // Rows to copy from the previous frame.
    std::vector<std::uint8_t> rows;
    // Text blink and cursor blink share one phase, as on the VGA.
    std::int32_t previous_blink_phase = 0;
    std::int32_t previous_cursor_column = -1;
    std::int32_t previous_cursor_row = -1;
    std::int32_t previous_cursor_shape = -1;
};
producer_state& producer = *new producer_state{};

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

}  // namespace

// Takes a slot into state slot_drawing and returns its index, or -1 when every slot is
// being shown or drawn. A ready slot may be moved to shown by the presentation at any
// moment, so it is claimed by compare-and-swap; free slots are claimed only here.
// The presentation frees the older frames and shows the newest while the states are read,
// so a reading can find neither a free nor a ready slot although one of them exists at
// every moment: "none" counts only when a second reading finds the states unchanged.
std::int32_t claim_slot() {
    for (;;) {
        std::int32_t states[3]{};  // indexed like frame_slots
        for (std::int32_t i = 0; i < 3; ++i) {
            states[i] = frame_slots[i].state.load();
        }
        std::int32_t chosen = -1;
        std::int32_t expected = slot_free;
        for (std::int32_t i = 2; i >= 0; --i) {
            if (states[i] == slot_free) {
                chosen = i;
                break;
            }
        }
        if (chosen < 0) {
            expected = slot_ready;
            std::int64_t oldest = 0;
            for (std::int32_t i = 0; i < 3; ++i) {
                const std::int64_t sequence = frame_slots[i].sequence.load();
                if (states[i] == slot_ready && (chosen < 0 || sequence < oldest)) {
                    chosen = i;
                    oldest = sequence;
                }
            }
        }
        if (chosen < 0) {
            bool moved = false;
            for (std::int32_t i = 0; i < 3; ++i) {
                moved = moved || frame_slots[i].state.load() != states[i];
            }
            if (moved) {
                continue;
            }
            return -1;
        }
        if (frame_slots[chosen].state.compare_exchange_strong(expected, slot_drawing)) {
            return chosen;
        }
    }
}

namespace {

// The newest finished frame other than the producer's own slot, or -1.
std::int32_t newest_other_frame(std::int32_t own) {
    std::int32_t newest = -1;
    std::int64_t newest_sequence = 0;
    for (std::int32_t i = 0; i < 3; ++i) {
        const std::int32_t state = frame_slots[i].state.load();
        const std::int64_t sequence = frame_slots[i].sequence.load();
        if (i != own && (state == slot_ready || state == slot_shown) &&
            sequence > newest_sequence) {
            newest = i;
            newest_sequence = sequence;
        }
    }
    return newest;
}

// Bytes of a frame of width x height pixels; 64 bits, as a large text page in a wide font
// overflows 32.
std::int64_t frame_bytes(std::int32_t width, std::int32_t height) {
    return static_cast<std::int64_t>(width) * height * 4;
}

// Pixels are reallocated only when the frame needs more than the slot holds. A frame whose
// size the slot cannot record, or whose pixels cannot be had, ends the program with the
// runtime's out-of-memory error rather than being drawn through a pointer to nothing.
void size_slot(frame_slot& slot, std::int32_t width, std::int32_t height) {
    const std::int64_t bytes = frame_bytes(width, height);
    if (slot.capacity < bytes) {
        delete[] slot.pixels;
        slot.pixels = nullptr;
        slot.capacity = 0;
        if (bytes > std::numeric_limits<std::int32_t>::max()) {
            raise_critical(error_critical_out_of_memory);
        }
        slot.pixels = new (std::nothrow) std::uint32_t[static_cast<std::size_t>(bytes / 4)];
        if (slot.pixels == nullptr) {
            raise_critical(error_critical_out_of_memory);
        }
        slot.capacity = static_cast<std::int32_t>(bytes);
        slot.held_sequence = 0;
    }
    if (slot.width != width || slot.height != height) {
        slot.held_sequence = 0;  // the old pixels lie in another layout
    }
    slot.width = width;
    slot.height = height;
    slot.changed_rows.assign(static_cast<std::size_t>(height), 0);
    slot.base_sequence = 0;
}

// Every row of the slot's frame is new.
void mark_every_row(frame_slot& slot) {
    std::fill(slot.changed_rows.begin(), slot.changed_rows.end(), 1);
    slot.base_sequence = 0;
}

// The slot other than own that holds the finished frame of sequence, or nullptr.
const frame_slot* slot_holding(std::int64_t sequence, std::int32_t own) {
    for (std::int32_t i = 0; i < 3; ++i) {
        if (i != own && sequence != 0 && frame_slots[i].held_sequence == sequence) {
            return &frame_slots[i];
        }
    }
    return nullptr;
}

// Rows in which the frame of newest differs from the older frame still in the own slot:
// the change marks of every frame from newest back to the own slot's, when each of those
// frames is still held by a slot. Returns false when the chain is broken (a full copy is
// needed). Producer only: the slots other than its own are not written meanwhile, and the
// presentation only reads.
bool rows_changed_since(const frame_slot& slot, std::int32_t own, const frame_slot& newest,
                        std::vector<std::uint8_t>& rows) {
    rows.assign(static_cast<std::size_t>(slot.height), 0);
    const frame_slot* frame = &newest;
    for (std::int32_t step = 0; step < 3 && frame != nullptr; ++step) {
        if (slot.held_sequence == 0 || frame->held_sequence == slot.held_sequence) {
            return slot.held_sequence != 0;
        }
        if (frame->base_sequence == 0 || frame->width != slot.width ||
            frame->height != slot.height) {
            return false;
        }
        for (std::size_t y = 0; y < rows.size(); ++y) {
            rows[y] |= frame->changed_rows[y];
        }
        if (frame->base_sequence == slot.held_sequence) {
            return true;
        }
        frame = slot_holding(frame->base_sequence, own);
    }
    return false;
}

// Makes the slot's pixels those of the frame in previous (same size): only the rows that
// changed since the frame the slot still holds, or all of them.
void copy_previous_frame(frame_slot& slot, std::int32_t own, const frame_slot& previous) {
    std::vector<std::uint8_t>& rows = producer.rows;
    const auto width = static_cast<std::size_t>(slot.width);
    if (!rows_changed_since(slot, own, previous, rows)) {
        std::copy_n(previous.pixels, width * static_cast<std::size_t>(slot.height), slot.pixels);
        return;
    }
    std::size_t y = 0;
    while (y < rows.size()) {
        if (rows[y] == 0) {
            ++y;
            continue;
        }
        std::size_t end = y;
        while (end < rows.size() && rows[end] != 0) {
            ++end;
        }
        std::copy_n(previous.pixels + y * width, (end - y) * width, slot.pixels + y * width);
        y = end;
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

// Rows of the cell (0 at the top) that the text cursor fills, as the CRTC's start and
// stop scan lines are mapped onto cells of any height: lines 0 to 3 count from the top,
// larger values are moved to the bottom of the cell. first > last means no row.
struct row_range {
    std::int32_t first;
    std::int32_t last;
};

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

// The display page's cursor as one pass reads it.
struct cursor_reading {
    std::int32_t column;  // 0-based, wrap_pending applied
    std::int32_t row;
    std::int32_t visible;
    std::int32_t start;
    std::int32_t stop;
};

cursor_reading read_cursor(const image_record& page) {
    cursor_reading cursor{page.cursor_x - 1, page.cursor_y - 1, page.cursor_visible,
                          page.cursor_start, page.cursor_stop};
    if (page.wrap_pending == 2 && cursor.row < page.height - 1) {
        cursor.column = 0;
        ++cursor.row;
    }
    return cursor;
}

// The frame is the page's cells as this pass read them, for a presenter that writes text.
void store_cells(frame_slot& slot, const image_record& page, const cursor_reading& cursor,
                 std::int32_t blink_phase) {
    frame_cells& cells = slot.cells;
    cells.data = producer.page_cells;
    cells.columns = page.width;
    cells.rows = page.height;
    cells.cursor_column = cursor.column;
    cells.cursor_row = cursor.row;
    cells.cursor_visible = cursor.visible;
    cells.cursor_start = cursor.start;
    cells.cursor_stop = cursor.stop;
    cells.blink_phase = blink_phase;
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
    // neither looks the same in both phases and needs no frame for it. The snapshot stands
    // for the page where this matters: when the cells have not changed.
    const bool cursor_in_page = cursor.visible != 0 && cursor_column >= 0 &&
                                cursor_column < columns && cursor_row >= 0 && cursor_row < rows;
    const bool blink_shows =
        blink_phase_changed &&
        (cursor_in_page || has_blinking_cell(producer.text_snapshot.data(), cell_bytes));

    if (compare == 0) {
        changed = true;
    } else {
        changed = changed || blink_shows || cursor_changed;
    }
    if (!changed) {
        return outcome::abandoned;
    }

    // Everything below draws the cells as read here; a cell written after this shows in
    // the next pass, which finds it changed.
    std::vector<std::uint8_t>& cells = producer.page_cells;
    cells.resize(cell_bytes);
    copy_from_shared(cells.data(), page.data, cell_bytes);

    if (frames_carry_cells.load()) {
        producer.text_snapshot = cells;
        store_cells(slot, page, cursor, blink_phase);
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
            copy_previous_frame(slot, own, frame_slots[previous]);
            slot.base_sequence = frame_slots[previous].held_sequence;
        }
    }
    if (compare == 0) {
        mark_every_row(slot);
    }

    const row_range cursor_fill = cursor_rows(cursor.start, cursor.stop, cell_height);
    std::size_t offset = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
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

void initialise_frame_slots() {
    for (frame_slot& slot : frame_slots) {
        slot.state.store(slot_free);
        slot.sequence.store(0);
        // Null at start-up; a runtime set up again (as tests do) gives back the old pixels.
        delete[] slot.pixels;
        slot.pixels = nullptr;
        slot.width = 0;
        slot.height = 0;
        slot.capacity = 0;
        slot.cells = frame_cells{};
        slot.base_sequence = 0;
        slot.changed_rows.clear();
        slot.held_sequence = 0;
    }
}

std::int32_t take_newest_frame(bool* new_frame) {
    for (;;) {
        std::int32_t shown = -1;
        for (std::int32_t i = 0; i < 3; ++i) {
            if (frame_slots[i].state.load() == slot_shown) {
                shown = i;
            }
        }
        // A shown slot is the presentation's alone: its sequence cannot change under it.
        const std::int64_t shown_sequence = shown >= 0 ? frame_slots[shown].sequence.load() : 0;
        std::int32_t newest = -1;
        std::int64_t newest_sequence = shown_sequence;
        for (std::int32_t i = 0; i < 3; ++i) {
            const std::int64_t sequence = frame_slots[i].sequence.load();
            if (frame_slots[i].state.load() == slot_ready && sequence > newest_sequence) {
                newest = i;
                newest_sequence = sequence;
            }
        }
        if (void (*stall)() = handoff_stall.load(); stall != nullptr) {
            stall();
        }
        if (newest == -1) {
            *new_frame = false;
            return shown;
        }
        // The producer may have taken the ready slot back to draw into it since it was
        // chosen; then the choice is made again from what the slots hold now.
        std::int32_t expected = slot_ready;
        if (!frame_slots[newest].state.compare_exchange_strong(expected, slot_shown)) {
            continue;
        }
        // Taken: its sequence is the one it was finished with, and no newer frame can be
        // ready unless it was finished after the choice, which the next call shows.
        const std::int64_t sequence = frame_slots[newest].sequence.load();
        for (std::int32_t i = 0; i < 3; ++i) {
            if (i == newest || frame_slots[i].sequence.load() >= sequence) {
                continue;
            }
            std::int32_t was_shown = slot_shown;
            std::int32_t was_ready = slot_ready;
            // A ready slot that the producer claims meanwhile stays the producer's.
            if (!frame_slots[i].state.compare_exchange_strong(was_shown, slot_free)) {
                frame_slots[i].state.compare_exchange_strong(was_ready, slot_free);
            }
        }
        *new_frame = true;
        return newest;
    }
}

void set_frame_ready_notice(void (*notice)()) {
    frame_ready_notice.store(notice);
}

void set_slot_handoff_stall(void (*stall)()) {
    handoff_stall.store(stall);
}

void produce_frame() {
    grant_pending_hold();
    if (screen_hidden.load() != 0) {
        return;
    }
    if (frame_hold.load() == 0) {
        const std::int32_t own = claim_slot();
        if (own < 0) {
            show_alert("Software frame buffer: Failed to find available frame");
            return;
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
            if (void (*notice)() = frame_ready_notice.load(); notice != nullptr) {
                notice();
            }
        } else {
            // An abandoned production still counts as produced: the presentation then
            // redraws the frame it already shows.
            last_produced.store(slot.sequence.load());
            slot.state.compare_exchange_strong(drawing, slot_free);
        }
    }
    grant_pending_hold();
    std::int32_t switching_off = -1;
    if (auto_display_state.compare_exchange_strong(switching_off, 0)) {
        wake_sleepers();
    }
}

void display_now() {
    if (screen_hidden.load() != 0) {
        return;
    }
    if (auto_display_state.load() == 0) {
        produce_frame();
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
    initialise_frame_slots();
    frame_sequence.store(1);
    last_produced.store(0);
    frames_carry_cells.store(false);
    for (std::int32_t i = 0; i < 4; ++i) {
        layer_order[i] = i + 1;
    }
    handoff_stall.store(nullptr);
    frame_ready_notice.store(nullptr);
    producer = producer_state{};
}
