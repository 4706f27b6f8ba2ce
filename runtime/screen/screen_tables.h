// SPDX-License-Identifier: GPL-2.0-or-later
// Fixed set-up values of the screen modes and the text geometries that survive a rebuild.
#pragma once

#include <array>
#include <cstdint>

struct mode_setup {
    std::uint16_t mode;
    std::uint8_t bits_per_pixel;
    std::uint8_t bytes_per_pixel;
    std::uint32_t font;
    std::uint32_t foreground;
    std::uint32_t background;
};

// clang-format off
inline constexpr std::array<mode_setup, 12> mode_setups{{
    //  mode  bits bytes font  foreground   background
    {     0,  16,  2,    16,   7,           0          },
    {     1,   2,  1,     8,   3,           0          },
    {     2,   1,  1,     8,   1,           0          },
    {     7,   4,  1,     8,   15,          0          },
    {     8,   4,  1,     8,   15,          0          },
    {     9,   4,  1,    14,   15,          0          },
    {    10,   2,  1,    14,   3,           0          },
    {    11,   1,  1,    16,   1,           0          },
    {    12,   4,  1,    16,   15,          0          },
    {    13,   8,  1,     8,   15,          0          },
    {    32,  32,  4,    16,   0xFFFFFFFF,  0xFF000000 },
    {   256,   8,  1,    16,   15,          0          },
}};
// clang-format on
static_assert(mode_setups.size() == 12);

// The set-up row of mode, or nullptr for a mode no image can have.
constexpr const mode_setup* find_mode_setup(std::int32_t mode) {
    for (const mode_setup& row : mode_setups) {
        if (row.mode == mode) {
            return &row;
        }
    }
    return nullptr;
}

struct text_geometry {
    std::int32_t columns;
    std::int32_t rows;
    std::uint32_t font;
};

// A rebuild without a width request keeps the old page 0 geometry when it is one of these;
// anything else becomes 80 x 25 with font 16.
// clang-format off
inline constexpr std::array<text_geometry, 6> kept_geometries{{
    { 80, 50,  8 },
    { 40, 50,  9 },
    { 80, 43,  8 },
    { 40, 43,  9 },
    { 40, 25, 17 },
    { 80, 25, 16 },
}};
// clang-format on
static_assert(kept_geometries.size() == 6);

inline constexpr text_geometry default_geometry{80, 25, 16};
