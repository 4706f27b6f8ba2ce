// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/game/game_harness.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "game/game.h"
#include "game/timed_entry.h"
#include "runtime/common/alert.h"
#include "runtime/core/clock.h"
#include "runtime/core/process_end.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/startup.h"
#include "runtime/core/threads.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/lock_keys.h"
#include "runtime/screen/image.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/screen_text.h"

namespace {

constexpr std::int64_t first_reading_ms = 1000;
constexpr std::int64_t pass_ms = 34;
constexpr std::int32_t first_description_row = 17;
constexpr std::int32_t clock_row = 2;
constexpr std::int32_t clock_column = 32;
constexpr std::int32_t clock_width = 11;

// The test clock. Only the test moves it; the wall clock ticks on every reading so that
// start-up's wait for the next whole second ends at once.
std::atomic<std::int64_t> fake_now_ms{first_reading_ms};
std::atomic<std::int64_t> fake_wall_seconds{1700000000};
std::atomic<std::int32_t> fake_ms_of_day{ten_o_clock_ms};

std::int64_t read_fake_now() {
    return fake_now_ms.load();
}

// The program thread's sleeps, told apart by the name the runtime gives the thread (looked
// up once per thread). Every key read and every pacing wait of the game sleeps here.
std::atomic<std::int32_t> program_sleeps{0};
thread_local int on_program_thread = -1;

bool is_program_thread() {
    if (on_program_thread < 0) {
        char name[16] = {};
        on_program_thread = pthread_getname_np(pthread_self(), name, sizeof name) == 0 &&
                                    std::strcmp(name, "program") == 0
                                ? 1
                                : 0;
    }
    return on_program_thread == 1;
}

void fake_sleep(std::int64_t ms) {
    if (is_program_thread()) {
        program_sleeps.fetch_add(1);
    }
    if (ms <= 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::int64_t read_fake_wall() {
    return fake_wall_seconds.fetch_add(1);
}

std::int32_t read_fake_ms_of_day(std::int64_t) {
    return fake_ms_of_day.load();
}

const clock_source test_clock = {read_fake_now, fake_sleep, read_fake_wall, read_fake_ms_of_day};

// No lock key is on and no modifier is held, whatever the machine's keyboard says.
key_sample no_keys() {
    return key_sample{};
}

std::atomic<int> recorded_exit{-1};

void record_exit(int status) {
    recorded_exit.store(status);
}

image_record& page_zero() {
    return image_at(page_table[0]);
}

// The moves of the track, written out from the map rather than taken from the game.
struct track_move {
    std::int32_t from;
    char direction;
    std::int32_t to;
};
// clang-format off
const std::vector<track_move> track_moves = {
    {5, 'N', 4}, {6, 'N', 3}, {3, 'N', 2}, {8, 'N', 7}, {11, 'N', 9}, {9, 'N', 10},
    {1, 'E', 2}, {3, 'E', 4}, {9, 'E', 7}, {7, 'E', 6}, {6, 'E', 5},
    {4, 'S', 5}, {2, 'S', 3}, {3, 'S', 6}, {7, 'S', 8}, {10, 'S', 9}, {9, 'S', 11},
    {2, 'W', 1}, {4, 'W', 3}, {5, 'W', 6}, {6, 'W', 7}, {7, 'W', 9},
};
// clang-format on

std::int32_t tracked = 1;

}  // namespace

const std::vector<std::string> description_openings = {
    "",
    "You are standing at the entranceway",
    "The large empty stands",
    "A warm breeze passes by you.",
    "You see an older looking",
    "You are standing before a large chain link fence.",
    "You are walking down a paved path",
    "Faintly, you can hear someone talking",
    "Leaning against a old disgarded oil drum,",
    "A large cement barrier",
    "You walk onto the track",
    "You enter what you think is just a dead end,",
};

const std::vector<std::int32_t> description_lengths = {0, 2, 2, 3, 2, 2, 1, 2, 2, 2, 3, 4};

std::int32_t expected_move(std::int32_t from, char direction) {
    for (const track_move& m : track_moves) {
        if (m.from == from && m.direction == direction) {
            return m.to;
        }
    }
    return 0;
}

std::int32_t tracked_location() {
    return tracked;
}

void set_tracked_location(std::int32_t location) {
    tracked = location;
}

void walk_to(std::int32_t target) {
    // Breadth-first search over the track for the first step of a shortest way.
    while (tracked != target) {
        std::vector<char> first_step(12, 0);
        std::vector<std::int32_t> queue = {tracked};
        first_step[static_cast<std::size_t>(tracked)] = '*';
        for (std::size_t i = 0; i < queue.size(); ++i) {
            for (char d : {'N', 'E', 'S', 'W'}) {
                std::int32_t next = expected_move(queue[i], d);
                if (next != 0 && first_step[static_cast<std::size_t>(next)] == 0) {
                    first_step[static_cast<std::size_t>(next)] =
                        queue[i] == tracked ? d : first_step[static_cast<std::size_t>(queue[i])];
                    queue.push_back(next);
                }
            }
        }
        char d = first_step[static_cast<std::size_t>(target)];
        std::int32_t next = expected_move(tracked, d);
        command(std::string(1, d));
        ASSERT_EQ(description_line().rfind(description_openings[static_cast<std::size_t>(next)], 0),
                  0u)
            << "walking " << d << " from " << tracked << "\n"
            << screen_dump();
        tracked = next;
    }
}

void start_game(std::int32_t ms_of_day) {
    // A game before this one in the same process leaves its clock and exit behind.
    fake_now_ms.store(first_reading_ms);
    fake_wall_seconds.store(1700000000);
    recorded_exit.store(-1);
    tracked = 1;
    reset_game_for_tests();
    reset_timed_entry_for_tests();
    fake_ms_of_day.store(ms_of_day);
    set_clock_source(&test_clock);
    set_key_sample_source(no_keys);
    record_message_boxes(answer_yes);
    set_process_exit(record_exit);
    static char program_name[] = "game_test";
    static char* arguments[] = {program_name, nullptr};
    initialise_runtime(1, arguments);
    start_runtime_threads(run_game);
}

void advance_clock_ms(std::int64_t ms) {
    fake_now_ms.fetch_add(ms);
}

double clock_seconds_now() {
    return static_cast<double>(fake_now_ms.load() - clock_base_ms + midnight_ms_at_base) / 1000.0;
}

bool wait_until(const std::function<bool()>& predicate, std::int64_t timeout_ms) {
    return eventually(predicate, timeout_ms);
}

bool run_until(const std::function<bool()>& predicate, std::int64_t timeout_ms) {
    return wait_until(
        [&] {
            if (predicate()) {
                return true;
            }
            advance_clock_ms(pass_ms);
            return false;
        },
        timeout_ms);
}

void type_text(std::string_view text) {
    for (char c : text) {
        press_key(static_cast<unsigned char>(c));
    }
}

bool program_went_round(std::int32_t rounds) {
    const std::int32_t target = program_sleeps.load() + rounds;
    return wait_until([target] { return program_sleeps.load() >= target; });
}

bool keys_settled() {
    return wait_until([] { return buffered_keystrokes().empty(); }) && program_went_round();
}

void press_to_continue(const std::function<bool()>& changed) {
    // A screen polls for its key only after it has thrown away the keys typed before it;
    // the program's own reads tell when it has got there.
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_TRUE(keys_settled());
        press_key(' ');
        if (wait_until(changed, 2000)) {
            return;
        }
    }
    ADD_FAILURE() << "the screen did not move on after a key:\n" << screen_dump();
}

std::string row(std::int32_t number) {
    return page_row(0, number);
}

std::vector<std::string> rows() {
    std::vector<std::string> all;
    for (std::int32_t r = 1; r <= 25; ++r) {
        all.push_back(row(r));
    }
    return all;
}

std::string screen_dump() {
    std::string text;
    for (std::int32_t r = 1; r <= 25; ++r) {
        if (r < 10) {
            text += ' ';
        }
        text += std::to_string(r);
        text += '|';
        text += row(r);
        text += '\n';
    }
    return text;
}

std::uint8_t attribute(std::int32_t row_number, std::int32_t column) {
    return static_cast<std::uint8_t>(image_cell(page_zero(), row_number, column) >> 8);
}

std::int32_t prompt_row() {
    for (std::int32_t r = first_description_row + 1; r <= 24; ++r) {
        std::string text = row(r);
        if (text == ">" || text.rfind("> ", 0) == 0) {
            return r;
        }
    }
    return 0;
}

bool entry_ready() {
    if (auto_display_state.load() != 0) {
        return false;
    }
    if (key_hit_queue.read_position.load() != key_hit_queue.write_position.load()) {
        return false;
    }
    std::int32_t r = prompt_row();
    return r != 0 && row(r) == ">";
}

std::string clock_text() {
    return image_row(page_zero(), clock_row).substr(clock_column - 1, clock_width);
}

void pass_opening() {
    ASSERT_TRUE(wait_until([] { return row(21) == "Press any key to Continue..."; }))
        << screen_dump();
    press_to_continue([] { return row(21).empty() && row(3).empty(); });
    // The second wait takes a key without first throwing the typed ones away.
    press_key(' ');
    // The first pass of the entry paces nothing, so the clock need not move to reach it.
    ASSERT_TRUE(wait_until(entry_ready)) << screen_dump();
    tracked = 1;
}

void type_command(std::string_view text) {
    ASSERT_TRUE(run_until(entry_ready)) << screen_dump();
    type_text(text);
    press_key('\r');
}

void command(std::string_view text) {
    type_command(text);
    ASSERT_TRUE(run_until(entry_ready)) << "after " << text << "\n" << screen_dump();
}

std::string description_line() {
    return row(first_description_row);
}

int exit_status() {
    return recorded_exit.load();
}

std::vector<std::string> message_boxes() {
    std::vector<std::string> boxes;
    for (const box_call& box : recorded_boxes()) {
        boxes.push_back(box.caption + ": " + box.text);
    }
    return boxes;
}

void close_game() {
    if (exit_status() != -1) {
        return;
    }
    exit_request_bits.fetch_or(1);
    // The clock is moved on meanwhile, as the real one would be: limit_rate sleeps out the
    // last few milliseconds of a pass without an event check, and on a standing clock it
    // would never reach the check where the program thread is parked.
    EXPECT_TRUE(run_until([] { return exit_status() != -1; })) << screen_dump();
    EXPECT_EQ(exit_status(), 0);
}

void game_session::TearDown() {
    close_game();
}

void game_at_time::TearDown() {
    close_game();
}
