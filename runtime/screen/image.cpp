// SPDX-License-Identifier: GPL-2.0-or-later
// Images and text pages.
//
// Every image is a record in one growable table and is named by its slot number (outside
// this unit by minus that number). The screen is the page table: page number -> slot. A
// rebuild of the screen releases every page and makes eight new ones; as many as fit are
// laid over the colour text video area of low memory, so page 0 of an 80 x 25 screen sits
// at 0xB8000 exactly where a 1980s program expects it, and the rest get storage of their
// own. The frame thread reads the display page without a lock, so anything that frees or
// moves storage it may be reading (a rebuild, a font change on the screen, a growth of the
// table itself) first pauses frame production through the producer's hold handshake.

#include "runtime/screen/image.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/core/frame_hold.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/fonts.h"
#include "runtime/screen/screen_control.h"
#include "runtime/screen/screen_tables.h"

image_record* image_table = nullptr;
std::uint32_t image_table_slots = 0;
std::uint32_t image_slots_used = 0;

std::int32_t* page_table = nullptr;
std::uint32_t page_table_entries = 0;

std::int32_t write_page = 0;
std::int32_t read_page = 0;
std::atomic<std::int32_t> display_page{0};

// The table is grown with realloc and cleared with memset.
static_assert(std::is_trivially_copyable_v<image_record>);

