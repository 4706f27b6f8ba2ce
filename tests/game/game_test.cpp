// SPDX-License-Identifier: GPL-2.0-or-later
// The episode played through its screens: the opening, the turn screen, every entry of the
// vocabulary where it acts and where it must do nothing, the moves, and the endings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "game/command_texts.h"
#include "game/conversation_texts.h"
#include "game/ending_texts.h"
#include "game/game.h"
#include "game/location_texts.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_intake.h"
#include "tests/game/game_harness.h"
#include "tests/support/runtime_fixture.h"

namespace {

const std::string stuck_hint = "If you are stuck just type HELP.";
constexpr std::uint8_t grey_on_black = 0x08;
constexpr std::uint8_t yellow_on_blue = 0x1E;

bool turn_screen_shown() {
    return row(15) == stuck_hint;
}

// Rows 1 to expected.size() hold expected and every row below is empty.
bool screen_is(const std::vector<std::string>& expected) {
    std::vector<std::string> now = rows();
    for (std::size_t i = 0; i < now.size(); ++i) {
        const std::string want = i < expected.size() ? expected[i] : "";
        if (now[i] != want) {
            return false;
        }
    }
    return true;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

void expect_screen(const std::vector<std::string>& expected) {
    EXPECT_TRUE(run_until([&] { return screen_is(expected); })) << "expected:\n"
                                                                << joined(expected) << "shown:\n"
                                                                << screen_dump();
}

std::vector<std::string> lines_of(std::span<const std::string_view> texts) {
    return std::vector<std::string>(texts.begin(), texts.end());
}

// A command that shows a screen waiting for a key: the screen is compared, a key closes it
// and the turn screen returns with the entry ready.
void screen_command(std::string_view text, const std::vector<std::string>& expected) {
    type_command(text);
    expect_screen(expected);
    press_to_continue(turn_screen_shown);
    ASSERT_TRUE(run_until(entry_ready)) << screen_dump();
}

// A command that must change nothing: no screen, no move; the turn screen is drawn again.
void no_effect(std::string_view text) {
    const std::string before = description_line();
    command(text);
    EXPECT_EQ(description_line(), before) << "after " << text;
}

// The compass rows for a set of open directions.
std::string north_row(bool open) {
    return open ? std::string(38, ' ') + "N" : "";
}
std::string middle_row(bool west, bool east) {
    std::string text = "*";
    text.append(33, '-');
    text += "* ";
    text += west ? "W" : " ";
    text += " + ";
    text += east ? "E" : " ";
    text += " *";
    text.append(36, '-');
    text += "*";
    return text;
}

const std::vector<std::string> exit_hints_of_map = {
    "",
    "EAST",
    "WEST OR SOUTH",
    "NORTH, SOUTH, OR EAST",
    "WEST OR SOUTH",
    "NORTH OR WEST",
    "NORTH, EAST, OR WEST",
    "SOUTH, EAST, OR WEST",
    "NORTH",
    "NORTH, SOUTH, OR EAST",
    "SOUTH",
    "NORTH",
};

}  // namespace

TEST_F(game_session, introduction_waits_for_two_keys_before_the_clock_starts) {
    ASSERT_TRUE(wait_until([] { return row(21) == "Press any key to Continue..."; }))
        << screen_dump();
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3).rfind("A recent murder at a race track?", 0), 0u);
    EXPECT_EQ(row(11).rfind("Your at Peacock raceways", 0), 0u);
    EXPECT_EQ(row(15).rfind("You are standing a few feet away", 0), 0u);
    for (std::int32_t r : {10, 14, 19, 20}) {
        EXPECT_EQ(row(r), "") << "row " << r;
    }
    EXPECT_EQ(attribute(3, 1), grey_on_black);
    EXPECT_EQ(game.deadline, 0);

    press_to_continue([] { return rows() == std::vector<std::string>(25); });
    // The nearly blank screen waits for its own key; the clock has not started.
    ASSERT_TRUE(program_went_round());
    EXPECT_EQ(rows(), std::vector<std::string>(25));
    EXPECT_EQ(game.deadline, 0);

    // Time spent on the opening does not count: the limit runs from the second key.
    advance_clock_ms(5 * 60 * 1000);
    press_key(' ');
    ASSERT_TRUE(wait_until(entry_ready)) << screen_dump();
    EXPECT_DOUBLE_EQ(game.deadline, 36000 + 300 + 1800);
    EXPECT_EQ(clock_text(), "  30: 0.000");
}

