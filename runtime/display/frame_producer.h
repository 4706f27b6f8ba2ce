// SPDX-License-Identifier: GPL-2.0-or-later
// Frame production: the display page becomes 32-bit pixel frames in three slots, drawn
// incrementally; automatic versus manual presentation; the frame hold handshake.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/core/run_flags.h"

inline constexpr std::int32_t slot_free = 1;
inline constexpr std::int32_t slot_drawing = 2;
inline constexpr std::int32_t slot_ready = 3;
inline constexpr std::int32_t slot_shown = 4;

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

// A slot's fields other than state are written only by the producer while the slot is in
// state slot_drawing; the presentation reads them while the slot is shown.
struct frame_slot {
    std::atomic<std::int32_t> state;
    std::atomic<std::int64_t> sequence;
    std::uint32_t* pixels;
    std::int32_t width;
    std::int32_t height;
    std::int32_t capacity;
    // Filled instead of the pixels while frames_carry_cells is set.
    frame_cells cells;
    // Change marks. The frame equals the finished frame of sequence base_sequence except in
    // the pixel rows marked in changed_rows (one entry per row, non-zero = drawn again).
    // base_sequence 0: every row is new. A presentation that holds the base frame (in a
    // texture, a terminal) brings it up to this one by redrawing the marked rows alone.
    std::int64_t base_sequence;
    std::vector<std::uint8_t> changed_rows;
    // The sequence of the finished frame whose pixels the slot holds, 0 for none. Producer
    // only: lets a new frame start from the slot's old pixels plus the rows changed since.
    std::int64_t held_sequence;
};

// Never destroyed (the presentation may read a slot while another thread ends the process).
extern frame_slot (&frame_slots)[3];
extern std::atomic<std::int64_t> frame_sequence;
extern std::atomic<std::int64_t> last_produced;

// Set at start-up by a presenter that writes text cells (the terminal): frames then carry
// the cells of the text page and no pixels are drawn; other pages make no frame.
extern std::atomic<bool> frames_carry_cells;

// Drawing positions 1 to 4 of the software frame, the hardware layer, the GL layer and the
// second hardware layer; a layer at 0 is not drawn. Read by the producer and the window.
extern std::int32_t layer_order[4];

// Start-up: all three slots free, no pixels.
void initialise_frame_slots();

// The presentation's side of the slot hand-off (main thread): the newest finished frame
// becomes the shown one and the older finished ones are freed. Returns the shown slot, -1
// before the first frame; *new_frame tells whether the shown slot changed. The slot stays
// the presentation's to read until the next call.
std::int32_t take_newest_frame(bool* new_frame);
// The window layer's call for a new frame: made by the producer, on its own thread, each
// time a frame becomes ready, so the frame is shown without waiting for a refresh tick.
// nullptr (the default, and without a window) calls nothing.
void set_frame_ready_notice(void (*notice)());
// Test seam: stall runs on the presentation's side between choosing the newest frame and
// taking it, where a preempted window thread would stop; nullptr (the default) runs nothing.
void set_slot_handoff_stall(void (*stall)());
// The producer's choice of a slot (the highest free one, else the oldest ready one), taken
// into state slot_drawing; -1 when every slot is being shown or drawn. produce_frame uses
// it; tests call it to run the choice against a presentation moving slots on.
std::int32_t claim_slot();

// Frame thread while auto_display_state != 0; program thread (display_now) while it is 0.
void produce_frame();
// Program thread: presents the page now and leaves automatic presentation off. Returns at
// once when the screen is hidden, and without a frame once shutdown has begun.
void display_now();
// Program thread: automatic presentation on.
void auto_display();

// Test seam: the producer, the slots and the hand-off as at process start (the slots'
// pixels are given back); no frame thread or presentation may be running.
void reset_frame_producer_for_tests();
