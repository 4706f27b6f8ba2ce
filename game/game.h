// SPDX-License-Identifier: GPL-2.0-or-later
// Grease on the Gravel, Episode Fourteen of the Casebook of Detective Quorlo: the game state
// and the routine that plays the episode on the program thread.
#pragma once

#include <cstdint>

#include "runtime/values/string_value.h"

// The locations by number; the game never prints these names.
inline constexpr float entrance = 1;
inline constexpr float grandstands = 2;
inline constexpr float garage_lookout = 3;
inline constexpr float hotdog_stand = 4;
inline constexpr float parking_fence = 5;
inline constexpr float track_path = 6;
inline constexpr float buildings = 7;
inline constexpr float oil_drum = 8;
inline constexpr float cement_barrier = 9;
inline constexpr float race_track = 10;
inline constexpr float dead_end = 11;

inline constexpr std::int32_t location_count = 11;

// The program's shared variables, made by run_game and kept for the rest of the program.
// Program thread only. Trivially destructible: the program thread may still run while the
// process ends.
struct game_state {
    // Location the player stands at, 1 to 11; only ever a whole number.
    float current_location;
    // 1 while the player holds the item; both are held from the start and never lost.
    float has_wire_cutters;
    float has_torn_photo;
    // The time limit: 30 minutes and 0 seconds, 1800 seconds in all.
    float time_limit_minutes;
    float time_limit_seconds;
    float time_limit_total;
    // Countdown reading (seconds since the midnight before the game's clock started) at
    // which the time limit runs out; set once, after the second key of the opening.
    double deadline;
    // Per location, the text naming its open directions; element i - 1 holds location i.
    // Storage lives in the scratch stack from the opening on.
    string_value** exit_hints;
    // The player's last command, upper-cased and trimmed.
    string_value* command_text;
    // Temporary base of the main routine (run_game and the subroutines that share its
    // frame): the statements of statements.h clean up down to it.
    std::uint32_t main_temp_base;
    // The floating-point unit's precision is set once per process.
    bool extended_precision_set;
};
extern game_state game;

// The exit hint of location index (rounded to the nearest whole number, ties to even).
// Raises error 9 and returns the empty string outside 1 to 11. Program thread.
string_value* exit_hint(float index);

// Plays the episode: the opening, then one turn per command until an ending or the quit
// command ends the program. Never returns. Program thread.
[[noreturn]] void run_game();

// Test seam: every variable as at process start, for a game started again in one process.
void reset_game_for_tests();
