// SPDX-License-Identifier: GPL-2.0-or-later
// The three frame slots and their exchange between the producer and a presentation: slot
// states, the producer's claim of a slot, the presentation's take of the newest frame, and
// the storage of a slot's pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/display/frame_cells.h"

inline constexpr std::int32_t slot_free = 1;
inline constexpr std::int32_t slot_drawing = 2;
inline constexpr std::int32_t slot_ready = 3;
inline constexpr std::int32_t slot_shown = 4;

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

// The slots and the hand-off. Never destroyed: the presentation may read a slot while
// another thread ends the process.
struct frame_exchange_state {
    frame_slot frame_slots[3];
    // The sequence the next frame takes; sequences grow by one per production pass.
    std::atomic<std::int64_t> frame_sequence{1};
    // The sequence of the newest production pass, whether it made a frame or not.
    std::atomic<std::int64_t> last_produced{0};
    std::atomic<void (*)()> frame_ready_notice{nullptr};
    std::atomic<void (*)()> handoff_stall{nullptr};
};
extern frame_exchange_state& frame_exchange;

// The exchange's members by the names the rest of the runtime uses.
extern frame_slot (&frame_slots)[3];
extern std::atomic<std::int64_t>& frame_sequence;
extern std::atomic<std::int64_t>& last_produced;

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
// The producer's side: a frame has become ready.
void announce_frame_ready();
// Test seam: stall runs on the presentation's side between choosing the newest frame and
// taking it, where a preempted window thread would stop; nullptr (the default) runs nothing.
void set_slot_handoff_stall(void (*stall)());
// The producer's choice of a slot (the highest free one, else the oldest ready one), taken
// into state slot_drawing; -1 when every slot is being shown or drawn. produce_frame uses
// it; tests call it to run the choice against a presentation moving slots on.
std::int32_t claim_slot();
// The newest finished frame other than the producer's own slot, or -1. Producer only.
std::int32_t newest_other_frame(std::int32_t own);

// Bytes of a frame of width x height pixels; 64 bits, as a large text page in a wide font
// overflows 32.
std::int64_t frame_bytes(std::int32_t width, std::int32_t height);
// Gives the producer's slot room for width x height pixels (reallocated only when it holds
// too few), with every row unmarked and no base. A frame whose size the slot cannot record,
// or whose pixels cannot be had, ends the program with the runtime's out-of-memory error.
void size_slot(frame_slot& slot, std::int32_t width, std::int32_t height);

// Test seam: the slots and the hand-off as at process start (the slots' pixels are given
// back); no frame thread or presentation may be running.
void reset_frame_slots_for_tests();
