// SPDX-License-Identifier: GPL-2.0-or-later
// The image table: the records of every image, named by slot number, and the slots that
// are handed out, released and handed out again. The program thread is the only writer;
// the frame thread reads the display page's record (image.h) without a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/common/shared_access.h"

// A text cell as one 16-bit value: character in the low byte, attribute in the high byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
using text_cell = std::uint16_t;
inline constexpr text_cell blank_cell = 0x0720;

// Writes cell into count consecutive cells from start (no alignment needed), each with
// one store the frame thread may read meanwhile. Any thread.
void fill_cells(std::uint8_t* start, std::size_t count, text_cell cell);

// An image named outside this unit: minus its slot number.
using image_handle = std::int32_t;

inline constexpr std::uint32_t owns_palette = 1u << 0;
inline constexpr std::uint32_t screen_page = 1u << 1;
inline constexpr std::uint32_t owns_data = 1u << 2;

// The cells of the display page (data) and its cursor fields are read by the frame thread
// while the program thread writes them: the cells only through shared_access.h, the cursor
// fields as shared values. The other fields change only while frame production is held.
struct image_record {
    void* lock;
    std::uint64_t lock_id;
    std::uint8_t valid;
    std::uint8_t is_text;
    std::uint8_t is_console;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t bytes_per_pixel;
    std::uint8_t bits_per_pixel;
    std::uint32_t colour_mask;
    std::uint16_t mode;
    std::uint32_t foreground;
    std::uint32_t background;
    std::uint32_t draw_colour;
    std::uint32_t font;
    std::int16_t view_top;
    std::int16_t view_bottom;
    shared_value<std::int16_t> cursor_x;
    shared_value<std::int16_t> cursor_y;
    shared_value<std::uint8_t> cursor_visible;
    shared_value<std::uint8_t> cursor_start;
    shared_value<std::uint8_t> cursor_stop;
    std::uint8_t* data;
    std::uint32_t flags;
    std::uint32_t* palette;
    std::int32_t transparent_colour;
    std::uint8_t blend_off;
    shared_value<std::uint8_t> wrap_pending;
    std::uint8_t print_mode;
    std::uint8_t graphics_state_begin;
    std::int32_t view_x1, view_y1, view_x2, view_y2;
    std::int32_t view_offset_x, view_offset_y;
    float graphics_x, graphics_y;
    std::uint8_t coordinate_mode;
    float scale_x, scale_y, scale_offset_x, scale_offset_y;
    float window_x1, window_y1, window_x2, window_y2;
    double draw_angle;
    double draw_scale;
    std::uint8_t graphics_state_end;
};

// Slots 0 and 1 are reserved and never valid. The table grows by 4096 zeroed slots; after a
// growth, references to records must be taken again from slot numbers.
struct image_table_state {
    image_record* image_table;
    std::uint32_t image_table_slots;  // slots allocated
    std::uint32_t image_slots_used;   // slots ever handed out (never-used slots start here)
    // Released slot numbers, last released on top.
    std::int32_t* free_slot_stack;
    std::uint32_t free_slot_capacity;
    std::uint32_t free_slot_count;
    // Nesting of pause_frames (a rebuild may grow the table).
    std::int32_t frame_pause_depth;
};
extern image_table_state images;

// Start-up, before any thread runs: the table and the free-slot stack of 4096 entries
// each, and the reserved slots 0 and 1 (error 502 or 503 when the memory cannot be had).
void initialise_image_slots();

// The record of a slot. The reference is good until the table next grows.
image_record& image_at(std::int32_t slot);

// The slot that a negative handle names, or 0 when it names no live image.
std::int32_t slot_of_handle(image_handle handle);

// A released slot first, else a new one (the table grows by 4096; error 502 when it
// cannot). The slot is marked valid; 0 on failure.
std::int32_t alloc_image_slot();
// Zeroes the record and stacks the slot for reuse: 1, or 0 for a slot out of range or not
// valid (error 503 when the stack cannot grow).
std::int32_t release_image_slot(std::int32_t slot);
// Whether an image of this size and mode can be recorded: both sides above 0 and within
// what the 16-bit fields (for a text image the signed cursor and text window) reach.
bool image_size_fits(std::int32_t width, std::int32_t height, std::int32_t mode);
// A record over storage the caller keeps; 0 for a size that does not fit or an unknown
// mode.
std::int32_t image_from_buffer(void* storage, std::int32_t width, std::int32_t height,
                               std::int32_t mode);
// As image_from_buffer with storage of its own (text cells blank); 0 when it cannot be had.
std::int32_t new_image(std::int32_t width, std::int32_t height, std::int32_t mode);
// Frees the data and the palette that the record owns; the slot stays taken.
void release_image_storage(image_record& image);

// Holds frame production while storage the frame thread may be reading is freed or moved.
// Pauses nest; only the outermost asks for the hold and only its end releases it.
void pause_frames();
void resume_frames();

// Test seam: every image's storage and the table itself freed, as at process start.
void reset_image_table_for_tests();
