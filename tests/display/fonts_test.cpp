// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/fonts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/screen/image.h"

namespace {

// A glyph row packed back into one byte, leftmost pixel in the top bit, so that samples
// read like the hex dumps of ROM fonts.
std::uint8_t packed_row(std::uint32_t font, std::int32_t code, std::int32_t y) {
    // Shifting left before adding each pixel puts pixel 0 in bit 7 and pixel 7 in bit 0: a row
    // whose only ink is pixel 3 packs to 0x10.
    std::uint8_t bits = 0;
    for (std::int32_t x = 0; x < 8; ++x) {
        bits = static_cast<std::uint8_t>(bits << 1 | (glyph_ink(font, code, x, y) ? 1 : 0));
    }
    return bits;
}

// One packed byte per row, as many rows as the glyph's cell is high; only the first 8 pixels of a
// row are read, so a wider cell loses its right half here.
std::vector<std::uint8_t> packed_glyph(std::uint32_t font, std::int32_t code) {
    std::vector<std::uint8_t> rows;
    for (std::int32_t y = 0; y < glyph_for(font, code).cell_height; ++y) {
        rows.push_back(packed_row(font, code, y));
    }
    return rows;
}

struct glyph_case {
    const char* name;
    std::uint32_t font;
    std::int32_t code;
    std::vector<std::uint8_t> rows;
};

// Keeps the low 24 bits, so samples compare the colour without the alpha byte.
std::uint32_t rgb(std::uint32_t colour) {
    return colour & 0x00FFFFFFu;
}

}  // namespace

