// SPDX-License-Identifier: GPL-2.0-or-later
// The timed command entry: what reaches the typed text, the countdown clock as drawn, the
// end of the time, keys typed ahead, and a game played across midnight.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game/ending_texts.h"
#include "game/game.h"
#include "game/timed_entry.h"
#include "runtime/core/wakeups.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/platform/sleep.h"
#include "runtime/values/string_value.h"
#include "tests/game/game_harness.h"
#include "tests/support/runtime_fixture.h"

namespace {

constexpr std::int32_t backspace = 8;
constexpr std::int32_t tab = 9;
constexpr std::int32_t escape = 27;
constexpr std::int32_t up_arrow = 0x4800;
constexpr std::int32_t f1 = 0x3B00;

std::string echo() {
    std::int32_t r = prompt_row();
    return r == 0 ? std::string("(no prompt)") : row(r);
}

bool echo_is(const std::string& text) {
    return echo() == text;
}

// Moves the test clock to where the countdown has seconds_left to go. The clock only moves
// forward; seconds_left is given in milliseconds so that the target is exact.
void set_time_left_ms(std::int64_t ms_left) {
    double now_ms = clock_seconds_now() * 1000.0;
    std::int64_t target_ms = std::llround(game.deadline * 1000.0) - ms_left;
    std::int64_t step = target_ms - std::llround(now_ms);
    ASSERT_GT(step, 66) << "the clock would not move on far enough for a new pass";
    advance_clock_ms(step);
}

bool time_out_shown() {
    return row(1) == std::string(time_out_text[0]) && row(2) == std::string(time_out_text[1]) &&
           row(3) == std::string(time_out_text[2]);
}

std::vector<std::int64_t> every_sleep;

void record_every_sleep(std::int64_t ms) {
    every_sleep.push_back(ms);
}

}  // namespace

using typed_ahead = headless_keyboard;

// A player types on at once when the turn screen appears: a discard that slept on its way
// through the queued presses and releases would throw away the keys that arrive meanwhile.
// The entry's own discard runs here, on the keyboard alone.
TEST_F(typed_ahead, the_entry_discards_typed_ahead_keys_and_only_yields) {
    set_sleep_observer(record_every_sleep);
    struct typed_case {
        const char* name;
        std::function<void()> typing;
    };
    const std::vector<typed_case> cases{
        {"nothing", [] {}},
        {"one letter", [] { press_key('a'); }},
        {"a release alone", [] { key_up('a'); }},
        {"a touched Shift", [] { holding(glut_left_shift, [] {}); }},
        {"a handful of letters",
         [] {
             for (char c : std::string("help go")) {
                 press_key(c);
             }
         }},
        {"letters, Shift and Ctrl",
         [] {
             holding(glut_left_shift, [] { press_key('G'); });
             press_key('o');
             holding(glut_left_ctrl, [] { press_key('1'); });
             press_key(13);
             key_up(13);
         }},
    };
    for (const typed_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.typing();
        note_program_activity();  // the turn screen has just been printed
        every_sleep.clear();
        float key = -1;
        discard_typed_ahead(temp_next, &key);
        EXPECT_EQ(every_sleep, std::vector<std::int64_t>(every_sleep.size(), 0));
        EXPECT_EQ(key, 0);
        EXPECT_EQ(next_key_hit(), 0);
        EXPECT_EQ(text_of(read_key()), "");
    }
    set_sleep_observer(nullptr);
}

TEST_F(game_session, letters_echo_in_capitals_after_the_prompt) {
    pass_opening();
    type_text("look");
    EXPECT_TRUE(run_until([] { return echo_is("> LOOK"); })) << screen_dump();
    press_key(backspace);
    EXPECT_TRUE(run_until([] { return echo_is("> LOO"); })) << screen_dump();
    type_text(" x Y");
    EXPECT_TRUE(run_until([] { return echo_is("> LOO X Y"); })) << screen_dump();
}

TEST_F(game_session, backspace_on_an_empty_line_does_nothing) {
    pass_opening();
    type_text("AB");
    press_key(backspace);
    type_text("C");
    EXPECT_TRUE(run_until([] { return echo_is("> AC"); })) << screen_dump();
    for (int i = 0; i < 4; ++i) {
        press_key(backspace);
    }
    type_text("E");
    EXPECT_TRUE(run_until([] { return echo_is("> E"); })) << screen_dump();
    press_key('\r');
    // "E" alone, nothing left over from before: the player moves east.
    ASSERT_TRUE(run_until(entry_ready)) << screen_dump();
    EXPECT_EQ(description_line().rfind(description_openings[2], 0), 0u);
}

