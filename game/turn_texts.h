// SPDX-License-Identifier: GPL-2.0-or-later
// The turn screen's fixed texts: the title card of rows 4 to 10 and the compass arms of row
// 12. The title card's trailing spaces are part of the card as it was drawn.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// clang-format off
inline constexpr std::array<std::string_view, 7> title_card = {
    "                       ________________________________                        ",
    "                      /The Casebook of Detective Quorlo\\                     ",
    "                      /Written by: J.Q. Tamblyde       \\                        ",
    "                      /________________________________\\                    ",
    "                                                                            ",
    "                                 Episode Fourteen:",
    "                               Grease on the Gravel",
};
// clang-format on
static_assert(title_card[0].size() == 79 && title_card[1].size() == 77 &&
              title_card[2].size() == 80 && title_card[3].size() == 76 &&
              title_card[4].size() == 76 && title_card[5].size() == 50 &&
              title_card[6].size() == 51);

// The compass: "N" and "S" stand in column 39 under and over the "+" of the middle row.
inline constexpr std::int32_t compass_indent = 38;
inline constexpr std::string_view compass_west_arm = "*---------------------------------* ";
inline constexpr std::string_view compass_centre = " + ";
inline constexpr std::string_view compass_east_arm = " *------------------------------------*";
static_assert(compass_west_arm.size() + 1 + compass_centre.size() + 1 + compass_east_arm.size() ==
              80);
static_assert(compass_west_arm.size() + 1 + 2 == 39);

inline constexpr std::string_view help_hint = "If you are stuck just type HELP.";