// The 8 x 14 samples are the 8 x 16 rows with the first and last row dropped: the 8 x 16 'A'
// without its leading 0x00 and one trailing 0x00 gives the 8 x 14 list, and the light shade then
// begins with 0x44 instead of 0x11.
TEST(fonts, glyph_rows_match_the_rom_fonts) {
    // Every test here fills the tables first; glyph_for and glyph_ink read them.
    load_display_tables();
    const std::vector<std::uint8_t> full_8(8, 0xFF);
    const std::vector<std::uint8_t> blank_8(8, 0x00);
    const std::vector<std::uint8_t> full_16(16, 0xFF);
    const std::vector<std::uint8_t> blank_16(16, 0x00);
    const std::vector<glyph_case> cases = {
        {"8x8 smiley", 8, 1, {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
        {"8x8 A", 8, 65, {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
        {"8x8 light shade", 8, 176, {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}},
        {"8x8 full block", 8, 219, full_8},
        {"8x8 code 0", 8, 0, blank_8},
        {"8x8 space", 8, 32, blank_8},
        {"8x8 code 255", 8, 255, blank_8},
        {"8x16 smiley",
         16,
         1,
         {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00,
          0x00}},
        {"8x16 A",
         16,
         65,
         {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00,
          0x00}},
        {"8x16 light shade",
         16,
         176,
         {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11,
          0x44}},
        {"8x16 full block", 16, 219, full_16},
        {"8x16 code 0", 16, 0, blank_16},
        {"8x16 space", 16, 32, blank_16},
        {"8x16 code 255", 16, 255, blank_16},
        {"8x14 A drops the top and bottom rows",
         14,
         65,
         {0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00}},
        {"8x14 full block", 14, 219, std::vector<std::uint8_t>(14, 0xFF)},
        {"8x14 light shade starts on row 1",
         14,
         176,
         {0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11}},
    };
    // Comparing whole vectors checks the cell height as well as each row's bits.
    for (const glyph_case& sample : cases) {
        EXPECT_EQ(packed_glyph(sample.font, sample.code), sample.rows) << sample.name;
    }
}

TEST(fonts, expanded_glyphs_hold_0_or_255_per_pixel) {
    load_display_tables();
    // Row 2 of the 8 x 16 'A' is 0x10: only the fourth pixel is ink.
    const std::array<std::uint8_t, 8> row = {0, 0, 0, 255, 0, 0, 0, 0};
    // The 8 x 16 table holds 128 bytes per glyph, one byte per pixel, so 128 * 65 + 2 * 8 + x is
    // pixel x of row 2 of code 65.
    for (std::size_t x = 0; x < 8; ++x) {
        EXPECT_EQ(display_tables.font_8x16[128 * 65 + 2 * 8 + x], row[x]) << "pixel " << x;
    }
    // No expanded pixel may hold any value but 0 or 255, in either table.
    for (std::uint8_t pixel : display_tables.font_8x8) {
        ASSERT_TRUE(pixel == 0 || pixel == 255);
    }
    for (std::uint8_t pixel : display_tables.font_8x16) {
        ASSERT_TRUE(pixel == 0 || pixel == 255);
    }
}

TEST(fonts, doubled_fonts_draw_every_pixel_twice) {
    load_display_tables();
    // Row 3 of font 17's 'A' comes from the 8 x 16 row 0x38: 4 pixels off, 6 on, 6 off.
    std::string row;
    // In a doubled font pixel x takes the ink of pixel x / 2 of the single-width glyph: 0x38 has
    // pixels 2 to 4 inked, and these become pixels 4 to 9.
    for (std::int32_t x = 0; x < 16; ++x) {
        row += glyph_ink(17, 65, x, 3) ? '#' : '.';
    }
    EXPECT_EQ(row, "....######......");

    struct pair_case {
        std::uint32_t doubled;
        std::uint32_t single;
    };
    // Fonts 9, 15 and 17 are the doubled forms of 8, 14 and 16: twice as wide and the same height.
    for (const pair_case fonts : {pair_case{9, 8}, pair_case{15, 14}, pair_case{17, 16}}) {
        EXPECT_EQ(glyph_for(fonts.doubled, 65).cell_width, 16) << "font " << fonts.doubled;
        EXPECT_EQ(glyph_for(fonts.doubled, 65).cell_height, glyph_for(fonts.single, 65).cell_height)
            << "font " << fonts.doubled;
        for (std::int32_t code : {1, 65, 176, 219}) {
            // Every pixel of each sample glyph in the doubled font is compared with pixel x / 2 of
            // the single font on the same row.
            for (std::int32_t y = 0; y < glyph_for(fonts.single, code).cell_height; ++y) {
                for (std::int32_t x = 0; x < 16; ++x) {
                    ASSERT_EQ(glyph_ink(fonts.doubled, code, x, y),
                              glyph_ink(fonts.single, code, x / 2, y))
                        << "font " << fonts.doubled << " code " << code << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(fonts, metrics_of_the_built_in_fonts) {
    load_display_tables();
    struct metric_case {
        std::int32_t font;
        std::int32_t width;
        std::int32_t height;
    };
    // The six built-in fonts as number, cell width and cell height; each must carry flags 16 and
    // report the same size through glyph_for as in the tables.
    const std::array<metric_case, 6> built_in = {
        {{8, 8, 8}, {9, 16, 8}, {14, 8, 14}, {15, 16, 14}, {16, 8, 16}, {17, 16, 16}}};
    for (const metric_case& font : built_in) {
        EXPECT_EQ(display_tables.font_width[font.font], font.width) << "font " << font.font;
        EXPECT_EQ(display_tables.font_height[font.font], font.height) << "font " << font.font;
        EXPECT_EQ(display_tables.font_flags[font.font], 16) << "font " << font.font;
        const glyph_view glyph = glyph_for(static_cast<std::uint32_t>(font.font), 65);
        EXPECT_EQ(glyph.cell_width, font.width) << "font " << font.font;
        EXPECT_EQ(glyph.cell_height, font.height) << "font " << font.font;
    }
    // Every other entry of the table must be zero in width, height and flags alike.
    for (std::int32_t font = 0; font < font_table_entries; ++font) {
        const bool is_built_in = (font >= 8 && font <= 9) || (font >= 14 && font <= 17);
        if (!is_built_in) {
            EXPECT_EQ(display_tables.font_width[font] | display_tables.font_height[font] |
                          display_tables.font_flags[font],
                      0)
                << "font " << font;
        }
    }
    // Font numbers with no entry, including ones past the end of the table, give no rows and never
    // ink.
    for (std::uint32_t font : {0u, 7u, 10u, 13u, 18u, 32u, 1000u}) {
        EXPECT_EQ(glyph_for(font, 65).rows, nullptr) << "font " << font;
        EXPECT_FALSE(glyph_ink(font, 219, 0, 0)) << "font " << font;
    }
    // Codes outside 0 to 255 give no rows, and a pixel just past the 8 x 16 cell, at x 8 or y 16,
    // is never ink even in the full block.
    EXPECT_EQ(glyph_for(16, 256).rows, nullptr);
    EXPECT_EQ(glyph_for(16, -1).rows, nullptr);
    EXPECT_FALSE(glyph_ink(16, 219, 8, 0));
    EXPECT_FALSE(glyph_ink(16, 219, 0, 16));
}

TEST(fonts, text_colours_and_256_colour_palette) {
    load_display_tables();
    const std::array<std::uint32_t, 16> text_colours = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    // The first 16 entries are the text colours with alpha 0xFF.
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(display_tables.palette_256[i], 0xFF000000u | text_colours[i]) << "entry " << i;
    }
    const std::array<std::uint32_t, 16> grey = {0x00, 0x14, 0x20, 0x2D, 0x39, 0x45, 0x51, 0x61,
                                                0x71, 0x82, 0x92, 0xA2, 0xB6, 0xCA, 0xE3, 0xFF};
    // Entries 16 to 31 are greys: each step's value goes into all three channels, so 0x14 becomes
    // 0x141414.
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(display_tables.palette_256[16 + i], 0xFF000000u | grey[i] * 0x010101u)
            << "entry " << 16 + i;
    }
    struct entry_case {
        std::size_t index;
        std::uint32_t colour;
    };
    // Samples from the colour blocks that follow the greys, from entry 247, and from the black
    // tail that starts at 248.
    const std::array<entry_case, 8> samples = {{
        {32, 0x0000FF},
        {33, 0x4100FF},
        {36, 0xFF00FF},  // (e,a,e) of the first block
        {44, 0xFFFF00},  // (e,e,a)
        {55, 0x0041FF},  // (a,b,e), the last hue of the first block
        {56, 0x7D7DFF},
        {247, 0x2D3141},
        {248, 0x000000},
    }};
    for (const entry_case& sample : samples) {
        EXPECT_EQ(rgb(display_tables.palette_256[sample.index]), sample.colour)
            << "entry " << sample.index;
    }
    // Every one of the 256 entries is opaque.
    for (std::size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(display_tables.palette_256[i] >> 24, 0xFFu) << "entry " << i;
    }
    for (std::size_t i = 248; i < 256; ++i) {
        EXPECT_EQ(rgb(display_tables.palette_256[i]), 0u) << "entry " << i;
    }
}

// The entries checked fit a layout where bits 0 to 2 add 0xAA of blue, green and red and bits 3 to
// 5 add 0x55 of each: 20 has bits 2 and 4, red 0xAA and green 0x55, giving 0xAA5500, and 56 has
// bits 3 to 5, giving 0x555555.
TEST(fonts, ega_palette_follows_its_bit_rule) {
    load_display_tables();
    EXPECT_EQ(display_tables.palette_64[6], 0xFFAAAA00u);
    EXPECT_EQ(display_tables.palette_64[20], 0xFFAA5500u);
    EXPECT_EQ(display_tables.palette_64[0], 0xFF000000u);
    EXPECT_EQ(display_tables.palette_64[63], 0xFFFFFFFFu);
    EXPECT_EQ(display_tables.palette_64[1], 0xFF0000AAu);
    EXPECT_EQ(display_tables.palette_64[8], 0xFF000055u);
    EXPECT_EQ(display_tables.palette_64[56], 0xFF555555u);
}

TEST(fonts, mode10_colours_have_two_phases_without_alpha) {
    load_display_tables();
    // Both phases cover nine combinations of black, 0x808080 and white with no alpha byte; the
    // first phase follows i / 3 and the second i % 3.
    const std::array<std::uint32_t, 9> first = {0x000000, 0x000000, 0x000000, 0x808080, 0x808080,
                                                0x808080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    const std::array<std::uint32_t, 9> second = {0x000000, 0x808080, 0xFFFFFF, 0x000000, 0x808080,
                                                 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF};
    EXPECT_EQ(display_tables.mode10_colours[0], first);
    EXPECT_EQ(display_tables.mode10_colours[1], second);
}

TEST(fonts, default_palette_by_mode) {
    load_display_tables();
    // Each palette is prefilled with this marker, so the test can see which entries
    // default_palette leaves alone.
    const std::uint32_t untouched = 0x12345678;
    struct mode_case {
        std::uint16_t mode;
        std::vector<std::pair<std::size_t, std::uint32_t>> entries;
        std::size_t first_untouched;
    };
    // For each mode, some entries it must write and the first index it must leave alone: 16 for
    // modes 0, 9 and 12, 4 for mode 1, 2 for modes 2 and 11, whose two colours carry no alpha, and
    // all 256 for modes 13 and 256.
    const std::vector<mode_case> cases = {
        {0, {{1, 0xFF0000AA}, {7, 0xFFAAAAAA}, {14, 0xFFFFFF55}, {15, 0xFFFFFFFF}}, 16},
        {12, {{6, 0xFFAA5500}, {15, 0xFFFFFFFF}}, 16},
        {1, {{0, 0xFF000000}, {1, 0xFF00AAAA}, {2, 0xFFAA00AA}, {3, 0xFFAAAAAA}}, 4},
        {2, {{0, 0x00000000}, {1, 0x00FFFFFF}}, 2},
        {11, {{0, 0x00000000}, {1, 0x00FFFFFF}}, 2},
        {9,
         {{5, 0xFFAA00AA}, {6, 0xFFAA5500}, {7, 0xFFAAAAAA}, {8, 0xFF555555}, {15, 0xFFFFFFFF}},
         16},
        {13, {{32, 0xFF0000FF}, {247, 0xFF2D3141}, {255, 0xFF000000}}, 256},
        {256, {{56, 0xFF7D7DFF}}, 256},
    };
    for (const mode_case& sample : cases) {
        std::array<std::uint32_t, 256> palette;
        palette.fill(untouched);
        image_record image{};
        image.mode = sample.mode;
        image.palette = palette.data();
        default_palette(image);
        for (const auto& [index, colour] : sample.entries) {
            EXPECT_EQ(palette[index], colour) << "mode " << sample.mode << " entry " << index;
        }
        // Every entry from first_untouched on must still hold the marker.
        for (std::size_t i = sample.first_untouched; i < palette.size(); ++i) {
            ASSERT_EQ(palette[i], untouched) << "mode " << sample.mode << " entry " << i;
        }
    }

    // Mode 10 writes entries 4 to 7 with the small numbers 0, 4, 6 and 8 rather than colours, and
    // leaves entries 3 and 8 as they were.
    std::array<std::uint32_t, 256> palette;
    palette.fill(untouched);
    image_record mode10{};
    mode10.mode = 10;
    mode10.palette = palette.data();
    default_palette(mode10);
    EXPECT_EQ(palette[3], untouched);
    EXPECT_EQ(palette[4], 0u);
    EXPECT_EQ(palette[5], 4u);
    EXPECT_EQ(palette[6], 6u);
    EXPECT_EQ(palette[7], 8u);
    EXPECT_EQ(palette[8], untouched);
}

// Control codes and the upper half map to symbols, such as 1 to U+263A and 176 to U+2591, while 0
// and 255 both map to a space.
TEST(fonts, unicode_mapping_of_code_page_437) {
    struct mapping_case {
        std::int32_t code;
        std::uint16_t unicode;
    };
    const std::array<mapping_case, 12> pairs = {{
        {1, 0x263A},
        {7, 0x2022},
        {31, 0x25BC},
        {65, 0x0041},
        {127, 0x2302},
        {128, 0x00C7},
        {176, 0x2591},
        {196, 0x2500},
        {219, 0x2588},
        {225, 0x00DF},
        {254, 0x25A0},
        {255, 0x0020},
    }};
    for (const mapping_case& pair : pairs) {
        EXPECT_EQ(code_to_unicode(pair.code), pair.unicode) << "code " << pair.code;
    }
    EXPECT_EQ(code_to_unicode(0), 0x0020);
    EXPECT_EQ(unicode_to_code(0x2302), 127);
    EXPECT_EQ(unicode_to_code(0x263A), 1);
    EXPECT_EQ(unicode_to_code(0x0041), 65);
    EXPECT_EQ(unicode_to_code(0x2588), 219);
    // Codes 0, 32 and 255 all read as a space; the lowest code wins.
    EXPECT_EQ(unicode_to_code(0x0020), 0);
    EXPECT_EQ(unicode_to_code(0x00A0), 0);
    // U+4E00 has no code in the table and also gives 0, the same answer as a space, so a result of
    // 0 cannot tell the two apart.
    EXPECT_EQ(unicode_to_code(0x4E00), 0);
    // Every code from 1 to 254 maps back to itself except 32, whose space maps back to 0.
    for (std::int32_t code = 1; code < 255; ++code) {
        if (code != 32) {
            EXPECT_EQ(unicode_to_code(code_to_unicode(code)), code) << "code " << code;
        }
    }
}