// Only letters and the space reach the text: the help synonym "?" cannot be typed.
TEST_F(game_session, other_keys_never_reach_the_typed_text) {
    pass_opening();
    type_text("?-7.,!\"/");
    for (std::int32_t code : {tab, escape, up_arrow, f1, left_shift_key, 0x5300}) {
        press_key(code);
    }
    type_text("I");
    EXPECT_TRUE(run_until([] { return echo_is("> I"); })) << screen_dump();
    press_key(backspace);
    press_key('?');
    press_key('\r');
    // The line is empty, so nothing happens: no help screen, the same turn screen.
    ASSERT_TRUE(run_until(entry_ready)) << screen_dump();
    EXPECT_EQ(description_line().rfind(description_openings[1], 0), 0u);
}

TEST_F(game_session, enter_on_an_empty_line_redraws_the_turn_screen) {
    pass_opening();
    command("");
    EXPECT_EQ(echo(), ">");
    EXPECT_EQ(description_line().rfind(description_openings[1], 0), 0u);
}

TEST_F(game_session, a_long_line_moves_its_echo_to_the_next_row) {
    pass_opening();
    std::string text(100, 'A');
    type_text(text);
    std::int32_t prompt = prompt_row();
    // From column 3 the 100 letters do not fit: the fit check starts them on the next row,
    // where they wrap after column 80.
    EXPECT_TRUE(run_until([&] {
        return row(prompt + 1) == std::string(80, 'A') && row(prompt + 2) == std::string(20, 'A');
    })) << screen_dump();
    EXPECT_EQ(row(prompt), ">");
    press_key('\r');
    ASSERT_TRUE(run_until(entry_ready)) << screen_dump();
}

// The countdown as drawn with " ###:##.###" at row 2, column 32: minutes from the rounded
// time left, seconds as what is left of it (negative when the rounding went up).
TEST_F(game_session, the_clock_shows_minutes_and_seconds_left) {
    pass_opening();
    EXPECT_EQ(clock_text(), "  30: 0.000");
    struct reading {
        std::int64_t ms_left;
        const char* shown;
    };
    const reading readings[] = {
        {754250, "  12:34.250"}, {245250, "   4: 5.250"}, {119700, "   2:-0.300"},
        {119400, "   1:59.400"}, {60000, "   1: 0.000"},  {500, "   0: 0.500"},
    };
    for (const reading& r : readings) {
        ASSERT_NO_FATAL_FAILURE(set_time_left_ms(r.ms_left));
        EXPECT_TRUE(wait_until([&] { return clock_text() == r.shown; }))
            << r.ms_left << " ms left\n"
            << screen_dump();
    }
    EXPECT_EQ(row(2).size(), 42u);
}

TEST_F(game_session, the_clock_keeps_running_while_the_player_types) {
    pass_opening();
    type_text("GO");
    ASSERT_NO_FATAL_FAILURE(set_time_left_ms(1799000));
    EXPECT_TRUE(wait_until([] { return clock_text() == "  29:59.000"; })) << screen_dump();
    ASSERT_NO_FATAL_FAILURE(set_time_left_ms(1798500));
    EXPECT_TRUE(wait_until([] { return clock_text() == "  29:58.500"; })) << screen_dump();
    EXPECT_TRUE(run_until([] { return echo_is("> GO"); })) << screen_dump();
}

