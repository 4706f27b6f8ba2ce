// SPDX-License-Identifier: GPL-2.0-or-later
// The two endings: the solved case in two pages, and the lost case when time runs out.
// Each entry is one printed line; an empty entry is an empty line.
#pragma once

#include <array>
#include <string_view>

// clang-format off
inline constexpr std::array<std::string_view, 19> solved_page_one = {
    "Just as you are going over the notes, an officer walks up to compare",
    "what he has found with what you have. The two of you talk the case",
    "over in low voices, neither of you noticing how nervous Stan has",
    "become, shifting from foot to foot a few steps behind you.",
    "",
    "-I did it.- Stan says suddenly, loud enough for everyone to hear.",
    "",
    "From out of nowhere he confessed. You and the officer turn to each",
    "other, each of you as bewildered as the other.",
    "",
    "-You did?- you ask, not quite believing your ears.",
    "",
    "-Yeah...I cut the brake line on Fred's car. Just take me in already.-",
    "",
    "Before you can even wrap your mind around it, the officer has Stan in",
    "handcuffs and is leading him away to the squad car.",
    "",
    "The others look on as Stan laughs and shouts back over his shoulder",
    "",
};

inline constexpr std::array<std::string_view, 11> solved_page_two = {
    "how he didn't care, and that he only wished he had done it sooner.",
    "",
    "-Wow...that's a first.- you mutter as the squad car pulls away.",
    "",
    "Such a senseless muder to happen, for a reason that may never really",
    "be known. You have seen a lot in your years on the force, but this",
    "goes to show that fact is often stranger than fiction.",
    "",
    "Stay Tuned...for another thrilling case from...",
    "",
    "The Casebook of Detective Quorlo Episode 15: The Silent Kettle",
};

inline constexpr std::array<std::string_view, 3> time_out_text = {
    "All is lost as Fred's memory fades away like tire smoke on the wind.",
    "The three friends that may have killed an innocent man walk away with",
    "their freedom. The case goes cold, and in time it is simply forgotten.",
};
// clang-format on

// Neither page may scroll inside the 24-row text window.
static_assert(solved_page_one.size() <= 24 && solved_page_two.size() <= 24);
