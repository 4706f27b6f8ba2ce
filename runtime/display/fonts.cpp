// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime carries its own glyphs and colours so that a text page looks the same on
// every machine. The constant tables (font_data, palettes, cp437_unicode) are copied into
// working tables at start-up; the screen and frame code read only the working copies.
#include "runtime/display/fonts.h"

#include <cstddef>

#include "runtime/display/cp437_unicode.h"
#include "runtime/display/font_data.h"
#include "runtime/display/palettes.h"
#include "runtime/screen/image.h"

// Fills the working glyph, palette and font-metric tables from the constant tables once at
// start-up, then answers lookups from those copies: each mode's default palette, code page 437 to
// Unicode and back, and where a character's glyph lies for a built-in font number.
// load_display_tables must run before default_palette, glyph_for or glyph_ink, because every table
// is zero until then. The three reference globals alias members of display_tables, so reassigning
// the struct in the test reset also changes what they read.
display_table_state display_tables{};
std::int32_t (&font_height)[font_table_entries] = display_tables.font_height;
std::array<std::uint32_t, 256>& palette_256 = display_tables.palette_256;
std::array<std::array<std::uint32_t, 9>, 2>& mode10_colours = display_tables.mode10_colours;

namespace {

constexpr std::uint32_t opaque = 0xFF000000u;

// A built-in font number with the cell width and height it is given in the metric tables.
struct builtin_font {
    std::int32_t number;
    std::int32_t width;
    std::int32_t height;
};

// clang-format off
constexpr std::array<builtin_font, 6> builtin_fonts = {{
    {8, 8, 8}, {9, 16, 8}, {14, 8, 14}, {15, 16, 14}, {16, 8, 16}, {17, 16, 16},
}};
// clang-format on

// Leftmost pixel in the most significant bit, as the VGA character generator reads it.
template <std::size_t packed_size, std::size_t expanded_size>
void expand_glyphs(const std::array<std::uint8_t, packed_size>& packed,
                   std::array<std::uint8_t, expanded_size>& expanded) {
    // Each packed byte becomes eight bytes, leftmost pixel first: 0x81 expands to 255, 0, 0, 0, 0,
    // 0, 0, 255.
    static_assert(expanded_size == packed_size * 8);
    for (std::size_t row = 0; row < packed_size; ++row) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
            const bool ink = ((packed[row] >> (7 - bit)) & 1) != 0;
            expanded[row * 8 + bit] = ink ? 255 : 0;
        }
    }
}

}  // namespace

void load_display_tables() {
    // Only these six font numbers get metrics and the fixed-width flag; the other entries of the
    // 49 stay 0.
    for (const builtin_font& font : builtin_fonts) {
        display_tables.font_width[font.number] = font.width;
        display_tables.font_height[font.number] = font.height;
        display_tables.font_flags[font.number] = font_fixed_width;
    }
    for (std::size_t i = 0; i < display_tables.palette_256.size(); ++i) {
        display_tables.palette_256[i] = vga_palette_rgb[i] | opaque;
    }
    for (std::size_t i = 0; i < display_tables.palette_64.size(); ++i) {
        display_tables.palette_64[i] = ega_palette_rgb[i] | opaque;
    }
    // Copied unchanged, because these are the 0x00RRGGBB phase colours that the frame producer
    // indexes by the positions stored in palette entries 4 to 7.
    display_tables.mode10_colours = mode10_phase_colours;
    expand_glyphs(font_8x8_packed, display_tables.font_8x8);
    expand_glyphs(font_8x16_packed, display_tables.font_8x16);
}