TEST_F(game_session, no_time_left_ends_the_game) {
    pass_opening();
    ASSERT_NO_FATAL_FAILURE(set_time_left_ms(0));
    ASSERT_TRUE(wait_until(time_out_shown)) << screen_dump();
    for (std::int32_t r = 4; r <= 24; ++r) {
        EXPECT_EQ(row(r), "") << "row " << r;
    }
    EXPECT_EQ(attribute(1, 1), 0x08);
    ASSERT_TRUE(wait_until([] { return row(25) == "Press any key to continue"; })) << screen_dump();
    EXPECT_EQ(attribute(25, 1), 0x08);
    EXPECT_EQ(exit_status(), -1);
    press_to_continue([] { return exit_status() != -1; });
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(game_session, one_millisecond_left_is_not_yet_the_end) {
    pass_opening();
    ASSERT_NO_FATAL_FAILURE(set_time_left_ms(1));
    EXPECT_TRUE(wait_until([] { return clock_text() == "   0: 0.001"; })) << screen_dump();
    // The pass that drew the clock has checked the time left before the program sleeps.
    ASSERT_TRUE(program_went_round());
    EXPECT_FALSE(time_out_shown());
    advance_clock_ms(100);
    EXPECT_TRUE(wait_until(time_out_shown)) << screen_dump();
}

// The limit is checked only while a command is typed: running out on a help screen shows
// the loss at the next prompt.
TEST_F(game_session, time_running_out_on_a_screen_ends_the_game_at_the_next_prompt) {
    pass_opening();
    type_command("HELP");
    ASSERT_TRUE(run_until([] { return row(15) == "PRESS ANY KEY..."; })) << screen_dump();
    advance_clock_ms(31 * 60 * 1000);
    ASSERT_TRUE(program_went_round());
    EXPECT_EQ(row(15), "PRESS ANY KEY...");
    press_to_continue(time_out_shown);
    press_to_continue([] { return exit_status() != -1; });
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(game_session, keys_pressed_on_a_screen_are_discarded_before_the_next_command) {
    pass_opening();
    type_command("LOOK");
    ASSERT_TRUE(run_until([] { return row(3) == "PRESS ANY KEY..."; })) << screen_dump();
    ASSERT_TRUE(keys_settled());
    // The first key closes the screen; the others were typed ahead of the next command.
    type_text("WWW");
    ASSERT_TRUE(wait_until([] { return row(15) == "If you are stuck just type HELP."; }))
        << screen_dump();
    ASSERT_TRUE(run_until(entry_ready)) << screen_dump();
    EXPECT_EQ(echo(), ">");
    command("E");
    EXPECT_EQ(description_line().rfind(description_openings[2], 0), 0u);
}

// Keys reach the entry faster than it takes them (one key value per pass): none is lost.
TEST_F(game_session, keys_typed_faster_than_the_passes_wait_their_turn) {
    pass_opening();
    type_text("EXAMINE TORN PHOTO");
    press_key('\r');
    EXPECT_TRUE(run_until([] {
        return row(1) == "A torn photo of a group of friend. Friends no longer, it seems.";
    })) << screen_dump();
}

// A game begun ten minutes before midnight ends thirty minutes after it began.
TEST_F(game_at_time, a_game_across_midnight_ends_thirty_minutes_after_its_start) {
    start_game(23 * 3600000 + 50 * 60000);
    pass_opening();
    EXPECT_EQ(clock_text(), "  30: 0.000");
    EXPECT_DOUBLE_EQ(game.deadline, 85800 + 1800);
    // 00:05: the time of day fell back to 300 seconds, yet 15 minutes are left.
    ASSERT_NO_FATAL_FAILURE(set_time_left_ms(900000));
    EXPECT_TRUE(wait_until([] { return clock_text() == "  15: 0.000"; })) << screen_dump();
    ASSERT_NO_FATAL_FAILURE(set_time_left_ms(60000));
    EXPECT_TRUE(wait_until([] { return clock_text() == "   1: 0.000"; })) << screen_dump();
    ASSERT_NO_FATAL_FAILURE(set_time_left_ms(0));
    EXPECT_TRUE(wait_until(time_out_shown)) << screen_dump();
}

// Midnight passes while a screen is shown and no reading is taken: still no day is gained.
TEST_F(game_at_time, midnight_passed_on_a_screen_is_still_counted) {
    start_game(23 * 3600000 + 45 * 60000);
    pass_opening();
    type_command("INVENTORY");
    ASSERT_TRUE(run_until([] { return row(1) == "INVENTORY..."; })) << screen_dump();
    ASSERT_NO_FATAL_FAILURE(set_time_left_ms(10 * 60000));  // 00:05
    press_to_continue([] { return row(15) == "If you are stuck just type HELP."; });
    EXPECT_TRUE(wait_until([] { return clock_text() == "  10: 0.000"; })) << screen_dump();
    ASSERT_NO_FATAL_FAILURE(set_time_left_ms(0));
    EXPECT_TRUE(wait_until(time_out_shown)) << screen_dump();
}

// A game that ends before midnight is not disturbed by the day's end after it.
TEST_F(game_at_time, a_game_ending_just_before_midnight_times_out_there) {
    start_game(23 * 3600000 + 29 * 60000);
    pass_opening();
    EXPECT_DOUBLE_EQ(game.deadline, 84540 + 1800);
    ASSERT_NO_FATAL_FAILURE(set_time_left_ms(1000));
    EXPECT_TRUE(wait_until([] { return clock_text() == "   0: 1.000"; })) << screen_dump();
    ASSERT_NO_FATAL_FAILURE(set_time_left_ms(-120000));  // 00:01, two minutes late
    EXPECT_TRUE(wait_until(time_out_shown)) << screen_dump();
}