namespace {

constexpr std::uint32_t table_growth = 4096;
constexpr std::uint32_t palette_entries = 256;
constexpr std::int32_t screen_pages = 8;

// The critical "Out of memory" codes of the image table and its free-slot stack.
constexpr std::int32_t error_image_slots = 502;
constexpr std::int32_t error_free_slot_room = 503;

std::int32_t* free_slot_stack = nullptr;
std::uint32_t free_slot_capacity = 0;
std::uint32_t free_slot_count = 0;

struct width_request {
    bool waiting;
    std::int32_t columns;
    std::int32_t rows;
    std::uint32_t font;
};
width_request waiting_width{};

// A page 0 given to set_screen as an image handle belongs to the program: a later rebuild
// takes only its screen_page flag away instead of releasing it.
bool page_zero_from_handle = false;

// Pauses nest (a rebuild may grow the table), but the producer's handshake does not: only
// the outermost pause requests the hold and only its end releases it.
int frame_pause_depth = 0;

void pause_frames() {
    if (frame_pause_depth++ == 0) {
        hold_frame_production();
    }
}

void resume_frames() {
    if (--frame_pause_depth == 0) {
        release_frame_production();
    }
}

bool grow_image_table() {
    // realloc may move the records the frame thread is reading.
    pause_frames();
    const std::size_t slots = std::size_t{image_table_slots} + table_growth;
    auto* grown =
        static_cast<image_record*>(std::realloc(image_table, slots * sizeof(image_record)));
    if (grown != nullptr) {
        std::memset(static_cast<void*>(grown + image_table_slots), 0,
                    table_growth * sizeof(image_record));
        image_table = grown;
        image_table_slots = static_cast<std::uint32_t>(slots);
    }
    resume_frames();
    return grown != nullptr;
}

bool grow_page_table(std::size_t entries) {
    auto* grown =
        static_cast<std::int32_t*>(std::realloc(page_table, entries * sizeof(std::int32_t)));
    if (grown == nullptr) {
        return false;
    }
    std::fill(grown + page_table_entries, grown + entries, 0);
    page_table = grown;
    page_table_entries = static_cast<std::uint32_t>(entries);
    return true;
}

// The slot that a negative handle names, or 0 when it names no live image.
std::int32_t handle_slot(std::int32_t handle) {
    const std::int64_t slot = -static_cast<std::int64_t>(handle);
    if (slot <= 0 || slot >= image_slots_used || image_table[slot].valid == 0) {
        return 0;
    }
    return static_cast<std::int32_t>(slot);
}

// A page number (created on demand) or an image handle; an invalid handle raises error.
std::int32_t resolve_target(std::int32_t target, std::int32_t error) {
    if (target < 0) {
        const std::int32_t slot = handle_slot(target);
        if (slot == 0) {
            raise_error(error);
        }
        return slot;
    }
    ensure_page(target);
    return page_slot(target);
}

// The cell size of a font number; 0 for numbers beyond the font table.
std::int32_t font_rows(std::uint32_t font) {
    return font < static_cast<std::uint32_t>(font_table_entries) ? font_height[font] : 0;
}
std::int32_t font_columns(std::uint32_t font) {
    return font < static_cast<std::uint32_t>(font_table_entries) ? font_width[font] : 0;
}

std::int32_t text_rows(const image_record& image) {
    if (image.is_text != 0) {
        return image.height;
    }
    const std::int32_t cell_height = font_rows(image.font);
    return cell_height > 0 ? image.height / cell_height : 0;
}

// Character columns: cells across a text image, pixels over the cell width otherwise (so
// a 320-pixel graphics screen in font 8 counts as 40 columns).
std::int32_t text_columns(const image_record& image) {
    if (image.is_text != 0) {
        return image.width;
    }
    const std::int32_t cell_width = font_columns(image.font);
    return cell_width > 0 ? image.width / cell_width : 0;
}

bool font_exists(std::uint32_t font) {
    switch (font) {
        case 8:
        case 9:
        case 14:
        case 15:
        case 16:
        case 17:
            return true;
        default:
            // Loaded fonts take the numbers from 32 up and have metrics once loaded.
            return font >= 32 && font_rows(font) > 0;
    }
}

void release_image_storage(image_record& image) {
    if ((image.flags & owns_data) != 0) {
        std::free(image.data);
    }
    if ((image.flags & owns_palette) != 0) {
        std::free(image.palette);
    }
    image.data = nullptr;
    image.palette = nullptr;
    image.flags &= ~(owns_data | owns_palette);
}

// width and height are 16-bit fields: a larger size would be stored cut short. A text
// image's cursor and text window are signed 16-bit, so a column or row beyond 32767 could
// be neither reached nor scrolled, and printing there would write off the image.
bool size_fits(std::int32_t width, std::int32_t height, std::int32_t mode) {
    const std::int32_t largest = mode == 0 ? std::numeric_limits<std::int16_t>::max() : 0xFFFF;
    return width > 0 && height > 0 && width <= largest && height <= largest;
}

// The colours of the mode and the window of rows 1 to rows - 1 that a page gets when it
// becomes the active or the visual page.
void reset_page_colours_and_window(image_record& image) {
    if (const mode_setup* setup = find_mode_setup(image.mode)) {
        image.foreground = setup->foreground;
        image.background = setup->background;
    }
    image.view_top = 1;
    image.view_bottom = static_cast<std::int16_t>(std::max(text_rows(image) - 1, 1));
    if (image.cursor_y > image.view_bottom) {
        image.cursor_y = 1;
    }
}

void copy_graphics_state(const image_record& from, image_record& to) {
    constexpr std::size_t begin = offsetof(image_record, graphics_state_begin);
    constexpr std::size_t end = offsetof(image_record, graphics_state_end);
    std::memcpy(reinterpret_cast<std::uint8_t*>(&to) + begin,
                reinterpret_cast<const std::uint8_t*>(&from) + begin, end - begin);
}

// Releases every screen page and leaves the page table with its one empty entry. Returns
// the old page 0's geometry in characters (columns 0 when there was no page 0).
text_geometry release_screen_pages() {
    text_geometry old{0, 0, 0};
    if (const std::int32_t slot = page_slot(0); slot != 0) {
        old = {text_columns(image_table[slot]), text_rows(image_table[slot]),
               image_table[slot].font};
    }
    for (std::uint32_t page = 0; page < page_table_entries; ++page) {
        const std::int32_t slot = page_table[page];
        if (slot == 0) {
            continue;
        }
        image_record& image = image_table[slot];
        if (page == 0 && page_zero_from_handle) {
            image.flags &= ~screen_page;
            continue;
        }
        release_image_storage(image);
        release_image_slot(slot);
    }
    page_zero_from_handle = false;
    page_table[0] = 0;
    page_table_entries = 1;
    return old;
}

text_geometry choose_geometry(const text_geometry& old) {
    if (waiting_width.waiting) {
        waiting_width.waiting = false;
        return {waiting_width.columns, waiting_width.rows, waiting_width.font};
    }
    for (const text_geometry& kept : kept_geometries) {
        if (kept.columns == old.columns && kept.rows == old.rows) {
            return kept;
        }
    }
    return default_geometry;
}

void make_page_zero_current() {
    write_page = page_table[0];
    read_page = page_table[0];
    display_page.store(page_table[0]);
    write_image().draw_angle = 0.0;
    write_image().draw_scale = 1.0;
}

void build_text_screen() {
    const text_geometry geometry = choose_geometry(release_screen_pages());
    std::size_t page_bytes = std::size_t{2} * static_cast<std::size_t>(geometry.columns) *
                             static_cast<std::size_t>(geometry.rows);
    if (geometry.columns == 40 && geometry.rows == 25) {
        page_bytes = 2048;
    } else if (geometry.columns == 80 && geometry.rows == 25) {
        page_bytes = 4096;
    }
    const std::size_t pages_in_video_area =
        std::min<std::size_t>(video_area_size / page_bytes, screen_pages);
    if (!grow_page_table(screen_pages)) {
        raise_error(error_critical_out_of_memory);
        return;
    }
    std::uint8_t* video_area = low_memory + video_area_offset;
    for (std::int32_t page = 0; page < screen_pages; ++page) {
        const auto index = static_cast<std::size_t>(page);
        const std::int32_t slot = index < pages_in_video_area
                                      ? image_from_buffer(video_area + index * page_bytes,
                                                          geometry.columns, geometry.rows, 0)
                                      : new_image(geometry.columns, geometry.rows, 0);
        if (slot == 0) {
            // Without its pages there is no screen to go on with.
            raise_error(error_critical_out_of_memory);
            return;
        }
        image_record& image = image_table[slot];
        set_image_font(geometry.font, image);
        image.flags |= screen_page;
        page_table[page] = slot;
    }
    fill_cells(video_area, video_area_size / sizeof(text_cell), blank_cell);
    make_page_zero_current();
}

void make_image_the_screen(std::int32_t slot) {
    release_screen_pages();
    page_table[0] = slot;
    page_zero_from_handle = true;
    image_table[slot].flags |= screen_page;
    make_page_zero_current();
}

void set_active_page(std::int32_t page) {
    ensure_page(page);
    const std::int32_t slot = page_slot(page);
    if (slot == 0 || (slot == write_page && slot == read_page)) {
        return;
    }
    const std::int32_t previous = write_page;
    write_page = slot;
    read_page = slot;
    image_record& image = image_table[slot];
    reset_page_colours_and_window(image);
    if (image.is_text == 0 && previous != 0) {
        copy_graphics_state(image_table[previous], image);
    }
}

void set_visual_page(std::int32_t page) {
    ensure_page(page);
    const std::int32_t slot = page_slot(page);
    if (slot == 0 || slot == display_page.load()) {
        return;
    }
    display_page.store(slot);
    reset_page_colours_and_window(write_image());
}

}  // namespace

