// SPDX-License-Identifier: GPL-2.0-or-later
// Built-in fonts and palettes: the working copies of the glyph and colour tables that the
// screen and frame code read, the font metrics of the built-in font numbers, the default
// palette of each screen mode and the code page 437 to Unicode mapping.
#pragma once

#include <array>
#include <cstdint>

struct image_record;

// Indexed by font number 0 to 48; rows of fonts that are not built in stay 0.
inline constexpr std::int32_t font_table_entries = 49;
// font_flags bit: every character has the same width (the only fonts a text page takes).
inline constexpr std::int32_t font_fixed_width = 16;

// The working tables, filled by load_display_tables from the constant ones; all zero
// before. Read by any thread once loaded.
struct display_table_state {
    // One byte per glyph pixel, 0 (background) or 255 (ink); 8 bytes per glyph row.
    std::array<std::uint8_t, 16384> font_8x8;
    std::array<std::uint8_t, 32768> font_8x16;
    std::int32_t font_width[font_table_entries];
    std::int32_t font_height[font_table_entries];
    std::int32_t font_flags[font_table_entries];
    // Colours 0xAARRGGBB, alpha 255 once loaded.
    std::array<std::uint32_t, 256> palette_256;
    std::array<std::uint32_t, 64> palette_64;
    // Screen mode 10's two blink phases of nine colours each, 0x00RRGGBB.
    std::array<std::array<std::uint32_t, 9>, 2> mode10_colours;
};
extern display_table_state display_tables;

// The frame producer, program end and their tests name these three members on their own.
extern std::int32_t (&font_height)[font_table_entries];
extern std::array<std::uint32_t, 256>& palette_256;
extern std::array<std::array<std::uint32_t, 9>, 2>& mode10_colours;

// Start-up, before the first image slot is made: metrics, palettes, mode-10 colours, glyphs.
void load_display_tables();

// Fills image.palette (which must hold 256 entries unless the mode has none) with the
// defaults of image.mode; entries the mode does not name are left as they are.
void default_palette(image_record& image);

// The Unicode character shown for a character code 0 to 255 (codes outside give U+0020).
std::uint16_t code_to_unicode(std::int32_t code);
// The lowest character code shown as u, or 0 when none is.
std::int32_t unicode_to_code(std::uint16_t u);

// Test seam: every working table back to zero, as at process start.
void reset_display_tables_for_tests();

// Where the glyph of one character lies for a built-in font number (8, 9, 14, 15, 16, 17).
struct glyph_view {
    const std::uint8_t* rows;   // first glyph row (8 bytes per row); nullptr: not built in
    std::int32_t cell_width;    // pixels across the cell (8, or 16 for doubled fonts)
    std::int32_t cell_height;   // glyph rows, one frame row each
    std::int32_t pixel_repeat;  // frame pixels per glyph byte across (1 or 2)
};

// Any thread, after load_display_tables. A font that is not built in gives rows == nullptr
// and zero sizes.
glyph_view glyph_for(std::uint32_t font, std::int32_t code);

// Whether the pixel at (x, y) of the character's cell is ink (0 <= x < cell width,
// 0 <= y < cell height); false for fonts that are not built in or positions outside.
bool glyph_ink(std::uint32_t font, std::int32_t code, std::int32_t x, std::int32_t y);
