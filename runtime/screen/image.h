// SPDX-License-Identifier: GPL-2.0-or-later
// Images and text pages. Everything shown lives in an image_record (image_table.h); the
// screen is a set of numbered pages, each an image, and page 0 is written, read and shown
// throughout the game. The program thread is the only writer; the frame thread reads the
// display page's cells, cursor and palette without a lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/screen/image_table.h"

// The text geometry that set_width asks the next rebuild of the screen for.
struct width_request {
    bool waiting;
    std::int32_t columns;
    std::int32_t rows;
    std::uint32_t font;
};

struct screen_page_state {
    // Screen page number -> slot number (0: the page does not exist yet).
    std::int32_t* page_table;
    std::uint32_t page_table_entries;
    // Slot numbers of the current pages. display_page is also read by the frame thread.
    std::int32_t write_page;
    std::int32_t read_page;
    std::atomic<std::int32_t> display_page;
    // A page 0 given to set_screen as an image handle belongs to the program: a later
    // rebuild takes only its screen_page flag away instead of releasing it.
    bool page_zero_from_handle;
    width_request waiting_width;
    // A cursor placed past the text window switches the screen to 80 x 50 while this is
    // armed (screen_control.h). Armed at process start and by the text screen's set-up;
    // disarmed by the first switch, by set_width and by set_screen calls other than a bare
    // mode 0.
    bool auto_tall_screen = true;
    // Clears of the page on show (the write page being the display page), counted for
    // screen reading on the frame thread: a clear is what makes the next screen a new one.
    std::atomic<std::uint32_t> display_page_clears{0};
};
extern screen_page_state screen_pages;

// The frame producer, program end and their tests name these two members on their own.
extern std::atomic<std::int32_t>& display_page;
extern std::int32_t*& page_table;

// Start-up: the image table (image_table.h) and the page table of one empty entry; then
// (after the display tables are loaded) the 80 x 25 screen of eight pages, with
// auto_tall_screen armed. Program start-up only, before any thread runs.
void initialise_image_table();
void initialise_text_screen();

inline image_record& write_image() {
    return image_at(screen_pages.write_page);
}

// Operations below run on the program thread. Those that are statements (create_image,
// set_font, set_screen, copy_page, set_dest, set_source, image_width, image_height,
// free_image) return at once, changing nothing and yielding 0, while an error is pending.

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

// The attribute byte of a cell in these colours: foreground bits 0-3, background (0-7) bits
// 4-6, and bit 4 of the foreground (the colours 16-31) as the blink bit 7.
std::uint8_t cell_attribute(std::uint32_t foreground, std::uint32_t background);
// The attribute byte that printing on image writes, from its current colours.
std::uint8_t text_attribute(const image_record& image);

// Test seam: no page table and no current pages, as at process start.
void reset_screen_pages_for_tests();