void fill_cells(std::uint8_t* start, std::size_t count, text_cell cell) {
    for (std::size_t index = 0; index < count; ++index) {
        store_shared_half(start + index * sizeof(text_cell), cell);
    }
}

void initialise_image_table() {
    image_table = static_cast<image_record*>(std::calloc(table_growth, sizeof(image_record)));
    free_slot_stack = static_cast<std::int32_t*>(std::malloc(table_growth * sizeof(std::int32_t)));
    page_table = static_cast<std::int32_t*>(std::calloc(1, sizeof(std::int32_t)));
    if (image_table == nullptr || page_table == nullptr) {
        raise_error(error_image_slots);
        return;
    }
    if (free_slot_stack == nullptr) {
        raise_error(error_free_slot_room);
        return;
    }
    image_table_slots = table_growth;
    image_slots_used = 0;
    free_slot_capacity = table_growth;
    free_slot_count = 0;
    page_table_entries = 1;
    // Slots 0 and 1 are never images: 0 means "no image" and -1 is create_image's failure.
    alloc_image_slot();
    alloc_image_slot();
    image_table[0].valid = 0;
    image_table[1].valid = 0;
}

void initialise_text_screen() {
    set_screen(0, 0, 0, 0, 0, 1);
    auto_tall_screen = true;
}

image_record& image_at(std::int32_t slot) {
    return image_table[slot];
}

std::int32_t page_slot(std::int32_t page) {
    if (page < 0 || static_cast<std::uint32_t>(page) >= page_table_entries) {
        return 0;
    }
    return page_table[page];
}

std::int32_t alloc_image_slot() {
    std::int32_t slot = 0;
    if (free_slot_count > 0) {
        slot = free_slot_stack[--free_slot_count];
    } else {
        if (image_slots_used == image_table_slots && !grow_image_table()) {
            raise_error(error_image_slots);
            return 0;
        }
        slot = static_cast<std::int32_t>(image_slots_used++);
    }
    image_table[slot].valid = 1;
    return slot;
}

