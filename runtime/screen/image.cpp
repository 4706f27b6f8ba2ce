// SPDX-License-Identifier: GPL-2.0-or-later
// Images and text pages.
//
// The screen is the page table: page number -> slot of the image table (image_table.h). A
// rebuild of the screen releases every page and makes eight new ones; as many as fit are
// laid over the colour text video area of low memory, so page 0 of an 80 x 25 screen sits
// at 0xB8000 exactly where a 1980s program expects it, and the rest get storage of their
// own. The frame thread reads the display page without a lock, so anything that frees or
// moves storage it may be reading (a rebuild, a font change on the screen) first pauses
// frame production, as a growth of the image table does.

#include "runtime/screen/image.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/fonts.h"
#include "runtime/screen/screen_tables.h"

// Keeps the screen's page table and its current write, read and display pages, and runs the
// statements that make, free, re-font and switch images and pages. set_screen is the way in: it
// decides whether a rebuild is needed and pauses frames around it. The rebuild runs
// release_screen_pages, then build_text_screen or make_image_the_screen, then
// make_page_zero_current. Pages past those built are made later by ensure_page from page 0's size
// and mode. Every public statement except the getters and request_screen_width returns at once
// while pending_error is set.
screen_page_state screen_pages{};
// References to the struct's own members, so code that names display_page or page_table alone
// reads and writes the same storage as screen_pages.
std::atomic<std::int32_t>& display_page = screen_pages.display_page;
std::int32_t*& page_table = screen_pages.page_table;

