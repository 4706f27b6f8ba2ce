// SPDX-License-Identifier: GPL-2.0-or-later
// The introduction shown before the clock starts. Each entry is one printed line; an empty
// entry is an empty line.
#pragma once

#include <array>
#include <string_view>

// clang-format off
inline constexpr std::array<std::string_view, 21> introduction = {
    "",
    "",
    "A recent murder at a race track? Just your luck. The chief's call came in",
    "on the third morning of a vacation that was supposed to last two weeks,",
    "and before your coffee had cooled you were back behind the wheel, badge",
    "in your pocket and a suitcase of unworn beach shirts in the trunk. A man",
    "has been killed out at the track, the chief said, and he wanted his best",
    "detective on it. Vacations, it seems, are for detectives who never solve",
    "anything. So here you are, too tanned for the job and too late to rest.",
    "",
    "Your at Peacock raceways, a cheap and noisy oval of dirt and asphalt two",
    "hours past the last gas station. The engines hardly ever stop, and the",
    "police seldom make the drive out here unless somebody makes them.",
    "",
    "You are standing a few feet away from what is left of a small car, its",
    "nose folded against the wall. A pool of blood is drying on the pavement",
    "while the coroner's men work to cut the body free of the twisted metal.",
    "Whatever anyone here might tell you, this was no accident.",
    "",
    "",
    "Press any key to Continue...",
};
// clang-format on

// The introduction fills rows 1 to 21 of the 24-row text window, so it never scrolls.
static_assert(introduction.size() <= 24);
