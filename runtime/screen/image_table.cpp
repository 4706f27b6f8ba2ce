// SPDX-License-Identifier: GPL-2.0-or-later
// The image table and its slots.
//
// Every image is a record in one growable table and is named by its slot number (outside
// this unit by minus that number). The table is kept apart from the screen's pages
// (image.cpp) because it is the one place where records are made, zeroed and moved: a
// growth reallocates every record, including the display page's that the frame thread
// reads without a lock, so it first pauses frame production through the producer's hold
// handshake, and the screen's rebuild uses the same pause.

#include "runtime/screen/image_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "runtime/core/errors.h"
#include "runtime/core/frame_hold.h"
#include "runtime/display/fonts.h"
#include "runtime/screen/screen_tables.h"

image_table_state images{};

// The table is grown with realloc and cleared with memset.
static_assert(std::is_trivially_copyable_v<image_record>);

namespace {

constexpr std::uint32_t table_growth = 4096;
constexpr std::uint32_t palette_entries = 256;

// The critical "Out of memory" codes of the image table and its free-slot stack.
constexpr std::int32_t error_image_slots = 502;
constexpr std::int32_t error_free_slot_room = 503;

bool grow_image_table() {
    // realloc may move the records the frame thread is reading.
    pause_frames();
    const std::size_t slots = std::size_t{images.image_table_slots} + table_growth;
    auto* grown =
        static_cast<image_record*>(std::realloc(images.image_table, slots * sizeof(image_record)));
    if (grown != nullptr) {
        std::memset(static_cast<void*>(grown + images.image_table_slots), 0,
                    table_growth * sizeof(image_record));
        images.image_table = grown;
        images.image_table_slots = static_cast<std::uint32_t>(slots);
    }
    resume_frames();
    return grown != nullptr;
}

}  // namespace

void pause_frames() {
    if (images.frame_pause_depth++ == 0) {
        hold_frame_production();
    }
}

void resume_frames() {
    if (--images.frame_pause_depth == 0) {
        release_frame_production();
    }
}

void fill_cells(std::uint8_t* start, std::size_t count, text_cell cell) {
    for (std::size_t index = 0; index < count; ++index) {
        store_shared_half(start + index * sizeof(text_cell), cell);
    }
}

void initialise_image_slots() {
    images.image_table =
        static_cast<image_record*>(std::calloc(table_growth, sizeof(image_record)));
    images.free_slot_stack =
        static_cast<std::int32_t*>(std::malloc(table_growth * sizeof(std::int32_t)));
    if (images.image_table == nullptr) {
        raise_error(error_image_slots);
        return;
    }
    if (images.free_slot_stack == nullptr) {
        raise_error(error_free_slot_room);
        return;
    }
    images.image_table_slots = table_growth;
    images.image_slots_used = 0;
    images.free_slot_capacity = table_growth;
    images.free_slot_count = 0;
    // Slots 0 and 1 are never images: 0 means "no image" and -1 is create_image's failure.
    alloc_image_slot();
    alloc_image_slot();
    images.image_table[0].valid = 0;
    images.image_table[1].valid = 0;
}

image_record& image_at(std::int32_t slot) {
    return images.image_table[slot];
}

std::int32_t slot_of_handle(image_handle handle) {
    const std::int64_t slot = -static_cast<std::int64_t>(handle);
    if (slot <= 0 || slot >= images.image_slots_used || images.image_table[slot].valid == 0) {
        return 0;
    }
    return static_cast<std::int32_t>(slot);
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
bool image_size_fits(std::int32_t width, std::int32_t height, std::int32_t mode) {
    const std::int32_t largest = mode == 0 ? std::numeric_limits<std::int16_t>::max() : 0xFFFF;
    return width > 0 && height > 0 && width <= largest && height <= largest;
}

std::int32_t alloc_image_slot() {
    std::int32_t slot = 0;
    if (images.free_slot_count > 0) {
        slot = images.free_slot_stack[--images.free_slot_count];
    } else {
        if (images.image_slots_used == images.image_table_slots && !grow_image_table()) {
            raise_error(error_image_slots);
            return 0;
        }
        slot = static_cast<std::int32_t>(images.image_slots_used++);
    }
    images.image_table[slot].valid = 1;
    return slot;
}

std::int32_t release_image_slot(std::int32_t slot) {
    if (slot < 0 || static_cast<std::uint32_t>(slot) >= images.image_slots_used ||
        images.image_table[slot].valid == 0) {
        return 0;
    }
    if (images.free_slot_count == images.free_slot_capacity) {
        const std::size_t capacity = std::size_t{images.free_slot_capacity} + table_growth;
        auto* grown = static_cast<std::int32_t*>(
            std::realloc(images.free_slot_stack, capacity * sizeof(std::int32_t)));
        if (grown == nullptr) {
            raise_error(error_free_slot_room);
            return 0;
        }
        images.free_slot_stack = grown;
        images.free_slot_capacity = static_cast<std::uint32_t>(capacity);
    }
    // Memory-access locks are attached only by memory-block facilities that this runtime
    // does not have, so there is never a lock to release here.
    std::memset(static_cast<void*>(&images.image_table[slot]), 0, sizeof(image_record));
    images.free_slot_stack[images.free_slot_count++] = slot;
    return 1;
}

std::int32_t image_from_buffer(void* storage, std::int32_t width, std::int32_t height,
                               std::int32_t mode) {
    const mode_setup* setup = find_mode_setup(mode);
    if (!image_size_fits(width, height, mode) || setup == nullptr) {
        return 0;
    }
    const std::int32_t slot = alloc_image_slot();
    if (slot == 0) {
        return 0;
    }
    image_record& image = images.image_table[slot];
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
    if (!image_size_fits(width, height, mode) || setup == nullptr) {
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
    images.image_table[slot].flags |= owns_data;
    return slot;
}

void reset_image_table_for_tests() {
    for (std::uint32_t slot = 0; slot < images.image_slots_used; ++slot) {
        if (images.image_table[slot].valid != 0) {
            release_image_storage(images.image_table[slot]);
        }
    }
    std::free(images.image_table);
    std::free(images.free_slot_stack);
    images = image_table_state{};
}
