// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/screen/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/display/fonts.h"
#include "runtime/display/frame_producer.h"
#include "runtime/screen/print_engine.h"
#include "runtime/screen/screen_control.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/screen_text.h"

namespace {

using image = headless_screen;

// The video area starts at video_area_offset in low memory; the start-up pages sit there 4096
// bytes apart.
std::uint8_t* video_area() {
    return low_memory + video_area_offset;
}

// Rows and columns are counted from 1 up to and including height and width, and each cell is
// compared as a whole with blank_cell.
bool all_cells_blank(const image_record& page) {
    for (std::int32_t row = 1; row <= page.height; ++row) {
        for (std::int32_t column = 1; column <= page.width; ++column) {
            if (image_cell(page, row, column) != blank_cell) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Page n lives in slot n + 2, because slots 0 and 1 stay reserved and invalid. Each page is 80 by
// 25 cells of 2 bytes, which is 4000 bytes in a 4096-byte stride. Its text window runs from row 1
// to row 24, one short of the height. screen_page is set but owns_data is not, because the storage
// belongs to the video area.
TEST_F(image, start_up_builds_eight_blank_80_by_25_pages_in_the_video_area) {
    ASSERT_EQ(screen_pages.page_table_entries, 8u);
    for (std::int32_t page = 0; page < 8; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        ASSERT_EQ(page_slot(page), page + 2);
        const image_record& record = image_at(page_slot(page));
        EXPECT_EQ(record.valid, 1);
        EXPECT_EQ(record.is_text, 1);
        EXPECT_EQ(record.mode, 0);
        EXPECT_EQ(record.width, 80);
        EXPECT_EQ(record.height, 25);
        EXPECT_EQ(record.bytes_per_pixel, 2);
        EXPECT_EQ(record.bits_per_pixel, 16);
        EXPECT_EQ(record.colour_mask, 0xFFFFu);
        EXPECT_EQ(record.font, 16u);
        EXPECT_EQ(record.foreground, 7u);
        EXPECT_EQ(record.background, 0u);
        EXPECT_EQ(record.cursor_x, 1);
        EXPECT_EQ(record.cursor_y, 1);
        EXPECT_EQ(record.cursor_visible, 0);
        EXPECT_EQ(record.cursor_start, 4);
        EXPECT_EQ(record.cursor_stop, 4);
        EXPECT_EQ(record.view_top, 1);
        EXPECT_EQ(record.view_bottom, 24);
        EXPECT_EQ(record.wrap_pending, 0);
        EXPECT_EQ(record.transparent_colour, -1);
        EXPECT_EQ(record.flags & (screen_page | owns_data), screen_page);
        EXPECT_EQ(record.data, video_area() + 4096 * page);
        EXPECT_TRUE(all_cells_blank(record));
    }
    EXPECT_EQ(image_at(0).valid, 0);
    EXPECT_EQ(image_at(1).valid, 0);
    EXPECT_EQ(screen_pages.write_page, 2);
    EXPECT_EQ(screen_pages.read_page, 2);
    EXPECT_EQ(screen_pages.display_page.load(), 2);
    EXPECT_TRUE(screen_pages.auto_tall_screen);
}

TEST_F(image, start_up_fills_the_whole_video_area_with_blank_cells) {
    // Every 2-byte cell holds 0x20 then 0x07, and this includes the 96 unused bytes after each
    // page's 4000.
    for (std::size_t offset = 0; offset < video_area_size; offset += 2) {
        ASSERT_EQ(video_area()[offset], 0x20) << offset;
        ASSERT_EQ(video_area()[offset + 1], 0x07) << offset;
    }
}

TEST_F(image, start_up_pages_carry_the_text_palette) {
    // The 16 colours of a colour text screen, opaque.
    constexpr std::uint32_t text_colours[16] = {
        0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
        0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
        0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
    };
    for (std::int32_t page = 0; page < 8; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        // All eight pages must carry the same 16 leading entries.
        const image_record& record = image_at(page + 2);
        ASSERT_NE(record.palette, nullptr);
        for (std::size_t entry = 0; entry < 16; ++entry) {
            EXPECT_EQ(record.palette[entry], text_colours[entry]) << entry;
        }
    }
}

// A handle is the negated slot number: the display page in slot 2 is handle -2. Handing set_dest a
// handle from get_display selects slot 2 again without an error.
TEST_F(image, handles_of_the_current_pages_name_slot_2) {
    EXPECT_EQ(get_dest(), -2);
    EXPECT_EQ(get_source(), -2);
    EXPECT_EQ(get_display(), -2);
    set_dest(get_display());
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(screen_pages.write_page, 2);
}

// With the second argument 0 no target is given and the write page is measured. With 1, a positive
// target is a page number (3 is page 3) and a negative one is a handle (-2 is slot 2).
TEST_F(image, image_width_and_height_of_the_start_up_screen) {
    EXPECT_EQ(image_width(0, 0), 80);
    EXPECT_EQ(image_height(0, 0), 25);
    EXPECT_EQ(image_width(3, 1), 80);
    EXPECT_EQ(image_height(-2, 1), 25);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(image, image_size_of_an_invalid_handle_is_error_258) {
    struct size_case {
        const char* name;
        std::int32_t target;
    };
    const size_case cases[] = {
        {"reserved slot 1", -1},
        {"never used slot", -100},
        {"far beyond the table", -2000000000},
    };
    // Each refusal returns 0 and leaves error 258. The last case shows that a handle far past the
    // table is refused and not used as an index.
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image_width(c.target, 1), 0);
        EXPECT_EQ(take_error(), 258u);
        EXPECT_EQ(image_height(c.target, 1), 0);
        EXPECT_EQ(take_error(), 258u);
    }
}

TEST_F(image, copy_page_copies_cells_but_not_cursor_or_colours) {
    // Foreground 14 and background 1 make the attribute byte 1 * 16 + 14 = 0x1E, so the H of HELLO
    // reads as the cell 0x1E48, with the character in the low byte.
    set_color(14, 1, 0, 3);
    print_text("HELLO", true);
    print_text("WORLD");
    image_record& page_one = image_at(page_slot(1));
    // Page 0 to page 1: page 1 gets the cells, but its cursor stays at 1,1 and its colours stay 7
    // on 0.
    copy_page(0, 1);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(page_row(1, 1), "HELLO");
    EXPECT_EQ(page_row(1, 2), "WORLD");
    EXPECT_EQ(image_cell(page_one, 1, 1), 0x1E48);
    EXPECT_EQ(page_one.cursor_x, 1);
    EXPECT_EQ(page_one.cursor_y, 1);
    EXPECT_EQ(page_one.foreground, 7u);
    EXPECT_EQ(page_one.background, 0u);
    // Only the 4000 bytes of the page: the unseen rest of its 4096 stays as it was.
    EXPECT_EQ(std::memcmp(video_area(), video_area() + 4096, 4000), 0);

    clear_screen(0, 0, 1);
    print_text("CHANGED");
    const std::int16_t cursor_x = write_image().cursor_x;
    // Copying back restores the text of page 0, while its cursor stays where CHANGED left it and
    // its colours stay 14 on 1.
    copy_page(1, 0);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(screen_row(1), "HELLO");
    EXPECT_EQ(screen_row(2), "WORLD");
    EXPECT_EQ(write_image().cursor_x, cursor_x);
    EXPECT_EQ(write_image().cursor_y, 1);
    EXPECT_EQ(write_image().foreground, 14u);
    EXPECT_EQ(write_image().background, 1u);
}

TEST_F(image, copy_page_to_page_9_creates_it_and_grows_the_page_table_to_10) {
    print_text("SAVED");
    // Page 9 does not exist yet, so the table grows to 10 entries and page 8 is left with no slot
    // (0). The new page owns its cells but shares the write page's palette without owning it.
    copy_page(0, 9);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(screen_pages.page_table_entries, 10u);
    EXPECT_EQ(page_slot(8), 0);
    ASSERT_NE(page_slot(9), 0);
    const image_record& page_nine = image_at(page_slot(9));
    EXPECT_EQ(page_nine.flags & (screen_page | owns_data | owns_palette), screen_page | owns_data);
    EXPECT_EQ(page_nine.palette, write_image().palette);
    EXPECT_EQ(page_row(9, 1), "SAVED");
}

TEST_F(image, copy_page_of_a_page_onto_itself_does_nothing) {
    print_text("SAME");
    // Page 0 and handle -2 both name slot 2, so neither copy moves anything or sets an error.
    copy_page(0, 0);
    EXPECT_EQ(take_error(), 0u);
    copy_page(-2, 0);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(screen_row(1), "SAME");
}

TEST_F(image, copy_page_refusals_are_error_5_and_copy_nothing) {
    const image_handle small = create_image(40, 25, 0, 1);
    const image_handle pixels = create_image(80, 25, 13, 1);
    const image_handle freed = create_image(80, 25, 0, 1);
    free_image(freed, 1);
    ASSERT_EQ(take_error(), 0u);
    struct copy_case {
        const char* name;
        std::int32_t source;
        std::int32_t destination;
    };
    // Every case is refused with error 5, even the slot that was never used, where image_width
    // reports 258. The 40-wide destination is checked blank afterwards to show that no partial
    // copy happened.
    const copy_case cases[] = {
        {"destination never used", 0, -100},
        {"source never used", -100, 0},
        {"reserved slot", 0, -1},
        {"freed image", 0, freed},
        {"different width", 0, small},
        {"different depth", 0, pixels},
    };
    print_text("KEEP");
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.name);
        copy_page(c.source, c.destination);
        EXPECT_EQ(take_error(), 5u);
        EXPECT_EQ(screen_row(1), "KEEP");
    }
    EXPECT_TRUE(all_cells_blank(image_at(-small)));
}

TEST_F(image, copy_page_between_palette_images_needs_enough_colour_depth) {
    // Mode 11 has 1 bit per pixel and mode 12 has 4. Going from 4 bits down to 1 is refused. Going
    // up is allowed, and the blank 1-bit image overwrites the 9 written into the first byte with
    // 0.
    const image_handle two_colours = create_image(16, 8, 11, 1);
    const image_handle sixteen_colours = create_image(16, 8, 12, 1);
    image_at(-sixteen_colours).data[0] = 9;
    copy_page(sixteen_colours, two_colours);
    EXPECT_EQ(take_error(), 5u);
    copy_page(two_colours, sixteen_colours);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(image_at(-sixteen_colours).data[0], 0);
}

TEST_F(image, page_8_is_made_by_ensure_page_with_its_own_storage) {
    EXPECT_EQ(page_slot(8), 0);
    // ensure_page creates a page outside the video area, with storage of its own; a second call
    // for the same page keeps the slot it already has.
    ensure_page(8);
    ASSERT_NE(page_slot(8), 0);
    const image_record& page = image_at(page_slot(8));
    EXPECT_EQ(page.width, 80);
    EXPECT_EQ(page.height, 25);
    EXPECT_EQ(page.font, 16u);
    EXPECT_EQ(page.view_bottom, 24);
    EXPECT_TRUE((page.flags & owns_data) != 0);
    EXPECT_TRUE(page.data < video_area() || page.data >= video_area() + video_area_size);
    EXPECT_TRUE(all_cells_blank(page));
    const std::int32_t slot = page_slot(8);
    ensure_page(8);
    EXPECT_EQ(page_slot(8), slot);
}

TEST_F(image, released_slots_are_reused_last_first) {
    // Slots 0 to 9 are taken at start-up, so fresh slots begin at 10. Released slots go on a stack
    // and come back newest first (11, then 10) before any fresh slot (12) is handed out.
    const std::int32_t first = alloc_image_slot();
    const std::int32_t second = alloc_image_slot();
    EXPECT_EQ(first, 10);
    EXPECT_EQ(second, 11);
    EXPECT_EQ(release_image_slot(first), 1);
    EXPECT_EQ(release_image_slot(second), 1);
    EXPECT_EQ(image_at(first).valid, 0);
    EXPECT_EQ(alloc_image_slot(), second);
    EXPECT_EQ(alloc_image_slot(), first);
    EXPECT_EQ(alloc_image_slot(), 12);
}

TEST_F(image, release_refuses_slots_that_hold_no_image) {
    struct release_case {
        const char* name;
        std::int32_t slot;
    };
    // Release returns 0 for reserved, negative and never-used slots, and a second release of the
    // same slot also returns 0.
    const release_case cases[] = {
        {"reserved 0", 0},
        {"reserved 1", 1},
        {"negative", -3},
        {"never used", 500},
    };
    for (const release_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(release_image_slot(c.slot), 0);
    }
    const std::int32_t slot = alloc_image_slot();
    EXPECT_EQ(release_image_slot(slot), 1);
    EXPECT_EQ(release_image_slot(slot), 0);
}

TEST_F(image, the_table_grows_by_4096_slots_and_keeps_its_records) {
    image_at(2).foreground = 12;
    // Slots 0 and 1 are reserved and 2 to 9 hold the eight pages.
    ASSERT_EQ(images.image_slots_used, 10u);
    // The 4086 allocations from 10 to 4095 fill the first 4096 slots. The next allocation returns
    // 4096 and doubles the table to 8192, keeping slot 2's record and leaving the screen readable.
    // Slot 4097 is inside the table but has not been handed out.
    for (std::uint32_t n = 10; n < 4096; ++n) {
        alloc_image_slot();
    }
    EXPECT_EQ(images.image_table_slots, 4096u);
    EXPECT_EQ(alloc_image_slot(), 4096);
    EXPECT_EQ(images.image_table_slots, 8192u);
    EXPECT_EQ(image_at(2).foreground, 12u);
    EXPECT_EQ(screen_row(1), "");
    EXPECT_EQ(image_at(4097).valid, 0);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(image, the_free_slot_stack_grows_past_4096_entries) {
    std::vector<std::int32_t> slots;
    // 5000 released slots overflow a free stack of 4096 entries, and they still come back in the
    // reverse of their release order.
    for (int n = 0; n < 5000; ++n) {
        slots.push_back(alloc_image_slot());
    }
    for (const std::int32_t slot : slots) {
        ASSERT_EQ(release_image_slot(slot), 1);
    }
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
        ASSERT_EQ(alloc_image_slot(), *slot);
    }
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(image, image_from_buffer_and_new_image_refuse_bad_sizes_and_modes) {
    struct setup_case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        std::int32_t mode;
    };
    // Refused modes include 3, 14, 31 and -1. A width of 70000 is over the 16-bit limit that 65535
    // reaches below. Each refusal returns 0.
    const setup_case cases[] = {
        {"zero width", 0, 10, 0},
        {"negative height", 10, -1, 0},
        {"mode 3", 10, 10, 3},
        {"mode 14", 10, 10, 14},
        {"mode 31", 10, 10, 31},
        {"mode -1", 10, 10, -1},
        {"width over 16 bits", 70000, 1, 0},
    };
    std::uint8_t storage[200] = {};
    for (const setup_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image_from_buffer(storage, c.width, c.height, c.mode), 0);
        EXPECT_EQ(new_image(c.width, c.height, c.mode), 0);
    }
    // No refusal used up a slot: the first fresh slot is still 10.
    EXPECT_EQ(alloc_image_slot(), 10);
}