// A test program plays many games in one process: a game started after another carries
// none of its variables over, its deadline above all.
TEST_F(game_session, a_game_started_again_in_the_same_process_begins_afresh) {
    pass_opening();
    ASSERT_NE(game.deadline, 0);
    close_game();
    reset_runtime_for_tests();
    start_game();
    ASSERT_TRUE(wait_until([] { return row(21) == "Press any key to Continue..."; }))
        << screen_dump();
    EXPECT_EQ(game.deadline, 0);
    ASSERT_NO_FATAL_FAILURE(pass_opening());
    EXPECT_EQ(clock_text(), "  30: 0.000");
}

TEST_F(game_session, a_key_typed_ahead_of_the_second_wait_starts_the_game) {
    ASSERT_TRUE(wait_until([] { return row(21) == "Press any key to Continue..."; }));
    ASSERT_TRUE(keys_settled());
    // Two keys at once: the first closes the introduction, the second is already waiting
    // when the screen clears.
    press_key(' ');
    press_key(' ');
    EXPECT_TRUE(wait_until(entry_ready)) << screen_dump();
}

TEST_F(game_session, turn_screen_layout_at_the_entrance) {
    pass_opening();
    std::vector<std::string> expected = {
        "",
        "  30: 0.000",  // the clock, right-trimmed, seen from column 1 below
        "",
        std::string(23, ' ') + std::string(32, '_'),
        std::string(22, ' ') + "/The Casebook of Detective Quorlo\\",
        std::string(22, ' ') + "/Written by: J.Q. Tamblyde       \\",
        std::string(22, ' ') + "/" + std::string(32, '_') + "\\",
        "",
        std::string(33, ' ') + "Episode Fourteen:",
        std::string(31, ' ') + "Grease on the Gravel",
        north_row(false),
        middle_row(false, true),
        "",
        "",
        stuck_hint,
        "",
        "You are standing at the entranceway of Peacock raceways. The air",
        "is thick with the smell of fuel and burnt rubber.",
        ">",
    };
    expected[1] = std::string(31, ' ') + expected[1];
    EXPECT_TRUE(screen_is(expected)) << screen_dump();
    EXPECT_EQ(attribute(5, 23), grey_on_black);
    EXPECT_EQ(attribute(12, 39), grey_on_black);
    EXPECT_EQ(clock_text(), "  30: 0.000");
}

// Every location: compass, description, prompt and the LOOK screen agree with the map.
TEST_F(game_session, every_location_shows_its_compass_description_and_exits) {
    pass_opening();
    for (std::int32_t place : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 8}) {
        ASSERT_NO_FATAL_FAILURE(walk_to(place));
        const std::string& hint = exit_hints_of_map[static_cast<std::size_t>(place)];
        auto open = [&](const char* word) { return hint.find(word) != std::string::npos; };
        EXPECT_EQ(row(11), north_row(open("NORTH"))) << "location " << place;
        EXPECT_EQ(row(12), middle_row(open("WEST"), open("EAST"))) << "location " << place;
        EXPECT_EQ(row(13), north_row(open("SOUTH")).empty() ? "" : std::string(38, ' ') + "S")
            << "location " << place;
        std::int32_t lines = description_lengths[static_cast<std::size_t>(place)];
        const auto& texts = location_descriptions[static_cast<std::size_t>(place - 1)];
        ASSERT_EQ(texts.size(), static_cast<std::size_t>(lines));
        for (std::int32_t i = 0; i < lines; ++i) {
            EXPECT_EQ(row(17 + i), std::string(texts[static_cast<std::size_t>(i)]));
        }
        EXPECT_EQ(prompt_row(), 17 + lines) << "location " << place;
        ASSERT_NO_FATAL_FAILURE(screen_command("LOOK", {hint, "", "PRESS ANY KEY..."}));
    }
}

