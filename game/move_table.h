// SPDX-License-Identifier: GPL-2.0-or-later
// The moves between the locations of the track. Each direction is one vocabulary entry with
// three phrases; its moves are tested in the order listed and the first whose start is the
// player's location is taken, so one command moves exactly one step.
#pragma once

#include <array>
#include <span>
#include <string_view>

struct move {
    float from;
    float to;
};

struct direction {
    std::array<std::string_view, 3> phrases;
    std::span<const move> moves;
};

// clang-format off
inline constexpr std::array<move, 6> north_moves = {{{5, 4}, {6, 3}, {3, 2}, {8, 7}, {11, 9}, {9, 10}}};
inline constexpr std::array<move, 5> east_moves  = {{{1, 2}, {3, 4}, {9, 7}, {7, 6}, {6, 5}}};
inline constexpr std::array<move, 6> south_moves = {{{4, 5}, {2, 3}, {3, 6}, {7, 8}, {10, 9}, {9, 11}}};
inline constexpr std::array<move, 5> west_moves  = {{{2, 1}, {4, 3}, {5, 6}, {6, 7}, {7, 9}}};

// In the order the vocabulary tests them.
inline constexpr std::array<direction, 4> directions = {{
    {{"GO NORTH", "NORTH", "N"}, north_moves},
    {{"GO EAST",  "EAST",  "E"}, east_moves},
    {{"GO SOUTH", "SOUTH", "S"}, south_moves},
    {{"GO WEST",  "WEST",  "W"}, west_moves},
}};
// clang-format on