TEST_F(image, record_set_up_follows_the_mode) {
    struct mode_case {
        std::int32_t mode;
        std::uint8_t bits;
        std::uint8_t bytes;
        std::uint32_t font;
        std::uint32_t foreground;
        std::uint32_t background;
        std::uint32_t colour_mask;
        // The set-up puts the text window's bottom one row short of the image's text rows:
        // 48 for a text image, and its 48 pixel rows hold 6 rows of an 8-pixel font, 3 of a
        // 14- or 16-pixel one.
        std::int32_t view_bottom;
    };
    const mode_case cases[] = {
        {0, 16, 2, 16, 7, 0, 0xFFFF, 47}, {1, 2, 1, 8, 3, 0, 3, 5},
        {2, 1, 1, 8, 1, 0, 1, 5},         {7, 4, 1, 8, 15, 0, 15, 5},
        {9, 4, 1, 14, 15, 0, 15, 2},      {10, 2, 1, 14, 3, 0, 3, 2},
        {11, 1, 1, 16, 1, 0, 1, 2},       {12, 4, 1, 16, 15, 0, 15, 2},
        {13, 8, 1, 8, 15, 0, 255, 5},     {32, 32, 4, 16, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 2},
        {256, 8, 1, 16, 15, 0, 255, 2},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // For a 64 by 48 graphics image the graphics cursor starts at the centre, 64 / 2 = 32 and
        // 48 / 2 = 24. The view and window corners are width - 1 = 63 and height - 1 = 47.
        const std::int32_t slot = new_image(64, 48, c.mode);
        ASSERT_NE(slot, 0);
        const image_record& record = image_at(slot);
        EXPECT_EQ(record.bits_per_pixel, c.bits);
        EXPECT_EQ(record.bytes_per_pixel, c.bytes);
        EXPECT_EQ(record.font, c.font);
        EXPECT_EQ(record.foreground, c.foreground);
        EXPECT_EQ(record.draw_colour, c.foreground);
        EXPECT_EQ(record.background, c.background);
        EXPECT_EQ(record.colour_mask, c.colour_mask);
        EXPECT_EQ(record.print_mode, 3);
        EXPECT_EQ(record.draw_scale, 1.0);
        EXPECT_EQ(record.is_text, c.mode == 0 ? 1 : 0);
        // Mode 32 is the only case here with 32 bits per pixel and no palette, so owns_data is its
        // only flag. Every other mode owns a palette and has transparent_colour -1.
        if (c.mode == 32) {
            EXPECT_EQ(record.palette, nullptr);
            EXPECT_EQ(record.flags, owns_data);
        } else {
            EXPECT_NE(record.palette, nullptr);
            EXPECT_EQ(record.flags, owns_data | owns_palette);
            EXPECT_EQ(record.transparent_colour, -1);
        }
        EXPECT_EQ(record.view_bottom, c.view_bottom);
        if (c.mode != 0) {
            EXPECT_EQ(record.graphics_x, 32.0f);
            EXPECT_EQ(record.graphics_y, 24.0f);
            EXPECT_EQ(record.view_x2, 63);
            EXPECT_EQ(record.view_y2, 47);
            EXPECT_EQ(record.window_x2, 63.0f);
            EXPECT_EQ(record.window_y2, 47.0f);
        }
    }
}