// The move table, every direction from every location: the destination, or no move.
TEST_F(game_session, every_move_of_the_map_and_every_blocked_move) {
    pass_opening();
    // The phrase forms are used in turn so that each is tried in every direction.
    const std::vector<std::vector<std::string>> phrases = {
        {"GO NORTH", "NORTH", "N"},
        {"GO EAST", "EAST", "E"},
        {"GO SOUTH", "SOUTH", "S"},
        {"GO WEST", "WEST", "W"},
    };
    const std::string directions = "NESW";
    std::size_t turn = 0;
    for (std::int32_t from = 1; from <= location_count; ++from) {
        for (std::size_t d = 0; d < directions.size(); ++d) {
            ASSERT_NO_FATAL_FAILURE(walk_to(from));
            const std::string& phrase = phrases[d][turn++ % 3];
            std::int32_t to = expected_move(from, directions[d]);
            command(phrase);
            std::int32_t now_at = to == 0 ? from : to;
            EXPECT_EQ(
                description_line().rfind(description_openings[static_cast<std::size_t>(now_at)], 0),
                0u)
                << phrase << " from " << from << "\n"
                << screen_dump();
            set_tracked_location(now_at);
        }
    }
}

TEST_F(game_session, a_move_takes_one_step_even_where_the_next_move_would_continue) {
    pass_opening();
    ASSERT_NO_FATAL_FAILURE(walk_to(11));
    command("NORTH");
    EXPECT_EQ(description_line().rfind(description_openings[9], 0), 0u);
    command("NORTH");
    EXPECT_EQ(description_line().rfind(description_openings[10], 0), 0u);
    set_tracked_location(10);
    ASSERT_NO_FATAL_FAILURE(walk_to(9));
    command("EAST");
    EXPECT_EQ(description_line().rfind(description_openings[7], 0), 0u);
    command("WEST");
    EXPECT_EQ(description_line().rfind(description_openings[9], 0), 0u);
}

TEST_F(game_session, case_and_outer_spaces_are_ignored_but_inner_spaces_count) {
    pass_opening();
    command("e");  // lower case
    EXPECT_EQ(description_line().rfind(description_openings[2], 0), 0u);
    command("  s  ");  // padded
    EXPECT_EQ(description_line().rfind(description_openings[3], 0), 0u);
    no_effect("GO  NORTH");  // two inner spaces
    no_effect("GONORTH");
    command("go north");
    EXPECT_EQ(description_line().rfind(description_openings[2], 0), 0u);
    set_tracked_location(2);
    ASSERT_NO_FATAL_FAILURE(screen_command("look", {"WEST OR SOUTH", "", "PRESS ANY KEY..."}));
    ASSERT_NO_FATAL_FAILURE(
        screen_command("   Look   ", {"WEST OR SOUTH", "", "PRESS ANY KEY..."}));
    no_effect("LOOKAROUND");
    no_effect("LOOK  AROUND");
}