namespace {

// The number of pages a text rebuild makes, and so the page table size it grows to.
constexpr std::int32_t screen_page_count = 8;

// The critical "Out of memory" code of the tables behind the images.
constexpr std::int32_t error_image_slots = 502;

// realloc keeps the existing entries. On failure the old table and its count are left as they
// were. Both callers pass more entries than the table holds.
bool grow_page_table(std::size_t entries) {
    auto* grown = static_cast<std::int32_t*>(
        std::realloc(screen_pages.page_table, entries * sizeof(std::int32_t)));
    if (grown == nullptr) {
        return false;
    }
    // New entries start at 0, meaning the page does not exist yet.
    std::fill(grown + screen_pages.page_table_entries, grown + entries, 0);
    screen_pages.page_table = grown;
    screen_pages.page_table_entries = static_cast<std::uint32_t>(entries);
    return true;
}

// A page number (created on demand) or an image handle; an invalid handle raises error.
std::int32_t resolve_target(std::int32_t target, std::int32_t error) {
    // A negative target is a handle. For an invalid one the error is raised and 0 is still
    // returned, which each caller takes as nothing to do.
    if (target < 0) {
        const std::int32_t slot = slot_of_handle(target);
        if (slot == 0) {
            raise_error(error);
        }
        return slot;
    }
    // ensure_page can leave the page unmade (growth failed, or there is no page 0 to copy), and
    // page_slot then yields 0.
    ensure_page(target);
    return page_slot(target);
}

// The cell size of a font number; 0 for numbers beyond the font table.
std::int32_t font_rows(std::uint32_t font) {
    return font < static_cast<std::uint32_t>(font_table_entries) ? display_tables.font_height[font]
                                                                 : 0;
}
std::int32_t font_columns(std::uint32_t font) {
    return font < static_cast<std::uint32_t>(font_table_entries) ? display_tables.font_width[font]
                                                                 : 0;
}

// Text images store their size in cells. Pixel images divide by the cell height, e.g. 400 pixels
// in a 16-pixel font gives 25 rows. A font with no metrics gives 0 rather than a division by zero.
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

// The six listed numbers are accepted without consulting the font table. Any other number below 32
// is refused.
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

// The colours of the mode and the window of rows 1 to rows - 1 that a page gets when it
// becomes the active or the visual page.
void reset_page_colours_and_window(image_record& image) {
    // An unknown mode keeps the current colours. view_bottom is at least 1, so 25 rows give a
    // window of 1 to 24. A cursor left on row 25 is sent back to row 1.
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

// Copies the raw bytes from the graphics_state_begin member up to, but not including,
// graphics_state_end. This copies exactly the fields declared between those two markers, and
// relies on image_record being trivially copyable.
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
    // The geometry is read before the loop, which frees this record's storage and zeroes it.
    if (const std::int32_t slot = page_slot(0); slot != 0) {
        old = {text_columns(images.image_table[slot]), text_rows(images.image_table[slot]),
               images.image_table[slot].font};
    }
    for (std::uint32_t page = 0; page < screen_pages.page_table_entries; ++page) {
        const std::int32_t slot = screen_pages.page_table[page];
        if (slot == 0) {
            continue;
        }
        image_record& image = images.image_table[slot];
        // A program's image used as page 0 loses only its screen flag. Its record and storage stay
        // with the program.
        if (page == 0 && screen_pages.page_zero_from_handle) {
            image.flags &= ~screen_page;
            continue;
        }
        // Pages laid over the video area never owned their cells, so only their palette is freed.
        // Releasing the slot zeroes the record and pushes it onto the free stack.
        release_image_storage(image);
        release_image_slot(slot);
    }
    screen_pages.page_zero_from_handle = false;
    // The allocation is kept. With the count back at 1, the next grow_page_table zeroes every
    // entry past 0 again.
    screen_pages.page_table[0] = 0;
    screen_pages.page_table_entries = 1;
    return old;
}

// A waiting set_width request wins, and is used up here. Next comes a kept geometry with the old
// page 0's columns and rows, which brings its own font. Otherwise the default is used.
text_geometry choose_geometry(const text_geometry& old) {
    if (screen_pages.waiting_width.waiting) {
        screen_pages.waiting_width.waiting = false;
        return {screen_pages.waiting_width.columns, screen_pages.waiting_width.rows,
                screen_pages.waiting_width.font};
    }
    for (const text_geometry& kept : kept_geometries) {
        if (kept.columns == old.columns && kept.rows == old.rows) {
            return kept;
        }
    }
    return default_geometry;
}

// write_page is set before write_image() is called, so the drawing angle and scale are reset on
// the new page 0.
void make_page_zero_current() {
    screen_pages.write_page = screen_pages.page_table[0];
    screen_pages.read_page = screen_pages.page_table[0];
    screen_pages.display_page.store(screen_pages.page_table[0]);
    write_image().draw_angle = 0.0;
    write_image().draw_scale = 1.0;
}

void build_text_screen() {
    const text_geometry geometry = choose_geometry(release_screen_pages());
    // Two bytes per cell. 40 x 25 (2000 bytes) and 80 x 25 (4000 bytes) are rounded up to 2048 and
    // 4096 so consecutive pages start at those spacings. An 80 x 50 screen stays at 8000 bytes per
    // page.
    std::size_t page_bytes = std::size_t{2} * static_cast<std::size_t>(geometry.columns) *
                             static_cast<std::size_t>(geometry.rows);
    if (geometry.columns == 40 && geometry.rows == 25) {
        page_bytes = 2048;
    } else if (geometry.columns == 80 && geometry.rows == 25) {
        page_bytes = 4096;
    }
    // When one page is larger than the video area, none lies in it and all eight get storage of
    // their own.
    const std::size_t pages_in_video_area =
        std::min<std::size_t>(video_area_size / page_bytes, screen_page_count);
    // On failure the table keeps its single entry with no page 0, so the next set_screen sees a
    // rebuild as needed.
    if (!grow_page_table(screen_page_count)) {
        raise_error(error_critical_out_of_memory);
        return;
    }
    std::uint8_t* video_area = low_memory + video_area_offset;
    for (std::int32_t page = 0; page < screen_page_count; ++page) {
        const auto index = static_cast<std::size_t>(page);
        // The first pages wrap low memory without owning it. The rest are allocated blank and
        // owned by their records.
        const std::int32_t slot = index < pages_in_video_area
                                      ? image_from_buffer(video_area + index * page_bytes,
                                                          geometry.columns, geometry.rows, 0)
                                      : new_image(geometry.columns, geometry.rows, 0);
        // Pages made before this one stay in the table; the entries after it remain 0.
        if (slot == 0) {
            // Without its pages there is no screen to go on with.
            raise_error(error_critical_out_of_memory);
            return;
        }
        image_record& image = images.image_table[slot];
        // This also homes the cursor and sets the window for the chosen font.
        set_image_font(geometry.font, image);
        image.flags |= screen_page;
        screen_pages.page_table[page] = slot;
    }
    // The whole video area is blanked, including any bytes past the last page laid over it.
    fill_cells(video_area, video_area_size / sizeof(text_cell), blank_cell);
    make_page_zero_current();
}

// The program's image becomes the only page. Other page numbers are made on demand by ensure_page
// as copies of its size and mode.
void make_image_the_screen(std::int32_t slot) {
    release_screen_pages();
    screen_pages.page_table[0] = slot;
    screen_pages.page_zero_from_handle = true;
    images.image_table[slot].flags |= screen_page;
    make_page_zero_current();
}

void set_active_page(std::int32_t page) {
    ensure_page(page);
    const std::int32_t slot = page_slot(page);
    // A failed ensure_page yields slot 0 and changes nothing. So does a page that is already both
    // the write and the read page.
    if (slot == 0 || (slot == screen_pages.write_page && slot == screen_pages.read_page)) {
        return;
    }
    const std::int32_t previous = screen_pages.write_page;
    screen_pages.write_page = slot;
    screen_pages.read_page = slot;
    image_record& image = images.image_table[slot];
    reset_page_colours_and_window(image);
    // A pixel page carries over the previous write page's drawing state. A text page does not.
    if (image.is_text == 0 && previous != 0) {
        copy_graphics_state(images.image_table[previous], image);
    }
}

void set_visual_page(std::int32_t page) {
    ensure_page(page);
    const std::int32_t slot = page_slot(page);
    if (slot == 0 || slot == screen_pages.display_page.load()) {
        return;
    }
    screen_pages.display_page.store(slot);
    // The colours and window reset here are the write page's, not the newly shown page's. After
    // set_screen's set_active_page, that write page is the active page.
    reset_page_colours_and_window(write_image());
}

}  // namespace

