// SPDX-License-Identifier: GPL-2.0-or-later
// Frame production: the display page becomes 32-bit pixel frames (or cell frames) in the
// three slots of frame_slots.h, drawn incrementally; automatic versus manual presentation;
// the frame hold handshake.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/core/run_flags.h"
#include "runtime/display/frame_slots.h"

// Producer state: the snapshots are touched only by whichever thread runs produce_frame,
// and the hand-over through auto_display_state keeps that to one thread at a time.
struct frame_producer_state {
    // Set at start-up by a presenter that writes text cells (the terminal): frames then
    // carry the cells of the text page and no pixels are drawn; other pages make no frame.
    std::atomic<bool> frames_carry_cells{false};
    // Drawing positions 1 to 4 of the software frame, the hardware layer, the GL layer and
    // the second hardware layer; a layer at 0 is not drawn. Read by the producer and the
    // window.
    std::int32_t layer_order[4] = {1, 2, 3, 4};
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
    // Whether the cells as last copied hold a blinking one.
    bool cells_blink = false;
    // Whether the page as last looked at changes on screen by itself, with no write: a
    // visible cursor or a blinking cell (the blink phase), mode 10's alternating colours.
    // While it does not, and nothing writes the page, the frame thread may rest. True until
    // a pass has looked.
    std::atomic<bool> shows_blink{true};
    std::int32_t previous_cursor_column = -1;
    std::int32_t previous_cursor_row = -1;
    std::int32_t previous_cursor_shape = -1;
};
// Never destroyed: the producer may still be drawing while another thread ends the process.
extern frame_producer_state& frame_production;

// The producer's members by the names the rest of the runtime uses.
extern std::atomic<bool>& frames_carry_cells;
extern std::int32_t (&layer_order)[4];

// Frame thread while auto_display_state != 0; program thread (display_now) while it is 0.
// Returns whether it made a frame: false when nothing visible changed (or nothing could be
// drawn).
bool produce_frame();
// Program thread: presents the page now and leaves automatic presentation off. Returns at
// once when the screen is hidden, and without a frame once shutdown has begun.
void display_now();
// Program thread: automatic presentation on.
void auto_display();

// Test seam: the producer, and with it the slots and the hand-off, as at process start (the
// slots' pixels are given back); no frame thread or presentation may be running.
void reset_frame_producer_for_tests();