TEST_F(game_session, help_screen_through_each_phrase) {
    pass_opening();
    const std::vector<std::string> help = {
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
    for (std::size_t i = 2; i < 13; ++i) {
        EXPECT_EQ(help[i][29], '-') << help[i];
    }
    for (const char* phrase : {"HELP", "H", "help"}) {
        ASSERT_NO_FATAL_FAILURE(screen_command(phrase, help));
    }
    EXPECT_EQ(attribute(1, 1), grey_on_black);
}

TEST_F(game_session, look_and_inventory_through_each_phrase) {
    pass_opening();
    for (const char* phrase : {"LOOK AROUND", "LOOK", "L"}) {
        ASSERT_NO_FATAL_FAILURE(screen_command(phrase, {"EAST", "", "PRESS ANY KEY..."}));
    }
    const std::vector<std::string> inventory = {
        "INVENTORY...",
        "",
        "A pair of wire cutters.",
        "A torn photo of a group of friends.",
        "",
        "PRESS ANY KEY...",
    };
    for (const char* phrase : {"INVENTORY", "INV", "ITEMS", "I"}) {
        ASSERT_NO_FATAL_FAILURE(screen_command(phrase, inventory));
    }
    ASSERT_NO_FATAL_FAILURE(walk_to(10));
    ASSERT_NO_FATAL_FAILURE(screen_command("L", {"SOUTH", "", "PRESS ANY KEY..."}));
    ASSERT_NO_FATAL_FAILURE(screen_command("INV", inventory));
}

TEST_F(game_session, items_can_be_examined_anywhere) {
    pass_opening();
    for (std::int32_t place : {1, 7, 11}) {
        ASSERT_NO_FATAL_FAILURE(walk_to(place));
        ASSERT_NO_FATAL_FAILURE(
            screen_command("EXAMINE WIRE CUTTERS", {std::string(wire_cutters_description)}));
        ASSERT_NO_FATAL_FAILURE(
            screen_command("EXAMINE TORN PHOTO", {std::string(torn_photo_description)}));
    }
    EXPECT_EQ(std::string(wire_cutters_description).rfind("A grease stained pair", 0), 0u);
    EXPECT_EQ(std::string(torn_photo_description).rfind("A torn photo of a group of friend.", 0),
              0u);
}

TEST_F(game_session, words_the_help_names_but_the_vocabulary_lacks_do_nothing) {
    pass_opening();
    for (const char* text :
         {"TAKE PHOTO", "USE WIRE CUTTERS", "READ SIGN", "TALK", "EXAMINE", "EXAMINE CAR",
          "INVENTORY LIST", "GO", "NORTHEAST", "HELP ME", "", "   "}) {
        no_effect(text);
    }
}

namespace {

struct conversation_case {
    const char* phrase;
    std::int32_t location;
    const char* opening;  // the reply's first words as the scene has them
    std::size_t lines;
    std::vector<std::string> tail;  // lines that follow the narrative, exactly
};

// clang-format off
const std::vector<conversation_case> conversation_cases = {
    {"EXAMINE BENNY", 4, "He's a bit shaken up", 5, {"", "TALK TO BENNY", "TELL ME ABOUT FRED"}},
    {"TALK TO BENNY", 4, "It's pretty crazy...I told him", 2, {}},
    {"TELL ME ABOUT FRED", 4, "Fred...he was a good man.", 4, {}},
    {"EXAMINE JEB", 8, "He's your typical modern day greaser.", 6,
     {"", "TALK TO JEB", "DID HE HAVE ANY ENEMIES", "SHOW PHOTO"}},
    {"TALK TO JEB", 8, "I still can't believe what happened.", 2, {}},
    {"SHOW PHOTO", 8, "Oh yeah, that was taken back", 2, {}},
    {"DID HE HAVE ANY ENEMIES", 8, "Not really...well he did get", 3, {"on."}},
    {"EXAMINE FRED", 10, "You can't see the body at,", 3, {}},
    {"EXAMINE STAN", 11, "He doesn't seem to be showing any emotion.", 8,
     {"", "TALK TO STAN", "ASK ABOUT FRED", "SHOW PHOTO", "SHOW WIRE CUTTERS", "ASK ABOUT FIGHT"}},
    {"TALK TO STAN", 11, "Sorry...Fred?", 1, {}},
    {"ASK ABOUT FRED", 11, "Fred was one of us,", 3, {}},
    {"SHOW PHOTO", 11, "Yeah, those were better times.", 3, {}},
    {"SHOW WIRE CUTTERS", 11, "Yeah, those are mine,", 1, {}},
    {"ASK ABOUT FIGHT", 11, "Look, it happened years ago", 3, {}},
};
// clang-format on

const std::vector<std::string> conversation_phrases = {
    "EXAMINE BENNY",   "TALK TO BENNY", "TELL ME ABOUT FRED",      "EXAMINE JEB",
    "TALK TO JEB",     "SHOW PHOTO",    "DID HE HAVE ANY ENEMIES", "EXAMINE FRED",
    "EXAMINE STAN",    "TALK TO STAN",  "ASK ABOUT FRED",          "SHOW WIRE CUTTERS",
    "ASK ABOUT FIGHT",
};

// The screen the game shows for a case, checked against the scene's own facts first.
std::vector<std::string> reply_screen(const conversation_case& c) {
    for (const conversation& entry : conversations) {
        if (entry.phrase == c.phrase && entry.location == static_cast<float>(c.location)) {
            std::vector<std::string> lines = lines_of(entry.lines);
            EXPECT_EQ(lines.size(), c.lines) << c.phrase;
            EXPECT_EQ(lines.front().rfind(c.opening, 0), 0u) << c.phrase;
            EXPECT_TRUE(std::equal(c.tail.rbegin(), c.tail.rend(), lines.rbegin())) << c.phrase;
            return lines;
        }
    }
    ADD_FAILURE() << "no reply for " << c.phrase << " at " << c.location;
    return {};
}

}  // namespace

// Each question at its person's location shows its reply (twice the same); every question
// elsewhere does nothing.
TEST_F(game_session, every_conversation_at_its_place_and_nowhere_else) {
    pass_opening();
    for (std::int32_t place : {1, 4, 8, 10, 11}) {
        ASSERT_NO_FATAL_FAILURE(walk_to(place));
        for (const std::string& phrase : conversation_phrases) {
            const conversation_case* answered = nullptr;
            for (const conversation_case& c : conversation_cases) {
                if (c.phrase == phrase && c.location == place) {
                    answered = &c;
                }
            }
            if (answered == nullptr) {
                ASSERT_NO_FATAL_FAILURE(no_effect(phrase));
                continue;
            }
            std::vector<std::string> screen = reply_screen(*answered);
            ASSERT_NO_FATAL_FAILURE(screen_command(phrase, screen));
            EXPECT_EQ(attribute(1, 1), grey_on_black);
        }
        for (const char* text : {"TALK TO FRED", "ASK ABOUT STAN", "TALK", "PRESENT PHOTO"}) {
            ASSERT_NO_FATAL_FAILURE(no_effect(text));
        }
    }
    // Asked again, the same reply: nothing was remembered.
    std::vector<std::string> fight = reply_screen(conversation_cases.back());
    ASSERT_NO_FATAL_FAILURE(screen_command("ASK ABOUT FIGHT", fight));
}

namespace {

// What a phrase about the case does at a location: the reply of the person found there, the
// solved case, or nothing at all.
enum class outcome { nothing, reply, solved };

struct phrase_at_location {
    std::string phrase;
    outcome result;
    const conversation_case* reply;
};

// Every question and "PRESENT EVIDENCE" at one location, from the map's own facts: a
// question is answered only where its person stands, the evidence is accepted only where
// Stan stands, and nothing else happens anywhere.
std::vector<phrase_at_location> phrases_at(std::int32_t place) {
    std::vector<phrase_at_location> table;
    for (const std::string& phrase : conversation_phrases) {
        phrase_at_location entry{phrase, outcome::nothing, nullptr};
        for (const conversation_case& c : conversation_cases) {
            if (c.phrase == phrase && c.location == place) {
                entry = {phrase, outcome::reply, &c};
            }
        }
        table.push_back(entry);
    }
    table.push_back(
        {"PRESENT EVIDENCE", place == 11 ? outcome::solved : outcome::nothing, nullptr});
    return table;
}

class case_phrases_at : public game_session, public ::testing::WithParamInterface<std::int32_t> {};

}  // namespace

// At each of the eleven locations in turn, every question and the evidence do what the map
// says there and nothing elsewhere; a condition too many or too few on a reply or on the
// ending fails here.
TEST_P(case_phrases_at, each_does_only_what_the_location_allows) {
    const std::int32_t place = GetParam();
    pass_opening();
    ASSERT_NO_FATAL_FAILURE(walk_to(place));
    for (const phrase_at_location& entry : phrases_at(place)) {
        SCOPED_TRACE(entry.phrase + " at location " + std::to_string(place));
        switch (entry.result) {
            case outcome::nothing:
                ASSERT_NO_FATAL_FAILURE(no_effect(entry.phrase));
                EXPECT_TRUE(turn_screen_shown()) << screen_dump();
                break;
            case outcome::reply:
                ASSERT_NO_FATAL_FAILURE(screen_command(entry.phrase, reply_screen(*entry.reply)));
                break;
            case outcome::solved:
                // Last in the table: the ending leaves no turn to come back to.
                type_command(entry.phrase);
                expect_screen(lines_of(solved_page_one));
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(game, case_phrases_at, ::testing::Range(1, location_count + 1),
                         [](const ::testing::TestParamInfo<std::int32_t>& location) {
                             return "location_" + std::to_string(location.param);
                         });

TEST_F(game_session, keys_typed_with_the_command_do_not_close_its_screen) {
    pass_opening();
    type_command("LOOK");
    // The command's own keystrokes, Enter included, are still in the keystroke buffer when
    // the screen starts waiting; they must be thrown away rather than close it.
    ASSERT_TRUE(run_until([] { return screen_is({"EAST", "", "PRESS ANY KEY..."}); }));
    ASSERT_TRUE(keys_settled());
    EXPECT_TRUE(screen_is({"EAST", "", "PRESS ANY KEY..."})) << screen_dump();
    press_to_continue(turn_screen_shown);
}

TEST_F(game_session, presenting_evidence_anywhere_but_the_dead_end_does_nothing) {
    pass_opening();
    no_effect("PRESENT EVIDENCE");
    ASSERT_NO_FATAL_FAILURE(walk_to(10));
    no_effect("PRESENT EVIDENCE");
    ASSERT_NO_FATAL_FAILURE(walk_to(8));
    no_effect("PRESENT EVIDENCE");
}

TEST_F(game_session, presenting_evidence_to_stan_solves_the_case) {
    pass_opening();
    ASSERT_NO_FATAL_FAILURE(walk_to(11));
    type_command("present evidence");

    expect_screen(lines_of(solved_page_one));
    EXPECT_EQ(row(6).rfind("-I did it.-", 0), 0u);
    EXPECT_EQ(row(1).rfind("Just as you are going over the notes", 0), 0u);
    EXPECT_EQ(row(8).rfind("From out of nowhere he confessed", 0), 0u);
    EXPECT_EQ(row(11).rfind("-You did?-", 0), 0u);
    EXPECT_EQ(row(13).rfind("-Yeah...I cut", 0), 0u);
    EXPECT_EQ(row(15).rfind("Before you can even wrap your mind around it", 0), 0u);
    EXPECT_EQ(row(18).rfind("The others look on", 0), 0u);
    EXPECT_EQ(attribute(1, 1), yellow_on_blue);
    EXPECT_EQ(attribute(24, 80), yellow_on_blue);  // the clear filled the page with blue
    EXPECT_EQ(attribute(25, 1), yellow_on_blue);

    // The typed command's keystrokes do not turn the page, and neither does running out of
    // time: the countdown is over.
    advance_clock_ms(40 * 60 * 1000);
    ASSERT_TRUE(program_went_round());
    EXPECT_TRUE(screen_is(lines_of(solved_page_one))) << screen_dump();

    press_to_continue([] { return row(1).rfind("how he didn't care", 0) == 0; });
    expect_screen(lines_of(solved_page_two));
    EXPECT_EQ(row(3).rfind("-Wow...that's a first.", 0), 0u);
    EXPECT_EQ(row(5).rfind("Such a senseless muder to happen,", 0), 0u);
    EXPECT_EQ(row(9), "Stay Tuned...for another thrilling case from...");
    EXPECT_EQ(row(11), "The Casebook of Detective Quorlo Episode 15: The Silent Kettle");
    EXPECT_EQ(attribute(11, 1), yellow_on_blue);

    press_to_continue([] { return row(25) == "Press any key to continue"; });
    EXPECT_EQ(attribute(25, 1), yellow_on_blue);
    EXPECT_EQ(row(11), "The Casebook of Detective Quorlo Episode 15: The Silent Kettle");
    EXPECT_EQ(exit_status(), -1);
    press_to_continue([] { return exit_status() != -1; });
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(message_boxes().empty());
}

class quit_phrase : public game_session, public ::testing::WithParamInterface<const char*> {};

TEST_P(quit_phrase, ends_the_program_at_once) {
    pass_opening();
    ASSERT_NO_FATAL_FAILURE(walk_to(3));
    type_command(GetParam());
    ASSERT_TRUE(run_until([] { return row(25) == "Press any key to continue"; })) << screen_dump();
    // The last screen stays above the closing line, the command's echo included.
    EXPECT_EQ(row(15), stuck_hint);
    EXPECT_EQ(row(17).rfind(description_openings[3], 0), 0u);
    EXPECT_EQ(row(20), std::string("> ") + GetParam());
    EXPECT_EQ(attribute(25, 1), grey_on_black);
    press_to_continue([] { return exit_status() != -1; });
    EXPECT_EQ(exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(game, quit_phrase, ::testing::Values("END", "QUIT", "EXIT", "Q"));

// A location outside the map makes every statement that looks up its exit hint fail with a
// subscript error: each is reported once, at the end of that statement, with its number,
// and the game carries on with the next statement.
TEST_F(game_session, a_runtime_error_is_reported_at_the_end_of_its_statement) {
    pass_opening();
    game.current_location = 12;  // written while the entry waits for keys; read only after Enter
    press_key('\r');
    ASSERT_TRUE(run_until([] { return message_boxes().size() >= 4; })) << screen_dump();
    const std::vector<std::string> reported = {
        "Unhandled Error #9: Line: 73 (in main module)\nSubscript out of range\nContinue?",
        "Unhandled Error #9: Line: 75 (in main module)\nSubscript out of range\nContinue?",
        "Unhandled Error #9: Line: 77 (in main module)\nSubscript out of range\nContinue?",
        "Unhandled Error #9: Line: 80 (in main module)\nSubscript out of range\nContinue?",
    };
    // The four compass letters failed; nothing else did, and the entry runs again.
    ASSERT_TRUE(run_until([] {
        return auto_display_state.load() == 0 &&
               key_hit_queue.read_position.load() == key_hit_queue.write_position.load();
    }));
    EXPECT_EQ(message_boxes(), reported);
    // A failed statement printed nothing, not even its line end.
    EXPECT_EQ(row(11).rfind(std::string(38, ' ') + "*---", 0), 0u) << screen_dump();

    game.current_location = 1;
    press_key('\r');
    ASSERT_TRUE(run_until(entry_ready)) << screen_dump();
    EXPECT_EQ(row(12), middle_row(false, true));
    EXPECT_EQ(message_boxes().size(), 4u);
}

TEST_F(game_session, closing_the_window_ends_the_program_with_status_zero) {
    pass_opening();
    type_text("GO NO");
    ASSERT_TRUE(run_until([] { return prompt_row() != 0 && row(prompt_row()) == "> GO NO"; }))
        << screen_dump();
    close_game();
    EXPECT_EQ(exit_status(), 0);
}