// A mode without a case leaves the palette untouched.
void default_palette(image_record& image) {
    std::uint32_t* palette = image.palette;
    switch (image.mode) {
        case 0:
        case 7:
        case 8:
        case 12:
            for (std::size_t i = 0; i < 16; ++i) {
                palette[i] = display_tables.palette_256[i];
            }
            break;
        // Mode 1 takes four entries of the 256-colour table: 0, 3, 5 and 7.
        case 1:
            palette[0] = display_tables.palette_256[0];
            palette[1] = display_tables.palette_256[3];
            palette[2] = display_tables.palette_256[5];
            palette[3] = display_tables.palette_256[7];
            break;
        case 2:
        case 11:
            palette[0] = 0x00000000u;
            palette[1] = 0x00FFFFFFu;
            break;
        // Entries 0 to 5 and 7 match EGA colours 0 to 5 and 7, entry 6 is EGA colour 20, and 8 to
        // 15 are EGA 56 to 63 (palette[9] gets palette_64[57]).
        case 9:
            for (std::size_t i = 0; i < 6; ++i) {
                palette[i] = display_tables.palette_64[i];
            }
            palette[6] = display_tables.palette_64[20];
            palette[7] = display_tables.palette_64[7];
            for (std::size_t i = 8; i < 16; ++i) {
                palette[i] = display_tables.palette_64[56 + (i - 8)];
            }
            break;
        // Entries 0 to 3 are not set here; each pass of the producer fills them from the phase
        // table.
        case 10:
            // Positions into mode10_colours; the frame producer turns them into colours.
            palette[4] = 0;
            palette[5] = 4;
            palette[6] = 6;
            palette[7] = 8;
            break;
        case 13:
        case 256:
            for (std::size_t i = 0; i < 256; ++i) {
                palette[i] = display_tables.palette_256[i];
            }
            break;
        default:
            break;
    }
}

std::uint16_t code_to_unicode(std::int32_t code) {
    if (code < 0 || code > 255) {
        return 0x0020;
    }
    return cp437_unicode[static_cast<std::size_t>(code)];
}

// A linear search, so the lowest matching code wins; a character with no code also gives 0, which
// cannot be told apart from code 0 itself.
std::int32_t unicode_to_code(std::uint16_t u) {
    for (std::size_t code = 0; code < cp437_unicode.size(); ++code) {
        if (cp437_unicode[code] == u) {
            return static_cast<std::int32_t>(code);
        }
    }
    return 0;
}

// Glyphs are 8 bytes per row: 64 bytes each in font_8x8 and 128 in font_8x16. For font 14 and code
// 65 the view starts at 128 * 65 + 8 = 8328, which skips the glyph's first row.
glyph_view glyph_for(std::uint32_t font, std::int32_t code) {
    if (code < 0 || code > 255) {
        return glyph_view{nullptr, 0, 0, 0};
    }
    const auto c = static_cast<std::size_t>(code);
    switch (font) {
        case 8:
            return glyph_view{&display_tables.font_8x8[64 * c], 8, 8, 1};
        case 9:
            return glyph_view{&display_tables.font_8x8[64 * c], 16, 8, 2};
        // The 14-row cell (the EGA's) reuses the 16-row glyphs without their top and bottom
        // rows, where most characters are blank anyway.
        case 14:
            return glyph_view{&display_tables.font_8x16[128 * c + 8], 8, 14, 1};
        case 15:
            return glyph_view{&display_tables.font_8x16[128 * c + 8], 16, 14, 2};
        case 16:
            return glyph_view{&display_tables.font_8x16[128 * c], 8, 16, 1};
        case 17:
            return glyph_view{&display_tables.font_8x16[128 * c], 16, 16, 2};
        default:
            return glyph_view{nullptr, 0, 0, 0};
    }
}

bool glyph_ink(std::uint32_t font, std::int32_t code, std::int32_t x, std::int32_t y) {
    const glyph_view glyph = glyph_for(font, code);
    if (glyph.rows == nullptr || x < 0 || y < 0 || x >= glyph.cell_width ||
        y >= glyph.cell_height) {
        return false;
    }
    // Doubled fonts share each glyph byte between two frame pixels: in font 17, x = 13 reads byte
    // 6 of row y.
    return glyph.rows[y * 8 + x / glyph.pixel_repeat] != 0;
}

void reset_display_tables_for_tests() {
    // Afterwards glyph_for still returns pointers, but into zeroed bytes, so glyph_ink is false
    // everywhere until load_display_tables runs again.
    display_tables = display_table_state{};
}
