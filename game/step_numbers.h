// SPDX-License-Identifier: GPL-2.0-or-later
// The statement numbers of the episode's script. They are what the runtime's error dialog
// shows as "Line:", so they are fixed: each block of the script owns a range, and within a
// range the numbers rise in the order the statements run on the page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/command_texts.h"
#include "game/conversation_texts.h"
#include "game/ending_texts.h"
#include "game/game.h"
#include "game/location_texts.h"
#include "game/opening_texts.h"

// An inclusive range of statement numbers owned by one block of the script.
struct step_range {
    std::uint32_t first;
    std::uint32_t last;
};

// The ranges leave gaps, for example 59 and 60 or 379 and 380. No statement is numbered inside a
// gap.
inline constexpr step_range opening_range = {1, 58};
inline constexpr step_range turn_loop_range = {61, 86};
inline constexpr step_range describe_location_range = {89, 102};
inline constexpr step_range handle_command_range = {104, 320};
inline constexpr step_range location_text_range = {322, 378};
inline constexpr step_range solved_ending_range = {381, 419};
inline constexpr step_range timed_entry_range = {421, 460};

// True when first is no later than last and both lie inside the range. For example, the opening's
// 1 to 46 fits within 1 to 58.
constexpr bool within(step_range range, std::uint32_t first, std::uint32_t last) {
    return range.first <= first && first <= last && last <= range.last;
}

// Opening.
namespace opening_step {
inline constexpr std::uint32_t set_location = 1;
inline constexpr std::uint32_t set_wire_cutters = 2;
inline constexpr std::uint32_t set_torn_photo = 3;
inline constexpr std::uint32_t colours = 4;
inline constexpr std::uint32_t clear = 5;
inline constexpr std::uint32_t limit_minutes = 6;
inline constexpr std::uint32_t limit_seconds = 7;
inline constexpr std::uint32_t limit_total = 8;
// Reserves location_count numbers, 9 to 19, one per location's exit hint. The introduction
// therefore starts at 20.
inline constexpr std::uint32_t first_exit_hint = 9;
inline constexpr std::uint32_t first_introduction_line = first_exit_hint + location_count;
// With 21 introduction lines this is 41. pause_for_key uses this one number for both of its
// waiting loops.
inline constexpr std::uint32_t introduction_pause = first_introduction_line + introduction.size();
inline constexpr std::uint32_t second_clear = introduction_pause + 1;
inline constexpr std::uint32_t first_blank_line = second_clear + 1;
// Adding 2 skips the two blank lines, 43 and 44, so the second key is statement 45 and the
// deadline is 46. The introduction could grow by 12 lines before this passes 58.
inline constexpr std::uint32_t second_key = first_blank_line + 2;
inline constexpr std::uint32_t set_deadline = second_key + 1;
static_assert(within(opening_range, set_location, set_deadline));
}  // namespace opening_step

// Turn loop.
namespace turn_step {
inline constexpr std::uint32_t clear = 61;
inline constexpr std::uint32_t first_top_line = 62;  // three empty lines
// Title lines count up from 65. north_indent is fixed at 72 rather than derived from the title
// card's size.
inline constexpr std::uint32_t first_title_line = 65;
inline constexpr std::uint32_t north_indent = 72;
inline constexpr std::uint32_t north_letter = 73;
inline constexpr std::uint32_t west_arm = 74;
inline constexpr std::uint32_t west_letter = 75;
inline constexpr std::uint32_t centre = 76;
inline constexpr std::uint32_t east_letter = 77;
inline constexpr std::uint32_t east_arm = 78;
inline constexpr std::uint32_t south_indent = 79;
inline constexpr std::uint32_t south_letter = 80;
inline constexpr std::uint32_t blank_before_hint = 81;
inline constexpr std::uint32_t help_hint_line = 82;
inline constexpr std::uint32_t blank_after_hint = 83;
inline constexpr std::uint32_t describe = 84;
inline constexpr std::uint32_t command = 85;
inline constexpr std::uint32_t repeat = 86;
static_assert(within(turn_loop_range, clear, repeat));
}  // namespace turn_step

// describe_location and the location texts it calls as subroutines.
namespace describe_step {
inline constexpr std::uint32_t select = 89;
// Statements 90 to 100, one case per location, which fits inside 89 to 102.
inline constexpr std::uint32_t first_case = 90;  // one per location
static_assert(within(describe_location_range, select, first_case + location_count - 1));

// First statement of each location's text: its lines, then the return.
constexpr std::array<std::uint32_t, location_count + 1> location_text_steps() {
    std::array<std::uint32_t, location_count + 1> first{};
    first[0] = location_text_range.first;
    for (std::size_t i = 0; i < location_count; ++i) {
        first[i + 1] = first[i] + static_cast<std::uint32_t>(location_descriptions[i].size()) + 1;
    }
    return first;
}
inline constexpr auto location_text_first = location_text_steps();
// The check uses back() - 1, which is 357, because back() itself, 358, is not a statement.
static_assert(within(location_text_range, location_text_first.front(),
                     location_text_first.back() - 1));
}  // namespace describe_step