TEST_F(image, image_from_buffer_keeps_the_callers_storage) {
    // A 10 by 4 text image needs 2 * 10 * 4 = 80 bytes. The record points at the array itself with
    // owns_data clear, and freeing it by handle -slot raises no error.
    std::uint8_t storage[2 * 10 * 4] = {};
    const std::int32_t slot = image_from_buffer(storage, 10, 4, 0);
    ASSERT_NE(slot, 0);
    EXPECT_EQ(image_at(slot).data, storage);
    EXPECT_EQ(image_at(slot).flags & owns_data, 0u);
    free_image(-slot, 1);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(image, create_image_refusals_are_error_5) {
    struct create_case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        std::int32_t mode;
        std::int32_t passed;
    };
    // Mode 99 with passed 0 means that no mode was given. Refusals of that kind still check the
    // size, for example zero width or 65535 text columns.
    const create_case cases[] = {
        {"zero width", 0, 25, 0, 1},
        {"negative height", 80, -2, 0, 1},
        {"mode 3", 80, 25, 3, 1},
        {"mode 6", 80, 25, 6, 1},
        {"mode 14", 80, 25, 14, 1},
        {"mode 255", 80, 25, 255, 1},
        {"zero width, no mode", 0, 25, 99, 0},
        // Beyond the reach of a text image's cursor and text window.
        {"text 32768 wide", 32768, 1, 0, 1},
        {"text 32768 tall", 1, 32768, 0, 1},
        {"text 65535 wide, no mode", 65535, 1, 99, 0},
    };
    for (const create_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(create_image(c.width, c.height, c.mode, c.passed), 0);
        EXPECT_EQ(take_error(), 5u);
    }
}