std::int32_t release_image_slot(std::int32_t slot) {
    if (slot < 0 || static_cast<std::uint32_t>(slot) >= image_slots_used ||
        image_table[slot].valid == 0) {
        return 0;
    }
    if (free_slot_count == free_slot_capacity) {
        const std::size_t capacity = std::size_t{free_slot_capacity} + table_growth;
        auto* grown = static_cast<std::int32_t*>(
            std::realloc(free_slot_stack, capacity * sizeof(std::int32_t)));
        if (grown == nullptr) {
            raise_error(error_free_slot_room);
            return 0;
        }
        free_slot_stack = grown;
        free_slot_capacity = static_cast<std::uint32_t>(capacity);
    }
    // Memory-access locks are attached only by memory-block facilities that this runtime
    // does not have, so there is never a lock to release here.
    std::memset(static_cast<void*>(&image_table[slot]), 0, sizeof(image_record));
    free_slot_stack[free_slot_count++] = slot;
    return 1;
}

std::int32_t image_from_buffer(void* storage, std::int32_t width, std::int32_t height,
                               std::int32_t mode) {
    const mode_setup* setup = find_mode_setup(mode);
    if (!size_fits(width, height, mode) || setup == nullptr) {
        return 0;
    }
    const std::int32_t slot = alloc_image_slot();
    if (slot == 0) {
        return 0;
    }
    image_record& image = image_table[slot];
    image.data = static_cast<std::uint8_t*>(storage);
    image.width = static_cast<std::uint16_t>(width);
    image.height = static_cast<std::uint16_t>(height);
    image.mode = static_cast<std::uint16_t>(mode);
    image.print_mode = 3;
    image.draw_angle = 0.0;
    image.draw_scale = 1.0;
    image.bits_per_pixel = setup->bits_per_pixel;
    image.bytes_per_pixel = setup->bytes_per_pixel;
    image.font = setup->font;
    image.foreground = setup->foreground;
    image.background = setup->background;
    if (mode == 0) {
        image.is_text = 1;
        image.cursor_visible = 0;
        image.cursor_start = 4;
        image.cursor_stop = 4;
    }
    image.draw_colour = image.foreground;
    if (mode != 32) {
        image.palette =
            static_cast<std::uint32_t*>(std::calloc(palette_entries, sizeof(std::uint32_t)));
        if (image.palette == nullptr) {
            release_image_slot(slot);
            return 0;
        }
        image.flags |= owns_palette;
        default_palette(image);
        image.transparent_colour = -1;
    }
    image.colour_mask =
        image.bits_per_pixel >= 32 ? 0xFFFFFFFFu : (1u << image.bits_per_pixel) - 1u;
    image.cursor_x = 1;
    image.cursor_y = 1;
    image.view_top = 1;
    // Pixel images divide by the font number: the set-up fonts 8, 14 and 16 are also their
    // cell heights.
    const std::int32_t rows =
        image.is_text != 0 ? height : height / static_cast<std::int32_t>(image.font);
    image.view_bottom = static_cast<std::int16_t>(std::max(rows - 1, 1));
    if (image.is_text == 0) {
        image.graphics_x = static_cast<float>(width) / 2.0f;
        image.graphics_y = static_cast<float>(height) / 2.0f;
        image.view_x2 = width - 1;
        image.view_y2 = height - 1;
        image.scale_x = 1.0f;
        image.scale_y = 1.0f;
        image.window_x2 = static_cast<float>(image.view_x2);
        image.window_y2 = static_cast<float>(image.view_y2);
    }
    return slot;
}

std::int32_t new_image(std::int32_t width, std::int32_t height, std::int32_t mode) {
    const mode_setup* setup = find_mode_setup(mode);
    if (!size_fits(width, height, mode) || setup == nullptr) {
        return 0;
    }
    const std::size_t elements = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    void* storage = nullptr;
    if (mode == 0) {
        storage = std::malloc(elements * sizeof(text_cell));
        if (storage != nullptr) {
            fill_cells(static_cast<std::uint8_t*>(storage), elements, blank_cell);
        }
    } else {
        // Blending tables for 32-bit images serve only drawing facilities this runtime
        // does not have, so none are built.
        storage = std::calloc(elements, setup->bytes_per_pixel);
    }
    if (storage == nullptr) {
        return 0;
    }
    const std::int32_t slot = image_from_buffer(storage, width, height, mode);
    if (slot == 0) {
        std::free(storage);
        return 0;
    }
    image_table[slot].flags |= owns_data;
    return slot;
}