// handle_command. Every screen entry runs as: the test, the clear, its lines, the pause.
namespace command_step {
inline constexpr std::uint32_t prompt = 104;
inline constexpr std::uint32_t entry = 105;
inline constexpr std::uint32_t normalise = 106;
inline constexpr std::uint32_t quit = 107;

inline constexpr std::uint32_t help_test = 108;
inline constexpr std::uint32_t help_clear = help_test + 1;
inline constexpr std::uint32_t first_help_line = help_clear + 1;
// Help is numbered test 108, clear 109, lines from 110, then the pause. Every later number in this
// block depends on help_screen's size.
inline constexpr std::uint32_t help_pause = first_help_line + help_screen.size();

inline constexpr std::uint32_t look_test = help_pause + 1;
inline constexpr std::uint32_t look_clear = look_test + 1;
inline constexpr std::uint32_t look_hint = look_clear + 1;
inline constexpr std::uint32_t look_blank = look_hint + 1;
inline constexpr std::uint32_t look_press = look_blank + 1;
inline constexpr std::uint32_t look_pause = look_press + 1;

inline constexpr std::uint32_t inventory_test = look_pause + 1;
inline constexpr std::uint32_t inventory_clear = inventory_test + 1;
inline constexpr std::uint32_t inventory_heading_line = inventory_clear + 1;
inline constexpr std::uint32_t inventory_blank = inventory_heading_line + 1;
inline constexpr std::uint32_t inventory_wire_cutters = inventory_blank + 1;
inline constexpr std::uint32_t inventory_torn_photo = inventory_wire_cutters + 1;
inline constexpr std::uint32_t inventory_second_blank = inventory_torn_photo + 1;
inline constexpr std::uint32_t inventory_press = inventory_second_blank + 1;
inline constexpr std::uint32_t inventory_pause = inventory_press + 1;

// The four directions: the phrase test, then one statement per move (see world.cpp).
inline constexpr std::uint32_t first_move_step = inventory_pause + 1;
// Four phrase tests plus one statement per move. The sum 6 + 5 + 6 + 5 matches the array sizes in
// move_table.h but is written out by hand, so changing a direction's moves means changing this sum
// as well, giving 26 now.
inline constexpr std::uint32_t move_steps = 4 + 6 + 5 + 6 + 5;

inline constexpr std::uint32_t wire_cutters_test = first_move_step + move_steps;
inline constexpr std::uint32_t torn_photo_test = wire_cutters_test + 4;  // test, clear, line, pause

// Each conversation takes its lines plus 3 statements: the test, the clear and the pause. A
// five-line conversation therefore takes 8 numbers. Entry i is conversation i's first statement.
constexpr std::array<std::uint32_t, conversations.size() + 1> conversation_steps() {
    std::array<std::uint32_t, conversations.size() + 1> first{};
    first[0] = torn_photo_test + 4;
    for (std::size_t i = 0; i < conversations.size(); ++i) {
        first[i + 1] = first[i] + static_cast<std::uint32_t>(conversations[i].lines.size()) + 3;
    }
    return first;
}
inline constexpr auto conversation_first = conversation_steps();

// The number right after the last conversation's block. The assertion below keeps the whole
// command handler within 104 to 320.
inline constexpr std::uint32_t present_evidence = conversation_first.back();
static_assert(within(handle_command_range, prompt, present_evidence));
}  // namespace command_step

// The solved ending.
namespace solved_step {
inline constexpr std::uint32_t colours = 381;
inline constexpr std::uint32_t clear = 382;
// The two pages and their statements must fit within 419. end works out to 386 plus both pages'
// line counts, so the pages may hold at most 33 lines together.
inline constexpr std::uint32_t first_page_one_line = 383;
inline constexpr std::uint32_t page_one_pause = first_page_one_line + solved_page_one.size();
inline constexpr std::uint32_t second_clear = page_one_pause + 1;
inline constexpr std::uint32_t first_page_two_line = second_clear + 1;
inline constexpr std::uint32_t page_two_pause = first_page_two_line + solved_page_two.size();
// end_statement's number. It follows the second page's pause directly.
inline constexpr std::uint32_t end = page_two_pause + 1;
static_assert(within(solved_ending_range, colours, end));
}  // namespace solved_step

// timed_entry and the time-out ending.
namespace entry_step {
// From 421 to 444 the numbers are fixed, one per statement of timed_entry and of the start of the
// time-out ending.
inline constexpr std::uint32_t entry_column = 421;
inline constexpr std::uint32_t entry_row = 422;
inline constexpr std::uint32_t save_screen = 423;
inline constexpr std::uint32_t discard_key_hit = 424;
inline constexpr std::uint32_t discard_keystroke = 425;
inline constexpr std::uint32_t discard_until = 426;
inline constexpr std::uint32_t pace = 427;
inline constexpr std::uint32_t restore_screen = 428;
inline constexpr std::uint32_t echo_place = 429;
inline constexpr std::uint32_t echo = 430;
inline constexpr std::uint32_t take_key = 431;
inline constexpr std::uint32_t backspace = 432;
inline constexpr std::uint32_t append = 433;
inline constexpr std::uint32_t remaining = 434;
inline constexpr std::uint32_t minutes = 435;
inline constexpr std::uint32_t seconds = 436;
inline constexpr std::uint32_t clock_place = 437;
inline constexpr std::uint32_t clock = 438;
inline constexpr std::uint32_t time_up = 439;
inline constexpr std::uint32_t present = 440;
inline constexpr std::uint32_t until_enter = 441;
inline constexpr std::uint32_t result = 442;
inline constexpr std::uint32_t automatic_presentation = 443;
inline constexpr std::uint32_t time_out_clear = 444;
inline constexpr std::uint32_t first_time_out_line = 445;
// time_out_end is 446 plus the number of time-out lines. Because it must not pass 460,
// time_out_text can hold at most 14 lines.
inline constexpr std::uint32_t time_out_present = first_time_out_line + time_out_text.size();
inline constexpr std::uint32_t time_out_end = time_out_present + 1;
static_assert(within(timed_entry_range, entry_column, time_out_end));
}  // namespace entry_step
