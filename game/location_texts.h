// SPDX-License-Identifier: GPL-2.0-or-later
// The race track's texts: the exit hint and the description of each location. Index 0
// holds location 1.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "game/game.h"

// clang-format off
inline constexpr std::array<std::string_view, location_count> exit_hint_texts = {
    "EAST",                    // 1 entrance
    "WEST OR SOUTH",           // 2 grandstands
    "NORTH, SOUTH, OR EAST",   // 3 garage lookout
    "WEST OR SOUTH",           // 4 hot-dog stand
    "NORTH OR WEST",           // 5 parking fence
    "NORTH, EAST, OR WEST",    // 6 track path
    "SOUTH, EAST, OR WEST",    // 7 buildings
    "NORTH",                   // 8 oil drum
    "NORTH, SOUTH, OR EAST",   // 9 cement barrier
    "SOUTH",                   // 10 race track
    "NORTH",                   // 11 dead end
};

// Each line here becomes one statement and each location adds one more for its return, so the
// entrance takes statements 322 and 323 and returns at 324. Adding or removing a line shifts the
// numbers of every later location.
inline constexpr std::array<std::string_view, 2> entrance_text = {
    "You are standing at the entranceway of Peacock raceways. The air",
    "is thick with the smell of fuel and burnt rubber.",
};
inline constexpr std::array<std::string_view, 2> grandstands_text = {
    "The large empty stands loom over you, and you cannot shake the eerie",
    "feeling of being watched. The high sun gives the place a western feel.",
};
// Three lines: with the grandstands ending at 327, these are statements 328 to 330, and the return
// is 331.
inline constexpr std::array<std::string_view, 3> garage_lookout_text = {
    "A warm breeze passes by you. In the distance you can make out a row",
    "of garages and a few small buildings. If anything happened here, it",
    "most likely happened over there.",
};
inline constexpr std::array<std::string_view, 2> hotdog_stand_text = {
    "You see an older looking hot-dog stand with a faded, peeling sign.",
    "BENNY is is sitting in a folding chair and looks up as you approach.",
};
// Starts at statement 335, after the hot-dog stand's three statements 332 to 334.
inline constexpr std::array<std::string_view, 2> parking_fence_text = {
    "You are standing before a large chain link fence.",
    "It overlooks the parking lot, nearly empty in the afternoon heat.",
};
// A single line, so this location takes only two statements: 338 for the line and 339 for its
// return.
inline constexpr std::array<std::string_view, 1> track_path_text = {
    "You are walking down a paved path that leads toward the race track.",
};
inline constexpr std::array<std::string_view, 2> buildings_text = {
    "Faintly, you can hear someone talking somewhere among the small",
    "buildings, but you cannot tell where the voice is coming from.",
};
// Location 8, where JEB stands. Its lines are statements 343 and 344, and its return is 345.
inline constexpr std::array<std::string_view, 2> oil_drum_text = {
    "Leaning against a old disgarded oil drum, JEB watches you come.",
    "The smell of oil around here is strong enough to sting your eyes.",
};
inline constexpr std::array<std::string_view, 2> cement_barrier_text = {
    "A large cement barrier towers over you. It must stand about twelve",
    "feet tall, and it is scuffed with the paint of a hundred cars.",
};
// Statements 349 to 351, with the return at 352.
inline constexpr std::array<std::string_view, 3> race_track_text = {
    "You walk onto the track. The wrecked car sits crumpled where it came",
    "to rest, FRED's body still pinned inside it. Blood is splashed across",
    "the pavement, and the smell of fuel is overpowering.",
};
// The dead end is location 11, the only place where PRESENT EVIDENCE ends the game. Its four lines
// are statements 353 to 356 and its return is 357, which must stay within the range ending at 378.
inline constexpr std::array<std::string_view, 4> dead_end_text = {
    "You enter what you think is just a dead end, a narrow strip of gravel",
    "behind the buildings. It takes you a moment to realize that you are",
    "not alone: STAN is standing here in silence, so still that you very",
    "nearly walked right past him.",
};

// Spans let arrays of different lengths share one table. Entry i must describe location i + 1,
// because location_text_steps walks this table in order to number each location's block.
inline constexpr std::array<std::span<const std::string_view>, location_count>
    location_descriptions = {
        entrance_text,       grandstands_text, garage_lookout_text, hotdog_stand_text,
        parking_fence_text,  track_path_text,  buildings_text,      oil_drum_text,
        cement_barrier_text, race_track_text,  dead_end_text,
};
// clang-format on
