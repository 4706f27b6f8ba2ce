// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/program_icon.h"

#include <array>
#include <cstddef>

#include "runtime/display/font_data.h"
#include "runtime/display/palettes.h"

namespace {

constexpr std::int32_t cell_width = 8;
constexpr std::int32_t cell_height = 16;

struct icon_cell {
    std::uint8_t code;
    std::uint8_t colour;  // text colour index 0 to 15
};
constexpr std::array<icon_cell, 2> icon_cells = {{{'G', 15}, {'G', 7}}};
constexpr std::uint8_t background_colour = 0;

// The font stores one byte per glyph row, 16 rows per code, with the leftmost pixel in the highest
// bit, so x = 0 tests bit 7.
bool ink(std::uint8_t code, std::int32_t x, std::int32_t y) {
    const std::uint8_t row = font_8x16_packed[static_cast<std::size_t>(code) * cell_height +
                                              static_cast<std::size_t>(y)];
    return (row >> (cell_width - 1 - x) & 1) != 0;
}

}  // namespace

std::uint32_t icon_pixel(std::int32_t size, std::int32_t x, std::int32_t y) {
    // The scale is a whole factor because size is a multiple of icon_base_size. For example, size
    // 48 gives scale 3, so pixel (47, 10) maps to base pixel (15, 3), which is column 7 of the
    // second cell.
    const std::int32_t scale = size / icon_base_size;
    const std::int32_t base_x = x / scale;
    const std::int32_t base_y = y / scale;
    // base_x runs 0 to 15, so base_x / cell_width picks cell 0 or 1: the two cells side by side
    // fill the square.
    const icon_cell& cell = icon_cells[static_cast<std::size_t>(base_x / cell_width)];
    const std::uint8_t colour =
        ink(cell.code, base_x % cell_width, base_y) ? cell.colour : background_colour;
    return palette_rules::text_colours[colour];
}

std::vector<std::uint32_t> window_icon_cardinals() {
    constexpr std::array<std::int32_t, 5> sizes = {16, 32, 48, 64, 128};
    std::vector<std::uint32_t> cardinals;
    for (const std::int32_t size : sizes) {
        // Each size is written as width, height, then size × size pixels.
        cardinals.push_back(static_cast<std::uint32_t>(size));
        cardinals.push_back(static_cast<std::uint32_t>(size));
        for (std::int32_t y = 0; y < size; ++y) {
            for (std::int32_t x = 0; x < size; ++x) {
                // Sets the alpha byte, because icon_pixel leaves it zero.
                cardinals.push_back(0xFF000000u | icon_pixel(size, x, y));
            }
        }
    }
    return cardinals;
}