void initialise_image_table() {
    initialise_image_slots();
    // calloc makes entry 0 zero: no page 0 until the text screen is built.
    screen_pages.page_table = static_cast<std::int32_t*>(std::calloc(1, sizeof(std::int32_t)));
    if (screen_pages.page_table == nullptr) {
        raise_error(error_image_slots);
        return;
    }
    screen_pages.page_table_entries = 1;
}

void initialise_text_screen() {
    // A bare mode 0 with page 0 missing forces the first rebuild. auto_tall_screen is armed again
    // afterwards in any case.
    set_screen(0, 0, 0, 0, 0, 1);
    screen_pages.auto_tall_screen = true;
}

std::uint8_t cell_attribute(std::uint32_t foreground, std::uint32_t background) {
    // Example: foreground 20 (low bits 4, bit 4 set) on background 9 (masked to 1) gives 4 + 16 +
    // 128 = 148.
    return static_cast<std::uint8_t>((foreground & 15u) + 16u * (background & 7u) +
                                     128u * ((foreground >> 4) & 1u));
}

std::uint8_t text_attribute(const image_record& image) {
    return cell_attribute(image.foreground, image.background);
}

std::int32_t page_slot(std::int32_t page) {
    // Negative pages and pages past the table's end both read as nonexistent.
    if (page < 0 || static_cast<std::uint32_t>(page) >= screen_pages.page_table_entries) {
        return 0;
    }
    return screen_pages.page_table[page];
}

image_handle create_image(std::int32_t width, std::int32_t height, std::int32_t mode,
                          std::int32_t passed) {
    if (pending_error != 0) {
        return 0;
    }
    // Checks run in this order: size, then mode, then whether the size fits the chosen mode. Any
    // failure returns 0 with error 5.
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
    if (!image_size_fits(width, height, chosen_mode)) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    const std::int32_t slot = new_image(width, height, chosen_mode);
    if (slot == 0) {
        // Size and mode were already checked, so a 0 here means out of memory. -1 names slot 1,
        // which is never an image.
        return -1;
    }
    if (!mode_given) {
        const image_record& source = write_image();
        image_record& image = images.image_table[slot];
        // Mode 32 images have no palette, so the palette is copied only when both images have one.
        if (source.palette != nullptr && image.palette != nullptr) {
            std::memcpy(image.palette, source.palette, 256 * sizeof(std::uint32_t));
        }
        image.foreground = source.foreground;
        image.background = source.background;
        image.transparent_colour = source.transparent_colour;
        image.blend_off = source.blend_off;
        image.print_mode = source.print_mode;
        // Not being a screen page, the new image gets set_image_font's homed cursor and fresh
        // window for the write page's font.
        set_font(source.font, -slot, 1);
    }
    return -slot;
}

