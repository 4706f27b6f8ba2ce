// SPDX-License-Identifier: GPL-2.0-or-later
// Images and text pages. Everything shown lives in an image_record; the screen is a set of
// numbered pages, each an image, and page 0 is written, read and shown throughout the game.
// The program thread is the only writer; the frame thread reads the display page's cells,
// cursor and palette without a lock.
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

// The image table: slots 0 and 1 are reserved and never valid. Grows by 4096 zeroed slots;
// after a growth, references to records must be taken again from slot numbers.
extern image_record* image_table;
extern std::uint32_t image_table_slots;  // slots allocated
extern std::uint32_t image_slots_used;   // slots ever handed out (never-used slots start here)

// Screen page number -> slot number (0: the page does not exist yet).
extern std::int32_t* page_table;
extern std::uint32_t page_table_entries;

// Slot numbers of the current pages. display_page is also read by the frame thread.
extern std::int32_t write_page;
extern std::int32_t read_page;
extern std::atomic<std::int32_t> display_page;

// Start-up: the image table, the free-slot stack, the page table, the reserved slots 0 and
// 1; then (after the display tables are loaded) the 80 x 25 screen of eight pages, with
// auto_tall_screen armed. Program start-up only, before any thread runs.
void initialise_image_table();
void initialise_text_screen();

// The record of a slot. The reference is good until the table next grows.
image_record& image_at(std::int32_t slot);
inline image_record& write_image() {
    return image_at(write_page);
}

// Operations below run on the program thread. Those that are statements (create_image,
// set_font, set_screen, copy_page, set_dest, set_source, image_width, image_height,
// free_image) return at once, changing nothing and yielding 0, while an error is pending.

// A released slot first, else a new one (the table grows by 4096; error 502 when it
// cannot). The slot is marked valid; 0 on failure.
std::int32_t alloc_image_slot();
// Zeroes the record and stacks the slot for reuse: 1, or 0 for a slot out of range or not
// valid (error 503 when the stack cannot grow).
std::int32_t release_image_slot(std::int32_t slot);
// A record over storage the caller keeps; 0 for a size of 0 or less or an unknown mode.
std::int32_t image_from_buffer(void* storage, std::int32_t width, std::int32_t height,
                               std::int32_t mode);
// As image_from_buffer with storage of its own (text cells blank); 0 when it cannot be had.
std::int32_t new_image(std::int32_t width, std::int32_t height, std::int32_t mode);
// passed bit 0: mode given; otherwise the write page's mode, palette, font and colours.
// Error 5 for a size of 0 or less or an unknown mode (result 0); -1 when out of memory.
image_handle create_image(std::int32_t width, std::int32_t height, std::int32_t mode,
                          std::int32_t passed);
// Sets the font, homes the cursor and resets the text window to rows 1 to rows - 1.
void set_image_font(std::uint32_t font, image_record& image);
// passed 0: the write page. Error 258 for an invalid handle or unknown font, 5 for a font
// a text image cannot take. On a screen page every page gets the font; cursor stays.
void set_font(std::uint32_t font, image_handle target, std::int32_t passed);
// Makes screen page n (n >= 0) if it does not exist: page 0's size, mode and palette.
// Error 7 when the memory cannot be had.
void ensure_page(std::int32_t page);
// passed bits: 0 mode (0 text, or an image handle), 2 active page, 3 visual page. Error 5
// for another mode or a negative page, 258 for an invalid handle. A rebuild releases every
// page (their contents are lost) and pauses frame production meanwhile.
void set_screen(std::int32_t mode, std::int32_t ignored_1, std::int32_t active_page,
                std::int32_t visual_page, std::int32_t ignored_2, std::int32_t passed);
// Copies the cells or pixels only. Pages (>= 0) are made on demand; error 5 for an invalid
// handle or images of different size or depth.
void copy_page(std::int32_t source, std::int32_t destination);
// The write (read) page becomes a page (>= 0, made on demand) or an image (error 258 when
// the handle is invalid).
void set_dest(std::int32_t target);
void set_source(std::int32_t target);
image_handle get_dest();
image_handle get_source();
image_handle get_display();
// Columns and rows of a text image, pixels otherwise; passed 0: the write page. Error 258
// and 0 for an invalid handle.
std::int32_t image_width(std::int32_t target, std::int32_t passed);
std::int32_t image_height(std::int32_t target, std::int32_t passed);
// passed 1: target must be an image handle (error 5 otherwise, 258 when invalid); passed
// 0: the write page. A screen page is refused with error 5.
void free_image(std::int32_t target, std::int32_t passed);

// Records the text geometry that the next set_screen of mode 0 builds (set_width's waiting
// width request); the request is used up by that rebuild.
void request_screen_width(std::int32_t columns, std::int32_t rows, std::uint32_t font);

// The slot of screen page n, or 0 when the page does not exist (n < 0 included).
std::int32_t page_slot(std::int32_t page);