image_handle create_image(std::int32_t width, std::int32_t height, std::int32_t mode,
                          std::int32_t passed) {
    if (pending_error != 0) {
        return 0;
    }
    if (width <= 0 || height <= 0) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    const bool mode_given = (passed & 1) != 0;
    if (mode_given && find_mode_setup(mode) == nullptr) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    const std::int32_t chosen_mode = mode_given ? mode : write_image().mode;
    if (!size_fits(width, height, chosen_mode)) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    const std::int32_t slot = new_image(width, height, chosen_mode);
    if (slot == 0) {
        return -1;
    }
    if (!mode_given) {
        const image_record& source = write_image();
        image_record& image = image_table[slot];
        if (source.palette != nullptr && image.palette != nullptr) {
            std::memcpy(image.palette, source.palette, palette_entries * sizeof(std::uint32_t));
        }
        image.foreground = source.foreground;
        image.background = source.background;
        image.transparent_colour = source.transparent_colour;
        image.blend_off = source.blend_off;
        image.print_mode = source.print_mode;
        set_font(source.font, -slot, 1);
    }
    return -slot;
}

void set_image_font(std::uint32_t font, image_record& image) {
    image.font = font;
    image.cursor_x = 1;
    image.cursor_y = 1;
    image.view_top = 1;
    image.view_bottom = static_cast<std::int16_t>(std::max(text_rows(image) - 1, 1));
}

void set_font(std::uint32_t font, image_handle target, std::int32_t passed) {
    if (pending_error != 0) {
        return;
    }
    const std::int32_t slot =
        passed != 0 ? resolve_target(target, error_invalid_handle) : write_page;
    if (slot == 0) {
        return;
    }
    if (!font_exists(font)) {
        raise_error(error_invalid_handle);
        return;
    }
    image_record& image = image_table[slot];
    if (image.is_text != 0 && (font_flags[font] & font_fixed_width) == 0) {
        raise_error(error_illegal_function_call);
        return;
    }
    if (image.is_text == 0 || (image.flags & screen_page) == 0) {
        set_image_font(font, image);
        return;
    }
    // The producer draws the screen in the page font; changing it under a frame in progress
    // would mix two cell sizes in one frame.
    pause_frames();
    compare_valid.store(0);
    for (std::uint32_t page = 0; page < page_table_entries; ++page) {
        if (page_table[page] != 0) {
            image_table[page_table[page]].font = font;
        }
    }
    resume_frames();
}

void ensure_page(std::int32_t page) {
    if (page < 0) {
        return;
    }
    const std::size_t entries = static_cast<std::size_t>(page) + 1;
    if (page_table_entries < entries && !grow_page_table(entries)) {
        raise_error(error_out_of_memory);
        return;
    }
    if (page_table[page] != 0 || page_table[0] == 0) {
        return;
    }
    const image_record& template_page = image_table[page_table[0]];
    const std::int32_t slot =
        new_image(template_page.width, template_page.height, template_page.mode);
    if (slot == 0) {
        raise_error(error_out_of_memory);
        return;
    }
    // Taken again: new_image may have grown the table.
    const image_record& page_zero = image_table[page_table[0]];
    image_record& image = image_table[slot];
    if (image.mode != 32) {
        std::free(image.palette);
        image.flags &= ~owns_palette;
        image.palette = page_zero.palette;
    }
    image.flags |= screen_page;
    set_image_font(page_zero.font, image);
    page_table[page] = slot;
}

