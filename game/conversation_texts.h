// SPDX-License-Identifier: GPL-2.0-or-later
// What the people at the track say and how they look: one entry per question, in the order
// the vocabulary tests them. Each entry is asked by its exact phrase at its person's
// location and answered on a screen of its own.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "game/game.h"

// One question and its answer; phrase and location are both tested, and lines point into the
// constexpr arrays below, which live for the whole run.
struct conversation {
    std::string_view phrase;
    // Compared with == against game.current_location, using the location constants from game.h.
    float location;
    std::span<const std::string_view> lines;  // an empty entry prints an empty line
};

// clang-format off
inline constexpr std::array<std::string_view, 5> examine_benny_text = {
    "He's a bit shaken up. He looks as if he has been awake for hours, and",
    "his hand trembles as he lights another cigarette.",
    "",
    "TALK TO BENNY",
    "TELL ME ABOUT FRED",
};
// The examine texts end, after a blank line, with the phrases that can be asked at that place;
// Benny's two are entries at hotdog_stand.
inline constexpr std::array<std::string_view, 2> talk_to_benny_text = {
    "It's pretty crazy...I told him not to take that turn so sharp, you know?",
    "Told him a hundred times. But Fred never listened to anybody.",
};
inline constexpr std::array<std::string_view, 4> tell_me_about_fred_text = {
    "Fred...he was a good man. All of us, we love racing. If it weren't for",
    "our jobs and our families we'd be out here every single day.",
    "Fred was like a brother to me. Heck, he's the one who got us all",
    "together in the first place. Wouldn't be a club without him.",
};
// Jeb's list names SHOW PHOTO, which appears twice in conversations; the location test picks this
// person's answer at oil_drum and Stan's at dead_end.
inline constexpr std::array<std::string_view, 6> examine_jeb_text = {
    "He's your typical modern day greaser. Slicked back hair, collar turned",
    "up, and a pack of cigarettes rolled into the sleeve of his t-shirt.",
    "",
    "TALK TO JEB",
    "DID HE HAVE ANY ENEMIES",
    "SHOW PHOTO",
};
inline constexpr std::array<std::string_view, 2> talk_to_jeb_text = {
    "I still can't believe what happened. It looked like the car just wouldn't",
    "stop. Freak accidents like that remind you how short life really is.",
};
// conversation_commands tests only the phrase and the location, so this is answered whether or not
// the torn photo is held.
inline constexpr std::array<std::string_view, 2> show_photo_to_jeb_text = {
    "Oh yeah, that was taken back when we first started coming out to the",
    "track. That was the day our little club was born, I guess.",
};
inline constexpr std::array<std::string_view, 3> any_enemies_text = {
    "Not really...well he did get into a fight with Stan once, over a woman",
    "they both liked. That was a long time ago though. They made up and moved",
    "on.",
};
inline constexpr std::array<std::string_view, 3> examine_fred_text = {
    "You can't see the body at, all. It is pinned inside the crumpled car,",
    "and there is only the blood, pooling beneath what used to be the",
    "driver's door of the wreck. It is a grim sight.",
};
// Stan's list names five questions, all entries at dead_end.
inline constexpr std::array<std::string_view, 8> examine_stan_text = {
    "He doesn't seem to be showing any emotion. He stares off into space",
    "and does not seem to notice that you are there at all.",
    "",
    "TALK TO STAN",
    "ASK ABOUT FRED",
    "SHOW PHOTO",
    "SHOW WIRE CUTTERS",
    "ASK ABOUT FIGHT",
};
inline constexpr std::array<std::string_view, 1> talk_to_stan_text = {
    "Sorry...Fred? Yeah. He was a good friend. I don't know what happened.",
};
inline constexpr std::array<std::string_view, 3> ask_about_fred_text = {
    "Fred was one of us, you know? He loved speed more than anything.",
    "Someday we'll all be out there driving together again, in the next",
    "life.",
};
inline constexpr std::array<std::string_view, 3> show_photo_to_stan_text = {
    "Yeah, those were better times. That was the day we finished rebuilding",
    "Fred's old pickup. We drove that thing everywhere until it finally fell",
    "apart on us.",
};
// As with SHOW PHOTO, only the phrase and dead_end are tested, so holding the wire cutters is not
// needed for this answer.
inline constexpr std::array<std::string_view, 1> show_wire_cutters_text = {
    "Yeah, those are mine, so what? Lots of guys have wire cutters.",
};
inline constexpr std::array<std::string_view, 3> ask_about_fight_text = {
    "Look, it happened years ago. We both liked the same girl, alright?",
    "Things got heated and some words were said. That's all there is to",
    "it.",
};

// Entry i takes its step numbers from command_step::conversation_first[i], so reordering entries
// changes which numbers each screen uses. The two SHOW PHOTO entries differ in location, so at
// most one of them matches.
inline constexpr std::array<conversation, 14> conversations = {{
    {"EXAMINE BENNY",           hotdog_stand, examine_benny_text},
    {"TALK TO BENNY",           hotdog_stand, talk_to_benny_text},
    {"TELL ME ABOUT FRED",      hotdog_stand, tell_me_about_fred_text},
    {"EXAMINE JEB",             oil_drum,     examine_jeb_text},
    {"TALK TO JEB",             oil_drum,     talk_to_jeb_text},
    {"SHOW PHOTO",              oil_drum,     show_photo_to_jeb_text},
    {"DID HE HAVE ANY ENEMIES", oil_drum,     any_enemies_text},
    {"EXAMINE FRED",            race_track,   examine_fred_text},
    {"EXAMINE STAN",            dead_end,     examine_stan_text},
    {"TALK TO STAN",            dead_end,     talk_to_stan_text},
    {"ASK ABOUT FRED",          dead_end,     ask_about_fred_text},
    {"SHOW PHOTO",              dead_end,     show_photo_to_stan_text},
    {"SHOW WIRE CUTTERS",       dead_end,     show_wire_cutters_text},
    {"ASK ABOUT FIGHT",         dead_end,     ask_about_fight_text},
}};
// clang-format on
