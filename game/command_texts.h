// SPDX-License-Identifier: GPL-2.0-or-later
// The screens of the general commands: help, the inventory and the two items.
#pragma once

#include <array>
#include <string_view>

// clang-format off
inline constexpr std::array<std::string_view, 15> help_screen = {
    "HERE ARE SOME BASIC COMMANDS THAT CAN BE USED IN THE GAME...",
    "",
    "LOOK                         - CHECK FOR AVAILABLE EXITS",
    "NORTH, EAST ,SOUTH, AND WEST - MOVE TO AN AVAILABLE LOCATION",
    "EXAMINE (OBJECT)             - EXAMINE AN OBJECT",
    "USE (OBJECT)                 - USE AN OBJECT",
    "READ (OBJECT)                - READ AN OBJECT",
    "TAKE (OBJECT)                - TAKE OR MOVE AN OBJECT",
    "TALK                         - TALK TO SOMEONE",
    "PRESENT EVIDENCE             - WHEN YOU THINK YOU'VE SOLVED THE CASE",
    "INVENTORY                    - VIEW YOUR INVENTORY",
    "HELP                         - VIEW THIS SCREEN",
    "END                          - END GAME",
    "",
    "PRESS ANY KEY...",
};
// clang-format on

inline constexpr std::string_view press_any_key = "PRESS ANY KEY...";
// Heading of the inventory screen; inventory_command prints it above a blank line and the entries
// of the items held.
inline constexpr std::string_view inventory_heading = "INVENTORY...";
// Printed by inventory_command only while has_wire_cutters is 1, and the torn photo entry only
// while has_torn_photo is 1; each entry is one line.
inline constexpr std::string_view wire_cutters_entry = "A pair of wire cutters.";
inline constexpr std::string_view torn_photo_entry = "A torn photo of a group of friends.";

// Shown by item_commands for "EXAMINE WIRE CUTTERS" and "EXAMINE TORN PHOTO", each on a cleared
// screen followed by a pause, and only while the item is held.
inline constexpr std::string_view wire_cutters_description =
    "A grease stained pair of wire cutters, worn smooth by long use.";
inline constexpr std::string_view torn_photo_description =
    "A torn photo of a group of friend. Friends no longer, it seems.";