TEST_F(image, create_image_takes_sizes_up_to_what_the_fields_reach) {
    struct size_case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        std::int32_t mode;
    };
    const size_case cases[] = {
        {"text 32767 wide", 32767, 2, 0},
        {"text 32767 tall", 2, 32767, 0},
        {"pixels 65535 wide", 65535, 1, 13},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A handle below -1 is a valid one, since -1 names reserved slot 1; the full sizes read
        // back unchanged.
        const image_handle handle = create_image(c.width, c.height, c.mode, 1);
        ASSERT_LT(handle, -1);
        EXPECT_EQ(take_error(), 0u);
        EXPECT_EQ(image_width(handle, 1), c.width);
        EXPECT_EQ(image_height(handle, 1), c.height);
        free_image(handle, 1);
    }
}

TEST_F(image, create_image_without_a_mode_takes_over_the_write_page) {
    set_color(30, 3, 0, 3);
    // With no mode passed, the image copies the write page's mode 0, its colours 30 on 3 and its
    // font 16. Its window bottom is height - 1 = 4. It gets a palette of its own with the same 256
    // four-byte entries, and it is not a screen page.
    const image_handle handle = create_image(20, 5, 99, 0);
    ASSERT_EQ(take_error(), 0u);
    ASSERT_LT(handle, -1);
    const image_record& record = image_at(-handle);
    EXPECT_EQ(record.mode, 0);
    EXPECT_EQ(record.foreground, 30u);
    EXPECT_EQ(record.background, 3u);
    EXPECT_EQ(record.font, 16u);
    EXPECT_EQ(record.view_bottom, 4);
    EXPECT_NE(record.palette, write_image().palette);
    EXPECT_EQ(std::memcmp(record.palette, write_image().palette, 256 * 4), 0);
    EXPECT_EQ(record.flags & screen_page, 0u);
}

