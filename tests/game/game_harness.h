// SPDX-License-Identifier: GPL-2.0-or-later
// Playing the episode in-process: the runtime started headless with a test clock, the game
// on the runtime's own program, frame and event-timer threads, keys fed through key intake
// as the window would, and page 0 read back as text.
//
// The test clock stands still unless a test moves it. The timed entry paces itself with
// limit_rate, so it runs one pass each time the clock is moved past its period and then
// waits; the countdown therefore shows exactly the time a test has set. Sleeps of the
// runtime go to real sleeps of at most a millisecond, so waiting threads stay cheap.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// 10:00:00 in milliseconds since midnight.
inline constexpr std::int32_t ten_o_clock_ms = 36000000;

// Starts the runtime and the game with the clock at ms_of_day (local time of day, ms).
void start_game(std::int32_t ms_of_day = ten_o_clock_ms);

// Moves the test clock on by ms.
void advance_clock_ms(std::int64_t ms);
// The countdown reading the test clock gives now (seconds since the start day's midnight).
double clock_seconds_now();

// Polls predicate until it holds or timeout_ms of real time have passed. wait_until leaves
// the clock alone; run_until moves it by one entry pass (34 ms) per poll.
bool wait_until(const std::function<bool()>& predicate, std::int64_t timeout_ms = 10000);
bool run_until(const std::function<bool()>& predicate, std::int64_t timeout_ms = 10000);

// Returns once the program thread has slept rounds more times (false when it has not
// within the time). The game sleeps in every key read and pacing wait, and between two
// sleeps it runs on: after three, whatever it was about to do with the screen and the keys
// as they stood at the call is done, and a wait that is still on is one that holds.
bool program_went_round(std::int32_t rounds = 3);
// Returns once the keystroke buffer is empty and the program has then gone round: a screen
// has thrown away the keys typed before it and waits for a new one.
bool keys_settled();

// Each character of text pressed and released in turn.
void type_text(std::string_view text);
// A key that closes a screen waiting in pause_for_key: pressed once the screen has settled,
// and again should the screen not change (the first press may have been taken for a key
// typed ahead). changed tells when the screen has moved on.
void press_to_continue(const std::function<bool()>& changed);

// Row (1-based) of page 0, trailing blanks trimmed; all 25 rows.
std::string row(std::int32_t number);
std::vector<std::string> rows();
// Rows 1 to 25 as one text, for failure messages.
std::string screen_dump();
// Attribute byte at a row and column of page 0.
std::uint8_t attribute(std::int32_t row_number, std::int32_t column);

// The turn screen is drawn and the timed entry waits for keys, its typed-ahead input
// discarded and its echo empty.
bool entry_ready();
// Row of the prompt on the turn screen (0 when none is shown).
std::int32_t prompt_row();
// The clock as drawn on row 2, columns 32 to 42.
std::string clock_text();

// Through the introduction and the second key: ends with the turn screen of location 1
// ready for a command and the clock started.
void pass_opening();
// Types text and Enter once the entry is ready; returns at once after the keys.
void type_command(std::string_view text);
// type_command, then runs the clock until the turn screen is ready again.
void command(std::string_view text);
// The first description line of the turn screen (row 17).
std::string description_line();

// The track as the player knows it: where a single-letter move ("N", "E", "S", "W") leads
// from a location, 0 where it is blocked.
std::int32_t expected_move(std::int32_t from, char direction);
// Walks from the location the harness last saw the player at to target by the shortest way,
// one single-letter move per command (pass_opening starts the player at 1).
void walk_to(std::int32_t target);
// The location the harness believes the player is at.
std::int32_t tracked_location();
void set_tracked_location(std::int32_t location);

// The opening words of each location's description (index 0 unused).
extern const std::vector<std::string> description_openings;
// Number of description lines of each location (index 0 unused).
extern const std::vector<std::int32_t> description_lengths;

// Exit status recorded by the runtime's process exit (-1 while the process lives on).
int exit_status();
// Message boxes shown so far (caption, then text).
std::vector<std::string> message_boxes();

// Every test starts the game with the clock at 10:00; TearDown closes the window (the
// runtime's own shutdown) unless the program has already ended.
class game_session : public ::testing::Test {
protected:
    void SetUp() override { start_game(); }
    void TearDown() override;
};

// As game_session for tests that choose the time of day themselves.
class game_at_time : public ::testing::Test {
protected:
    void TearDown() override;
};

// Ends a running game through the close button and waits for the process exit.
void close_game();