void set_image_font(std::uint32_t font, image_record& image) {
    // The font is stored before text_rows runs, so the window is measured in the new cell size.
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
        passed != 0 ? resolve_target(target, error_invalid_handle) : screen_pages.write_page;
    if (slot == 0) {
        return;
    }
    if (!font_exists(font)) {
        raise_error(error_invalid_handle);
        return;
    }
    image_record& image = images.image_table[slot];
    // Text images take only fixed-width fonts.
    if (image.is_text != 0 && (display_tables.font_flags[font] & font_fixed_width) == 0) {
        raise_error(error_illegal_function_call);
        return;
    }
    // A pixel image or a non-screen text image changes alone, with its cursor homed.
    if (image.is_text == 0 || (image.flags & screen_page) == 0) {
        set_image_font(font, image);
        return;
    }
    // The producer draws the screen in the page font; changing it under a frame in progress
    // would mix two cell sizes in one frame.
    pause_frames();
    compare_valid.store(0);
    // Every page takes the font directly, leaving cursors and windows as they were.
    for (std::uint32_t page = 0; page < screen_pages.page_table_entries; ++page) {
        if (screen_pages.page_table[page] != 0) {
            images.image_table[screen_pages.page_table[page]].font = font;
        }
    }
    resume_frames();
}

