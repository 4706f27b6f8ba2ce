// SPDX-License-Identifier: GPL-2.0-or-later
// The race track: its eleven locations, the moves between them and what is seen at each.
#pragma once

#include <cstdint>

// Fills exit_hints 1 to 11, one statement each. Opening only.
void fill_exit_hints();

// Prints the description of current_location, one line per statement; nothing outside 1 to
// 11. Changes nothing.
void describe_location();

// The four move commands, tested north, east, south, west. Returns true when command_text
// moved the player: the command is then finished and no further vocabulary is tested.
bool move_command();