void set_screen(std::int32_t mode, std::int32_t ignored_1, std::int32_t active_page,
                std::int32_t visual_page, std::int32_t ignored_2, std::int32_t passed) {
    static_cast<void>(ignored_1);
    static_cast<void>(ignored_2);
    if (pending_error != 0) {
        return;
    }
    const bool mode_given = (passed & 1) != 0;
    const bool active_given = (passed & 4) != 0;
    bool visual_given = (passed & 8) != 0;
    if (!(passed == 1 && mode == 0)) {
        auto_tall_screen = false;
    }

    const std::int32_t page_zero = page_slot(0);
    std::int32_t screen_image = 0;
    bool rebuild = page_zero == 0 || waiting_width.waiting;
    if (mode_given && mode < 0) {
        screen_image = handle_slot(mode);
        if (screen_image == 0) {
            raise_error(error_invalid_handle);
            return;
        }
        // Another screen page would be released by the rebuild and then used.
        if (screen_image != page_zero && (image_table[screen_image].flags & screen_page) != 0) {
            raise_error(error_illegal_function_call);
            return;
        }
        rebuild = screen_image != page_zero;
    } else if (mode_given) {
        // Only the text screen is built here; the graphics screen modes are not available.
        if (mode != 0) {
            raise_error(error_illegal_function_call);
            return;
        }
        rebuild = rebuild || image_table[page_zero].mode != 0;
    }
    if ((active_given && active_page < 0) || (visual_given && visual_page < 0)) {
        raise_error(error_illegal_function_call);
        return;
    }

    if (rebuild) {
        pause_frames();
    }
    compare_valid.store(0);
    if (rebuild) {
        if (screen_image != 0) {
            make_image_the_screen(screen_image);
        } else {
            build_text_screen();
        }
    }
    if (pending_error == 0 && active_given) {
        set_active_page(active_page);
        if (!visual_given) {
            visual_given = true;
            visual_page = active_page;
        }
    }
    if (pending_error == 0 && visual_given) {
        set_visual_page(visual_page);
    }
    if (rebuild) {
        resume_frames();
    }
}

void copy_page(std::int32_t source, std::int32_t destination) {
    if (pending_error != 0) {
        return;
    }
    const std::int32_t from = resolve_target(source, error_illegal_function_call);
    if (from == 0) {
        return;
    }
    const std::int32_t to = resolve_target(destination, error_illegal_function_call);
    if (to == 0 || from == to) {
        return;
    }
    const image_record& in = image_table[from];
    image_record& out = image_table[to];
    if (in.bytes_per_pixel != out.bytes_per_pixel || in.width != out.width ||
        in.height != out.height || (in.bytes_per_pixel == 1 && out.colour_mask < in.colour_mask)) {
        raise_error(error_illegal_function_call);
        return;
    }
    copy_to_shared(out.data, in.data, std::size_t{in.width} * in.height * in.bytes_per_pixel);
}

void set_dest(std::int32_t target) {
    if (pending_error != 0) {
        return;
    }
    if (const std::int32_t slot = resolve_target(target, error_invalid_handle); slot != 0) {
        write_page = slot;
    }
}

void set_source(std::int32_t target) {
    if (pending_error != 0) {
        return;
    }
    if (const std::int32_t slot = resolve_target(target, error_invalid_handle); slot != 0) {
        read_page = slot;
    }
}

image_handle get_dest() {
    return -write_page;
}

image_handle get_source() {
    return -read_page;
}

image_handle get_display() {
    return -display_page.load();
}

std::int32_t image_width(std::int32_t target, std::int32_t passed) {
    if (pending_error != 0) {
        return 0;
    }
    const std::int32_t slot =
        passed != 0 ? resolve_target(target, error_invalid_handle) : write_page;
    return slot != 0 ? image_table[slot].width : 0;
}

std::int32_t image_height(std::int32_t target, std::int32_t passed) {
    if (pending_error != 0) {
        return 0;
    }
    const std::int32_t slot =
        passed != 0 ? resolve_target(target, error_invalid_handle) : write_page;
    return slot != 0 ? image_table[slot].height : 0;
}

void free_image(std::int32_t target, std::int32_t passed) {
    if (pending_error != 0) {
        return;
    }
    std::int32_t slot = write_page;
    if (passed != 0) {
        if (target >= 0) {
            raise_error(error_illegal_function_call);
            return;
        }
        slot = handle_slot(target);
        if (slot == 0) {
            raise_error(error_invalid_handle);
            return;
        }
    }
    image_record& image = image_table[slot];
    if ((image.flags & screen_page) != 0) {
        raise_error(error_illegal_function_call);
        return;
    }
    if (write_page == slot) {
        write_page = display_page.load();
    }
    if (read_page == slot) {
        read_page = display_page.load();
    }
    release_image_storage(image);
    release_image_slot(slot);
}

void request_screen_width(std::int32_t columns, std::int32_t rows, std::uint32_t font) {
    waiting_width = {true, columns, rows, font};
}
