// SPDX-License-Identifier: GPL-2.0-or-later
// The constant colour tables behind the working palettes: the VGA default 256-colour
// palette and the EGA 64-colour palette, both computed from the rules the hardware follows,
// and the two phases of screen mode 10's colours. Values are 0x00RRGGBB; start-up adds the
// alpha byte.
#pragma once

#include <array>
#include <cstdint>

namespace palette_rules {

// The VGA DAC holds 6 bits per component; v * 255 / 63 rounded maps 63 to full intensity.
// v * 255 / 63 is never exactly half-way between two integers, so the rounding needs no tie rule.
constexpr std::uint32_t dac_to_8_bit(std::uint32_t v) {
    return (v * 255 * 2 + 63) / 126;
}

constexpr std::uint32_t dac_rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return dac_to_8_bit(red) << 16 | dac_to_8_bit(green) << 8 | dac_to_8_bit(blue);
}

// The 16 CGA-compatible text colours as the VGA BIOS loads them.
// clang-format off
inline constexpr std::array<std::uint32_t, 16> text_colours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
inline constexpr std::array<std::uint32_t, 16> grey_levels = {
    0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63,
};
// Nine blocks of 24 hues: full, pale and paler saturation at high, medium and low intensity.
inline constexpr std::array<std::array<std::uint32_t, 5>, 9> block_levels = {{
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
}};
// One trip round the colour wheel from blue: (red, green, blue) as positions 0..4 into a
// block's levels a < b < c < d < e.
inline constexpr std::array<std::array<std::uint8_t, 3>, 24> hue_walk = {{
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
}};
// clang-format on

constexpr std::array<std::uint32_t, 256> make_vga_palette() {
    std::array<std::uint32_t, 256> table{};
    for (std::size_t i = 0; i < 16; ++i) {
        table[i] = text_colours[i];
        table[16 + i] = dac_rgb(grey_levels[i], grey_levels[i], grey_levels[i]);
    }
    std::size_t entry = 32;
    for (const auto& levels : block_levels) {
        for (const auto& hue : hue_walk) {
            table[entry++] = dac_rgb(levels[hue[0]], levels[hue[1]], levels[hue[2]]);
        }
    }
    // Entries 248 to 255 stay black.
    return table;
}

// EGA colour i: bits 0-2 are the primary blue, green and red (2/3 intensity), bits 3-5
// the secondary ones (1/3 intensity).
constexpr std::array<std::uint32_t, 64> make_ega_palette() {
    std::array<std::uint32_t, 64> table{};
    for (std::uint32_t i = 0; i < 64; ++i) {
        const auto component = [i](std::uint32_t primary_bit, std::uint32_t secondary_bit) {
            return ((i >> primary_bit) & 1u) * 0xAAu + ((i >> secondary_bit) & 1u) * 0x55u;
        };
        table[i] = component(2, 5) << 16 | component(1, 4) << 8 | component(0, 3);
    }
    return table;
}

}  // namespace palette_rules

inline constexpr std::array<std::uint32_t, 256> vga_palette_rgb = palette_rules::make_vga_palette();
inline constexpr std::array<std::uint32_t, 64> ega_palette_rgb = palette_rules::make_ega_palette();
static_assert(vga_palette_rgb.size() == 256);
static_assert(ega_palette_rgb.size() == 64);

// Screen mode 10 (monochrome EGA) shows each of its colours as a pair of levels that the
// display alternates between; one row per phase.
// clang-format off
inline constexpr std::array<std::array<std::uint32_t, 9>, 2> mode10_phase_colours = {{
    {0x000000, 0x000000, 0x000000, 0x808080, 0x808080, 0x808080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0x000000, 0x808080, 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF},
}};
// clang-format on
static_assert(mode10_phase_colours.size() == 2 && mode10_phase_colours[0].size() == 9);