TEST_F(image, set_dest_to_an_image_and_back) {
    const image_handle handle = create_image(20, 3, 0, 1);
    // While the image is the destination, printing and image_width(0, 0) both act on it.
    // set_dest(0) then returns to page 0, whose row 1 is still empty.
    set_dest(handle);
    ASSERT_EQ(take_error(), 0u);
    EXPECT_EQ(get_dest(), handle);
    print_text("IN THE IMAGE");
    EXPECT_EQ(screen_row(1), "IN THE IMAGE");
    EXPECT_EQ(image_width(0, 0), 20);
    set_dest(0);
    EXPECT_EQ(screen_row(1), "");
    EXPECT_EQ(get_dest(), -2);
    set_source(handle);
    EXPECT_EQ(get_source(), handle);
    // Pages 0 to 7 are slots 2 to 9.
    set_source(4);
    EXPECT_EQ(get_source(), -6);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(image, set_dest_and_set_source_of_an_invalid_handle_are_error_258) {
    // Both refusals leave the write and read pages in slot 2.
    set_dest(-77);
    EXPECT_EQ(take_error(), 258u);
    EXPECT_EQ(screen_pages.write_page, 2);
    set_source(-1);
    EXPECT_EQ(take_error(), 258u);
    EXPECT_EQ(screen_pages.read_page, 2);
}

TEST_F(image, set_dest_to_a_new_page_number_creates_it) {
    // Page 12 grows the table to 13 entries, and only page 12 itself gets a slot.
    set_dest(12);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(screen_pages.page_table_entries, 13u);
    // The first slot never handed out: 0 and 1 are reserved, 2 to 9 the eight pages.
    EXPECT_EQ(screen_pages.write_page, 10);
    EXPECT_EQ(page_slot(12), 10);
}

TEST_F(image, free_image_releases_the_image_and_falls_back_to_the_display_page) {
    const image_handle handle = create_image(20, 3, 0, 1);
    set_dest(handle);
    set_source(handle);
    // With nothing passed, free_image frees the current destination. The write and read pages both
    // fall back to slot 2, and the freed slot is the next one handed out.
    free_image(0, 0);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(image_at(-handle).valid, 0);
    EXPECT_EQ(screen_pages.write_page, 2);
    EXPECT_EQ(screen_pages.read_page, 2);
    EXPECT_EQ(alloc_image_slot(), -handle);
}

TEST_F(image, free_image_refusals) {
    struct free_case {
        const char* name;
        std::int32_t target;
        std::int32_t passed;
        error_code error;
    };
    // Page numbers and screen pages are refused with 5, while handles that name no image get 258;
    // slot 2 survives them all.
    const free_case cases[] = {
        {"page number", 3, 1, 5},
        {"screen page by handle", -2, 1, 5},
        {"the write page, a screen page", 0, 0, 5},
        {"never used slot", -600, 1, 258},
        {"reserved slot", -1, 1, 258},
    };
    for (const free_case& c : cases) {
        SCOPED_TRACE(c.name);
        free_image(c.target, c.passed);
        EXPECT_EQ(take_error(), c.error);
    }
    EXPECT_EQ(image_at(2).valid, 1);
}

TEST_F(image, set_font_on_the_screen_sets_every_page_and_keeps_the_cursor) {
    // Row 5, column 7. Changing the font on the screen sets it on all eight pages, keeps the
    // cursor where it was and clears compare_valid.
    locate_cursor(5, 7, 0, 0, 0, 3);
    compare_valid = 1;
    set_font(8, 0, 0);
    EXPECT_EQ(take_error(), 0u);
    for (std::int32_t page = 0; page < 8; ++page) {
        EXPECT_EQ(image_at(page_slot(page)).font, 8u) << page;
    }
    EXPECT_EQ(write_image().cursor_y, 5);
    EXPECT_EQ(write_image().cursor_x, 7);
    EXPECT_EQ(compare_valid.load(), 0);
}

TEST_F(image, set_font_on_an_image_homes_its_cursor_and_resets_its_window) {
    const image_handle handle = create_image(20, 10, 0, 1);
    image_at(-handle).cursor_x = 4;
    image_at(-handle).cursor_y = 3;
    image_at(-handle).view_bottom = 5;
    // On an image, the font change homes the cursor to 1,1 and resets the window bottom to height
    // - 1 = 9.
    set_font(9, handle, 1);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(image_at(-handle).font, 9u);
    EXPECT_EQ(image_at(-handle).cursor_x, 1);
    EXPECT_EQ(image_at(-handle).cursor_y, 1);
    EXPECT_EQ(image_at(-handle).view_bottom, 9);
}

TEST_F(image, set_font_refusals) {
    struct font_case {
        const char* name;
        std::uint32_t font;
        std::int32_t target;
        std::int32_t passed;
        error_code error;
    };
    // Fonts not built in, not loaded, or far past the font table, and an invalid handle, all give
    // 258; the write page's font stays 16.
    const font_case cases[] = {
        {"font 10 is not built in", 10, 0, 0, 258},
        {"no loaded font 32", 32, 0, 0, 258},
        {"font far beyond the table", 4000, 0, 0, 258},
        {"invalid handle", 16, -300, 1, 258},
    };
    for (const font_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_font(c.font, c.target, c.passed);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(write_image().font, 16u);
    }
}

TEST_F(image, bare_set_screen_mode_0_keeps_the_screen) {
    print_text("STILL HERE");
    // The last argument is a bit set of what was given: 1 is the mode, 4 the active page and 8 the
    // visual page, as the later cases show. A mode 0 given alone keeps the text and the tall
    // switch.
    set_screen(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(screen_row(1), "STILL HERE");
    EXPECT_EQ(screen_pages.write_page, 2);
    EXPECT_TRUE(screen_pages.auto_tall_screen);
}

TEST_F(image, set_screen_refusals_change_nothing) {
    struct screen_case {
        const char* name;
        std::int32_t mode;
        std::int32_t active;
        std::int32_t visual;
        std::int32_t passed;
        error_code error;
    };
    // Modes 3, 6, 14 and 32 give error 5, as does another screen page's handle. A negative active
    // or visual page, flagged with bit 4 or bit 8, also gives 5. Only an invalid handle gives 258.
    const screen_case cases[] = {
        {"mode 3", 3, 0, 0, 1, 5},
        {"mode 6", 6, 0, 0, 1, 5},
        {"mode 14", 14, 0, 0, 1, 5},
        {"mode 32", 32, 0, 0, 1, 5},
        {"invalid image handle", -50, 0, 0, 1, 258},
        {"another screen page as the screen", -3, 0, 0, 1, 5},
        {"negative active page", 0, -1, 0, 5, 5},
        {"negative visual page", 0, 0, -1, 9, 5},
    };
    print_text("KEEP");
    for (const screen_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_screen(c.mode, 0, c.active, c.visual, 0, c.passed);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(screen_row(1), "KEEP");
        EXPECT_EQ(screen_pages.write_page, 2);
    }
}

TEST_F(image, set_screen_other_than_bare_mode_0_disarms_the_tall_switch) {
    // Mode 0 together with active page 0 (bits 1 and 4) counts as more than a bare mode 0 and
    // disarms the switch.
    set_screen(0, 0, 0, 0, 0, 5);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_FALSE(screen_pages.auto_tall_screen);
}

TEST_F(image, set_screen_active_page_resets_its_colours_and_window) {
    image_record& page_three = image_at(page_slot(3));
    page_three.foreground = 12;
    page_three.background = 2;
    page_three.view_top = 3;
    page_three.view_bottom = 4;
    page_three.cursor_y = 10;
    // With only the active page given, the visual page follows it, so write, read and display all
    // move to slot 5. Page 3's colours and window go back to 7 on 0 and rows 1 to 24, while its
    // cursor row stays 10.
    set_screen(0, 0, 3, 0, 0, 4);
    EXPECT_EQ(take_error(), 0u);
    // Page 3 is slot 5.
    EXPECT_EQ(screen_pages.write_page, 5);
    EXPECT_EQ(screen_pages.read_page, 5);
    EXPECT_EQ(screen_pages.display_page.load(), 5);
    EXPECT_EQ(page_three.foreground, 7u);
    EXPECT_EQ(page_three.background, 0u);
    EXPECT_EQ(page_three.view_top, 1);
    EXPECT_EQ(page_three.view_bottom, 24);
    EXPECT_EQ(page_three.cursor_y, 10);
}

TEST_F(image, set_screen_active_and_visual_pages_apart) {
    // Bit 4 alone moves the active page to page 1 (-3) without the display when the visual page 0
    // is flagged in the same call (bits 4 and 8). Bit 8 alone later moves only the display, to a
    // new page 10.
    set_screen(0, 0, 1, 0, 0, 12);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(get_dest(), -3);
    EXPECT_EQ(get_display(), -2);
    set_screen(0, 0, 0, 10, 0, 8);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(screen_pages.page_table_entries, 11u);
    // Page 10 takes the first slot never handed out.
    EXPECT_EQ(get_display(), -10);
    EXPECT_EQ(get_dest(), -3);
}

TEST_F(image, set_screen_with_an_image_makes_it_page_0_until_the_next_rebuild) {
    const image_handle handle = create_image(80, 25, 0, 1);
    compare_valid = 1;
    // The image becomes the single page 0, marked as a screen page. The eight old pages are
    // released, compare_valid is cleared, and the tall switch is disarmed.
    set_screen(handle, 0, 0, 0, 0, 1);
    ASSERT_EQ(take_error(), 0u);
    EXPECT_EQ(screen_pages.page_table_entries, 1u);
    EXPECT_EQ(page_slot(0), -handle);
    EXPECT_EQ(get_dest(), handle);
    EXPECT_EQ(get_display(), handle);
    EXPECT_EQ(compare_valid.load(), 0);
    EXPECT_TRUE((image_at(-handle).flags & screen_page) != 0);
    EXPECT_FALSE(screen_pages.auto_tall_screen);
    // The old pages went back to the free stack.
    EXPECT_EQ(image_at(2).valid, 0);

    print_text("ON THE IMAGE");
    // A page made while the image is the screen shares the image's palette.
    ensure_page(1);
    EXPECT_EQ(image_at(page_slot(1)).palette, image_at(-handle).palette);

    // A text image already is a mode 0 screen: a bare mode 0 keeps it.
    set_screen(0, 0, 0, 0, 0, 1);
    ASSERT_EQ(take_error(), 0u);
    EXPECT_EQ(page_slot(0), -handle);

    // A rebuild through set_width gives eight pages back in the video area, 40 columns wide. The
    // image loses its screen flag but stays valid, with its text intact.
    set_width(0, 40, 25, 3);
    ASSERT_EQ(take_error(), 0u);
    EXPECT_EQ(screen_pages.page_table_entries, 8u);
    EXPECT_EQ(image_at(-handle).valid, 1);
    EXPECT_EQ(image_at(-handle).flags & screen_page, 0u);
    EXPECT_EQ(image_row(image_at(-handle), 1).substr(0, 12), "ON THE IMAGE");
    EXPECT_EQ(screen_row(1), "");
    EXPECT_EQ(write_image().width, 40);
    EXPECT_EQ(write_image().data, video_area());
    free_image(handle, 1);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(image, a_rebuild_keeps_the_listed_character_geometries_of_the_old_screen) {
    struct geometry_case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        std::int32_t mode;
        std::int32_t columns;
        std::int32_t rows;
        std::uint32_t font;
    };
    // The old screen is a graphics image; its size in characters of its font decides.
    const geometry_case cases[] = {
        {"80 x 50 characters of 8 x 8", 640, 400, 13, 80, 50, 8},
        {"40 x 50 characters of 8 x 8", 320, 400, 13, 40, 50, 9},
        {"80 x 43 characters of 8 x 8", 640, 344, 13, 80, 43, 8},
        {"40 x 43 characters of 8 x 8", 320, 344, 13, 40, 43, 9},
        {"40 x 25 characters of 8 x 8", 320, 200, 13, 40, 25, 17},
        {"80 x 25 characters of 8 x 16", 640, 400, 12, 80, 25, 16},
        {"80 x 30 is not kept", 640, 480, 12, 80, 25, 16},
        {"100 x 30 is not kept", 800, 240, 13, 80, 25, 16},
    };
    // The graphics screen's size in characters decides the text screen's size. For example, 640 /
    // 8 = 80 columns and 400 / 8 = 50 rows. Sizes such as 80 by 30 or 100 by 30, which are not
    // listed, fall back to 80 by 25 with font 16.
    for (const geometry_case& c : cases) {
        SCOPED_TRACE(c.name);
        const image_handle handle = create_image(c.width, c.height, c.mode, 1);
        set_screen(handle, 0, 0, 0, 0, 1);
        ASSERT_EQ(take_error(), 0u);
        set_screen(0, 0, 0, 0, 0, 1);
        ASSERT_EQ(take_error(), 0u);
        EXPECT_EQ(write_image().mode, 0);
        EXPECT_EQ(write_image().width, c.columns);
        EXPECT_EQ(write_image().height, c.rows);
        EXPECT_EQ(write_image().font, c.font);
        EXPECT_EQ(write_image().view_bottom, c.rows - 1);
        free_image(handle, 1);
        ASSERT_EQ(take_error(), 0u);
    }
}

TEST_F(image, a_rebuild_after_a_width_request_takes_its_geometry) {
    struct width_case {
        std::int32_t columns;
        std::int32_t rows;
        std::uint32_t font;
    };
    const width_case cases[] = {
        {80, 50, 8},  {40, 50, 9},  {80, 43, 14},  {40, 43, 15},
        {40, 25, 17}, {80, 25, 16}, {100, 30, 16}, {20, 10, 17},
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        // The requested geometry, font included, is taken by the next bare mode 0, whose window
        // bottom is one short of the rows.
        request_screen_width(c.columns, c.rows, c.font);
        set_screen(0, 0, 0, 0, 0, 1);
        ASSERT_EQ(take_error(), 0u);
        EXPECT_EQ(write_image().width, c.columns);
        EXPECT_EQ(write_image().height, c.rows);
        EXPECT_EQ(write_image().font, c.font);
        // The request is used up: the next bare mode 0 changes nothing.
        print_text("STAYS");
        set_screen(0, 0, 0, 0, 0, 1);
        EXPECT_EQ(screen_row(1), "STAYS");
    }
}

TEST_F(image, pages_beyond_the_video_area_get_storage_of_their_own) {
    struct layout_case {
        std::int32_t columns;
        std::int32_t rows;
        std::size_t page_bytes;
        std::int32_t pages_in_video_area;
    };
    // Eight pages of 8000 bytes (64000) fit in the video area. Four pages of 132 * 60 * 2 = 15840
    // bytes (63360) fit but a fifth would not, and one page of 80000 fits not at all. Pages past
    // the fit own blank storage of their own.
    const layout_case cases[] = {
        {40, 25, 2048, 8},
        {80, 50, 8000, 8},
        {132, 60, 15840, 4},
        {200, 200, 80000, 0},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        set_width(0, c.columns, c.rows, 3);
        ASSERT_EQ(take_error(), 0u);
        for (std::int32_t page = 0; page < 8; ++page) {
            const image_record& record = image_at(page_slot(page));
            EXPECT_EQ(record.width, c.columns);
            EXPECT_EQ(record.height, c.rows);
            if (page < c.pages_in_video_area) {
                EXPECT_EQ(record.data, video_area() + static_cast<std::size_t>(page) * c.page_bytes)
                    << page;
                EXPECT_EQ(record.flags & owns_data, 0u);
            } else {
                EXPECT_NE(record.flags & owns_data, 0u) << page;
                EXPECT_TRUE(all_cells_blank(record)) << page;
            }
        }
    }
}

TEST_F(image, statements_do_nothing_while_an_error_is_pending) {
    print_text("BEFORE");
    // With an error pending, each of these calls returns without acting: sizes and handles come
    // back as 0, the error stays 5, nothing on screen changes, and no slot is used up (10 is still
    // the first fresh one).
    pending_error = 5;
    copy_page(1, 0);
    set_dest(3);
    set_screen(0, 0, 2, 0, 0, 5);
    set_font(8, 0, 0);
    EXPECT_EQ(create_image(10, 10, 0, 1), 0);
    EXPECT_EQ(image_width(0, 0), 0);
    EXPECT_EQ(image_height(0, 0), 0);
    EXPECT_EQ(pending_error, 5u);
    pending_error = 0;
    EXPECT_EQ(screen_row(1), "BEFORE");
    EXPECT_EQ(screen_pages.write_page, 2);
    EXPECT_EQ(write_image().font, 16u);
    EXPECT_EQ(alloc_image_slot(), 10);
}