void ensure_page(std::int32_t page) {
    // Negative page numbers are ignored without an error.
    if (page < 0) {
        return;
    }
    const std::size_t entries = static_cast<std::size_t>(page) + 1;
    if (screen_pages.page_table_entries < entries && !grow_page_table(entries)) {
        raise_error(error_out_of_memory);
        return;
    }
    // An existing page is kept. With no page 0 there is nothing to copy, so no page is made and no
    // error is raised.
    if (screen_pages.page_table[page] != 0 || screen_pages.page_table[0] == 0) {
        return;
    }
    const image_record& template_page = images.image_table[screen_pages.page_table[0]];
    const std::int32_t slot =
        new_image(template_page.width, template_page.height, template_page.mode);
    if (slot == 0) {
        raise_error(error_out_of_memory);
        return;
    }
    // Taken again: new_image may have grown the table.
    const image_record& page_zero = images.image_table[screen_pages.page_table[0]];
    image_record& image = images.image_table[slot];
    // Pages not in mode 32 drop their own palette and point at page 0's. Because the owns_palette
    // flag is cleared, releasing them later never frees page 0's palette.
    if (image.mode != 32) {
        std::free(image.palette);
        image.flags &= ~owns_palette;
        image.palette = page_zero.palette;
    }
    image.flags |= screen_page;
    // The cursor is homed in page 0's font.
    set_image_font(page_zero.font, image);
    screen_pages.page_table[page] = slot;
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
    // Only a call passing a bare mode 0 (passed exactly 1) leaves auto_tall_screen armed.
    if (!(passed == 1 && mode == 0)) {
        screen_pages.auto_tall_screen = false;
    }

    const std::int32_t page_zero = page_slot(0);
    std::int32_t screen_image = 0;
    // A missing page 0 or a waiting width request forces a rebuild of the text screen.
    bool rebuild = page_zero == 0 || screen_pages.waiting_width.waiting;
    if (mode_given && mode < 0) {
        screen_image = slot_of_handle(mode);
        if (screen_image == 0) {
            raise_error(error_invalid_handle);
            return;
        }
        // Another screen page would be released by the rebuild and then used.
        if (screen_image != page_zero &&
            (images.image_table[screen_image].flags & screen_page) != 0) {
            raise_error(error_illegal_function_call);
            return;
        }
        // An image that is already page 0 needs no rebuild, even with a width request waiting.
        // That request then stays waiting for a later mode 0.
        rebuild = screen_image != page_zero;
    } else if (mode_given) {
        // Only the text screen is built here; the graphics screen modes are not available.
        if (mode != 0) {
            raise_error(error_illegal_function_call);
            return;
        }
        // Mode 0 rebuilds when page 0 is not a text page, for example a program's pixel image.
        // With page_zero 0, slot 0's zeroed record is read, but rebuild is already set.
        rebuild = rebuild || images.image_table[page_zero].mode != 0;
    }
    // Negative pages are refused before anything is paused or changed.
    if ((active_given && active_page < 0) || (visual_given && visual_page < 0)) {
        raise_error(error_illegal_function_call);
        return;
    }

    if (rebuild) {
        // Paired with the resume at the end. That resume is reached even when the rebuild raises
        // an error, because every path below falls through to it.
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
    // The active page also becomes the visual page unless a visual page was given.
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
    // Either side may be a page number, made on demand before the size checks run.
    const std::int32_t from = resolve_target(source, error_illegal_function_call);
    if (from == 0) {
        return;
    }
    const std::int32_t to = resolve_target(destination, error_illegal_function_call);
    if (to == 0 || from == to) {
        return;
    }
    const image_record& in = images.image_table[from];
    image_record& out = images.image_table[to];
    // Palette images need a destination mask at least as wide as the source's, so an 8-bit image
    // cannot be copied into a 4-bit one.
    if (in.bytes_per_pixel != out.bytes_per_pixel || in.width != out.width ||
        in.height != out.height || (in.bytes_per_pixel == 1 && out.colour_mask < in.colour_mask)) {
        raise_error(error_illegal_function_call);
        return;
    }
    // The byte count is width x height x bytes per pixel, e.g. 320 x 200 x 1 = 64000 bytes.
    copy_to_shared(out.data, in.data, std::size_t{in.width} * in.height * in.bytes_per_pixel);
}

void set_dest(std::int32_t target) {
    if (pending_error != 0) {
        return;
    }
    // A failed target leaves the write page as it was. set_source below does the same for the read
    // page.
    if (const std::int32_t slot = resolve_target(target, error_invalid_handle); slot != 0) {
        screen_pages.write_page = slot;
    }
}

void set_source(std::int32_t target) {
    if (pending_error != 0) {
        return;
    }
    if (const std::int32_t slot = resolve_target(target, error_invalid_handle); slot != 0) {
        screen_pages.read_page = slot;
    }
}

image_handle get_dest() {
    // Slot numbers are returned negated as handles. A current page of 0 therefore gives handle 0.
    return -screen_pages.write_page;
}

image_handle get_source() {
    return -screen_pages.read_page;
}

image_handle get_display() {
    return -screen_pages.display_page.load();
}

std::int32_t image_width(std::int32_t target, std::int32_t passed) {
    if (pending_error != 0) {
        return 0;
    }
    // Text images report columns and rows, because their stored size is in cells.
    const std::int32_t slot =
        passed != 0 ? resolve_target(target, error_invalid_handle) : screen_pages.write_page;
    return slot != 0 ? images.image_table[slot].width : 0;
}

std::int32_t image_height(std::int32_t target, std::int32_t passed) {
    if (pending_error != 0) {
        return 0;
    }
    const std::int32_t slot =
        passed != 0 ? resolve_target(target, error_invalid_handle) : screen_pages.write_page;
    return slot != 0 ? images.image_table[slot].height : 0;
}

void free_image(std::int32_t target, std::int32_t passed) {
    if (pending_error != 0) {
        return;
    }
    std::int32_t slot = screen_pages.write_page;
    if (passed != 0) {
        // With a target given, only handles are accepted; page numbers raise error 5.
        if (target >= 0) {
            raise_error(error_illegal_function_call);
            return;
        }
        slot = slot_of_handle(target);
        if (slot == 0) {
            raise_error(error_invalid_handle);
            return;
        }
    }
    image_record& image = images.image_table[slot];
    // Screen pages belong to the screen and are released only by a rebuild.
    if ((image.flags & screen_page) != 0) {
        raise_error(error_illegal_function_call);
        return;
    }
    // The write and read pages fall back to the display page so they never name the freed slot.
    if (screen_pages.write_page == slot) {
        screen_pages.write_page = screen_pages.display_page.load();
    }
    if (screen_pages.read_page == slot) {
        screen_pages.read_page = screen_pages.display_page.load();
    }
    release_image_storage(image);
    release_image_slot(slot);
}

void request_screen_width(std::int32_t columns, std::int32_t rows, std::uint32_t font) {
    // This overwrites any earlier request that has not yet been used.
    screen_pages.waiting_width = {true, columns, rows, font};
}

void reset_screen_pages_for_tests() {
    // Only the page table is freed. The images its entries named stay in the image table.
    std::free(screen_pages.page_table);
    screen_pages.page_table = nullptr;
    screen_pages.page_table_entries = 0;
    screen_pages.write_page = 0;
    screen_pages.read_page = 0;
    screen_pages.display_page.store(0);
    screen_pages.page_zero_from_handle = false;
    screen_pages.waiting_width = {};
    screen_pages.auto_tall_screen = true;
    screen_pages.display_page_clears.store(0);
}
