// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/threads.h"
#include "runtime/core/process_end.h"
#include "runtime/core/run_flags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "runtime/common/low_memory.h"
#include "runtime/core/clock.h"
#include "runtime/core/errors.h"
#include "runtime/core/startup.h"
#include "runtime/core/wakeups.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/keyboard/lock_keys.h"
#include "runtime/platform/sleep.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/string_value.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/screen_text.h"

namespace {

std::atomic<int> exit_status{-1};
void record_exit(int status) {
    exit_status.store(status);
}

// A wall clock whose second changes on every reading, so start-up does not wait for the
// next real second; the millisecond clock can be held at a chosen value.
std::atomic<std::int64_t> wall{1000};
std::int64_t next_wall_second() {
    return wall.fetch_add(1);
}
std::int32_t noon(std::int64_t) {
    return 12 * 3600 * 1000;
}
std::atomic<std::int64_t> held_now{0};
std::int64_t held_clock() {
    return held_now.load();
}
void real_sleep(std::int64_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const clock_source quick_start{nullptr, nullptr, next_wall_second, noon};
const clock_source held_clock_source{held_clock, real_sleep, next_wall_second, noon};

// The keyboard's lock and modifier state as the test sets it.
std::atomic<bool> caps_on{false};
std::atomic<bool> scroll_on{false};
std::atomic<bool> left_shift_down{false};
key_sample test_keys() {
    key_sample sample{};
    sample.caps_lock_on = caps_on.load();
    sample.scroll_lock_on = scroll_on.load();
    sample.left_shift_down = left_shift_down.load();
    return sample;
}

// The sleeps of the runtime's threads after a point of the test: each proves that a thread
// has gone once more round the loop it sleeps in, so a check made after them sees what
// that loop did, with no pause to guess at. The program thread is told apart by the id its
// routine records (the browser's workers carry no names).
std::atomic<std::thread::id> program_thread_id{};
std::atomic<bool> only_the_program{false};
std::atomic<std::int32_t> watched_sleeps{0};

void count_watched_sleep(std::int64_t /*ms*/) {
    if (!only_the_program.load() || std::this_thread::get_id() == program_thread_id.load()) {
        watched_sleeps.fetch_add(1);
    }
}

// A program made of statements that do nothing but the event check after each.
std::atomic<std::int32_t> statements_run{0};
void statement_loop() {
    program_thread_id.store(std::this_thread::get_id());
    for (;;) {
        sleep_ms(1);
        statements_run.fetch_add(1);
        if (events_pending.load() != 0) {
            event_check(1, 0, nullptr);
        }
    }
}

// Keeps writing the shown page, as a game does while the frame thread draws it.
void prints_for_ever() {
    for (std::int32_t n = 0;; ++n) {
        print_text(n % 7 == 0 ? "line" : "word ", n % 7 == 0);
        statements_run.fetch_add(1);
        if (events_pending.load() != 0) {
            event_check(1, 0, nullptr);
        }
        sleep_ms(0);
    }
}

// A "press any key" screen: the program does nothing but read the keyboard, and prints a
// line for each key. With the cursor hidden nothing on screen changes by itself meanwhile.
// A request from the test, which the program sees only when its key wait ends by itself,
// makes it print without a key.
std::atomic<bool> cursor_shown{false};
std::atomic<std::int32_t> keys_answered{0};
std::atomic<bool> print_unasked{false};
std::atomic<bool> printed_unasked{false};
void answers_keys() {
    program_thread_id.store(std::this_thread::get_id());
    locate_cursor(0, 0, cursor_shown.load() ? 1 : 0, 0, 0, 4);
    const std::uint32_t base = temp_next;
    for (;;) {
        const bool key = read_key()->length != 0;
        string_cleanup(base, 0);
        if (key) {
            print_text("key", true);
            keys_answered.fetch_add(1);
        }
        if (print_unasked.exchange(false)) {
            print_text("unasked", true);
            printed_unasked.store(true);
        }
        if (events_pending.load() != 0) {
            event_check(1, 0, nullptr);
        }
    }
}

void finishes_at_once() {
    program_done.store(1);
    park_program_thread();
}

void returns_at_once() {}

// Busy until released, without reaching an event check.
std::atomic<bool> release_busy{false};
void busy_then_statements() {
    while (!release_busy.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    statement_loop();
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Returns once the watched threads have slept rounds times from now (false when they have
// not within the time).
bool went_round(bool program_only, std::int32_t rounds) {
    watched_sleeps.store(0);
    only_the_program.store(program_only);
    set_sleep_observer(count_watched_sleep);
    const bool went = wait_until([rounds] { return watched_sleeps.load() >= rounds; });
    set_sleep_observer(nullptr);
    return went;
}

void start_runtime(const clock_source& clock, void (*program)()) {
    set_clock_source(&clock);
    set_key_sample_source(test_keys);
    set_process_exit(record_exit);
    static char name[] = "threads_test";
    static char* arguments[] = {name, nullptr};
    initialise_runtime(1, arguments);
    start_runtime_threads(program);
}

// Ends a test whose program would otherwise run on: the close button, then the exit.
void close_and_wait_for_exit() {
    exit_request_bits.fetch_or(1);
    ASSERT_TRUE(wait_until([] { return exit_status.load() != -1; }));
}

// Every test starts with no exit recorded, the clock at 0, no key held and no statement run.
class threads : public ::testing::Test {
protected:
    void SetUp() override {
        exit_status.store(-1);
        held_now.store(0);
        caps_on.store(false);
        scroll_on.store(false);
        left_shift_down.store(false);
        statements_run.store(0);
        release_busy.store(false);
        cursor_shown.store(false);
        keys_answered.store(0);
        print_unasked.store(false);
        printed_unasked.store(false);
    }
};

TEST_F(threads, close_request_parks_the_program_and_exits_with_status_0) {
    start_runtime(quick_start, statement_loop);
    ASSERT_TRUE(wait_until([] { return statements_run.load() > 5; }));
    EXPECT_EQ(threads_running.load(), 1);
    exit_request_bits.fetch_or(1);
    ASSERT_TRUE(wait_until([] { return exit_status.load() != -1; }));
    EXPECT_EQ(exit_status.load(), 0);
    EXPECT_EQ(stop_requested.load(), 1);
    EXPECT_EQ(threads_parked.load(), 3);
    // The program thread stays parked inside its event check: it goes round the park's
    // loop, and runs no statement.
    std::int32_t parked_at = statements_run.load();
    ASSERT_TRUE(went_round(true, 2));
    EXPECT_EQ(statements_run.load(), parked_at);
}

TEST_F(threads, program_done_ends_the_process_with_status_0) {
    start_runtime(quick_start, finishes_at_once);
    ASSERT_TRUE(wait_until([] { return exit_status.load() != -1; }));
    EXPECT_EQ(exit_status.load(), 0);
    EXPECT_EQ(threads_parked.load(), 3);
}

TEST_F(threads, a_program_that_returns_is_parked_for_the_shutdown) {
    start_runtime(quick_start, returns_at_once);
    ASSERT_TRUE(wait_until([] { return (threads_parked.load() & 1) != 0; }));
    EXPECT_EQ(stop_requested.load(), 0);
    close_and_wait_for_exit();
    EXPECT_EQ(exit_status.load(), 0);
}

TEST_F(threads, shutdown_waits_until_the_program_thread_parks) {
    start_runtime(quick_start, busy_then_statements);
    exit_request_bits.fetch_or(1);
    ASSERT_TRUE(wait_until([] { return threads_parked.load() == 2; }));
    // Only the event-timer thread has ended; the busy program holds the exit back. Once the
    // stop is requested, the only runtime sleeps left are the frame thread's rounds of the
    // shutdown's wait for the parking (the busy program sleeps outside the runtime).
    ASSERT_TRUE(wait_until([] { return stop_requested.load() == 1; }));
    ASSERT_TRUE(went_round(false, 2));
    EXPECT_EQ(threads_parked.load(), 2);
    EXPECT_EQ(events_pending.load(), 1);
    EXPECT_EQ(exit_status.load(), -1);
    release_busy.store(true);
    ASSERT_TRUE(wait_until([] { return exit_status.load() != -1; }));
    EXPECT_EQ(exit_status.load(), 0);
    EXPECT_EQ(threads_parked.load(), 3);
}

TEST_F(threads, exit_requests_are_only_recorded_while_the_program_polls_them) {
    exit_polling.store(1);
    start_runtime(quick_start, statement_loop);
    exit_request_bits.fetch_or(1);
    // Each frame is counted after a look at the exit requests; the second frame from now
    // follows a look made after the request.
    const std::int32_t frames = frame_counter.load();
    ASSERT_TRUE(wait_until([frames] { return frame_counter.load() >= frames + 2; }));
    EXPECT_EQ(stop_requested.load(), 0);
    EXPECT_EQ(exit_status.load(), -1);
    exit_polling.store(0);
    ASSERT_TRUE(wait_until([] { return exit_status.load() != -1; }));
    EXPECT_EQ(exit_status.load(), 0);
}

TEST_F(threads, frame_thread_produces_the_start_up_screen) {
    start_runtime(quick_start, statement_loop);
    ASSERT_TRUE(wait_until([] { return last_produced.load() > 0 && frame_counter.load() >= 2; }));
    close_and_wait_for_exit();
    bool found = false;
    for (const frame_slot& slot : frame_slots) {
        if (slot.state.load() == slot_ready) {
            found = true;
            EXPECT_EQ(slot.width, 640);
            EXPECT_EQ(slot.height, 400);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(threads, frames_keep_coming_while_the_program_writes_the_page) {
    start_runtime(quick_start, prints_for_ever);
    ASSERT_TRUE(wait_until([] { return last_produced.load() > 0; }));
    std::int64_t first = last_produced.load();
    ASSERT_TRUE(wait_until([first] { return last_produced.load() >= first + 5; }));
    EXPECT_GT(statements_run.load(), 0);
    close_and_wait_for_exit();
    EXPECT_EQ(exit_status.load(), 0);
}

namespace {

// The BIOS tick count is three bytes, low byte first.
void expect_tick_count(std::uint32_t ticks) {
    EXPECT_EQ(low_memory[0x46C], ticks & 0xFF);
    EXPECT_EQ(low_memory[0x46D], (ticks >> 8) & 0xFF);
    EXPECT_EQ(low_memory[0x46E], (ticks >> 16) & 0xFF);
}

}  // namespace

TEST_F(threads, frame_thread_keeps_the_bios_tick_count) {
    held_now.store(5000);
    start_runtime(held_clock_source, statement_loop);
    EXPECT_EQ(clock_base_ms, 5000);
    EXPECT_EQ(midnight_ms_at_base, 43200000);
    // One second after the base at noon: 43201000 ms * 0.0182 = 786258.2 ticks.
    held_now.store(6000);
    std::int32_t counted = frame_counter.load();
    ASSERT_TRUE(wait_until([counted] { return frame_counter.load() >= counted + 2; }));
    close_and_wait_for_exit();
    expect_tick_count(786258);
}

TEST_F(threads, tick_count_wraps_at_midnight) {
    held_now.store(1000);
    start_runtime(held_clock_source, statement_loop);
    // A whole day and 1000 ms after noon is noon again plus 1000 ms.
    held_now.store(1000 + 86400000 + 1000);
    std::int32_t counted = frame_counter.load();
    ASSERT_TRUE(wait_until([counted] { return frame_counter.load() >= counted + 2; }));
    close_and_wait_for_exit();
    expect_tick_count(786258);
}

TEST_F(threads, lock_keys_switched_elsewhere_are_caught_by_polling) {
    caps_on.store(true);
    scroll_on.store(true);
    start_runtime(quick_start, statement_loop);
    EXPECT_EQ(key_is_down(100301), 1);
    EXPECT_EQ(key_is_down(200011), 1);
    caps_on.store(false);
    scroll_on.store(false);
    ASSERT_TRUE(wait_until([] { return key_is_down(100301) == 0 && key_is_down(200011) == 0; }));
    close_and_wait_for_exit();
    // Caps Lock leaves a release in the key-hit queue; Scroll Lock's state is silent.
    EXPECT_EQ(next_key_hit(), -100301);
    EXPECT_EQ(next_key_hit(), 0);
    EXPECT_EQ(low_memory[0x417] & 0x50, 0);
}

TEST_F(threads, lock_keys_switched_on_later_are_pressed) {
    start_runtime(quick_start, statement_loop);
    EXPECT_EQ(key_is_down(100301), 0);
    caps_on.store(true);
    ASSERT_TRUE(wait_until([] { return key_is_down(100301) == 1; }));
    close_and_wait_for_exit();
    EXPECT_EQ(next_key_hit(), 100301);
    EXPECT_EQ(low_memory[0x417] & 0x40, 0x40);
}

// The frame passes made in 600 ms while the program waits for a key; then a key, whose
// answer must be presented.
std::int32_t frame_passes_while_waiting_for_a_key(bool cursor) {
    cursor_shown.store(cursor);
    start_runtime(quick_start, answers_keys);
    EXPECT_TRUE(wait_until([] { return (key_wait_mark() & 1) != 0; }));
    // The pass that finds the cursor as the program left it, then the rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::int32_t counted = frame_counter.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::int32_t passes = frame_counter.load() - counted;
    const std::int64_t shown = last_produced.load();
    press_key('x');
    EXPECT_TRUE(wait_until([] { return keys_answered.load() == 1; }));
    EXPECT_TRUE(wait_until([shown] { return last_produced.load() > shown; }, 500));
    close_and_wait_for_exit();
    return passes;
}

// A program waiting for a key costs no frame passes while nothing on screen can change (the
// key wait's own timeout may wake the frame thread once), and a key wakes it.
TEST_F(threads, a_program_waiting_for_a_key_costs_no_frame_passes) {
    EXPECT_LE(frame_passes_while_waiting_for_a_key(false), 1);
}

// A blinking cursor goes on blinking: a pass every 32 ms.
TEST_F(threads, a_blinking_cursor_keeps_the_frame_passes_while_the_program_waits) {
    EXPECT_GE(frame_passes_while_waiting_for_a_key(true), 8);
}

// A key wait that ends by its own timeout wakes the resting frame thread: what the program
// draws next is presented within a pass or two, not at the end of the frame thread's rest.
TEST_F(threads, what_a_program_draws_after_a_key_wait_times_out_is_presented_at_once) {
    start_runtime(quick_start, answers_keys);
    ASSERT_TRUE(wait_until([] { return (key_wait_mark() & 1) != 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::int64_t shown = last_produced.load();
    print_unasked.store(true);
    ASSERT_TRUE(wait_until([] { return printed_unasked.load(); }));
    EXPECT_TRUE(wait_until([shown] { return last_produced.load() > shown; }, 500));
    close_and_wait_for_exit();
}

}  // namespace
