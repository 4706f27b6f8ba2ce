// Images and text pages. Everything shown lives in an image_record; the screen is a set of
// numbered pages, each an image, and page 0 is written, read and shown throughout the game.
// The program thread is the only writer; the frame thread reads the display page's cells,
// cursor and palette without a lock.
#pragma once

#include <atomic>
#include <cstdint>

// A text cell as one 16-bit value: character in the low byte, attribute in the high byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
using text_cell = std::uint16_t;
inline constexpr text_cell blank_cell = 0x0720;

// An image named outside this unit: minus its slot number.
using image_handle = std::int32_t;

inline constexpr std::uint32_t owns_palette = 1u << 0;
inline constexpr std::uint32_t screen_page = 1u << 1;
inline constexpr std::uint32_t owns_data = 1u << 2;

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
    std::int16_t cursor_x;
    std::int16_t cursor_y;
    std::uint8_t cursor_visible;
    std::uint8_t cursor_start;
    std::uint8_t cursor_stop;
    std::uint8_t* data;
    std::uint32_t flags;
    std::uint32_t* palette;
    std::int32_t transparent_colour;
    std::uint8_t blend_off;
    std::uint8_t wrap_pending;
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
// 1; then (after the display tables are loaded) the 80 x 25 screen of eight pages.
void initialise_image_table();
void initialise_text_screen();

image_record& image_at(std::int32_t slot);
inline image_record& write_image() { return image_at(write_page); }

std::int32_t alloc_image_slot();
std::int32_t release_image_slot(std::int32_t slot);
std::int32_t image_from_buffer(void* storage, std::int32_t width, std::int32_t height,
                               std::int32_t mode);
std::int32_t new_image(std::int32_t width, std::int32_t height, std::int32_t mode);
image_handle create_image(std::int32_t width, std::int32_t height, std::int32_t mode,
                          std::int32_t passed);
void set_image_font(std::uint32_t font, image_record& image);
void set_font(std::uint32_t font, image_handle target, std::int32_t passed);
void ensure_page(std::int32_t page);
void set_screen(std::int32_t mode, std::int32_t ignored_1, std::int32_t active_page,
                std::int32_t visual_page, std::int32_t ignored_2, std::int32_t passed);
void copy_page(std::int32_t source, std::int32_t destination);
void set_dest(std::int32_t target);
void set_source(std::int32_t target);
image_handle get_dest();
image_handle get_source();
image_handle get_display();
std::int32_t image_width(std::int32_t target, std::int32_t passed);
std::int32_t image_height(std::int32_t target, std::int32_t passed);
void free_image(std::int32_t target, std::int32_t passed);
