// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/program_end.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "runtime/core/clock.h"
#include "runtime/core/process_end.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/startup.h"
#include "runtime/core/threads.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/lock_keys.h"
#include "runtime/platform/sleep.h"
#include "runtime/screen/image.h"
#include "tests/support/screen_text.h"

namespace {

std::atomic<int> exit_status{-1};
void record_exit(int status) {
    exit_status.store(status);
}

std::int64_t wall = 1000;
std::int64_t next_wall_second() {
    return wall++;
}
const clock_source quick_start{nullptr, nullptr, next_wall_second, nullptr};
key_sample no_keys() {
    return {};
}

std::atomic<bool> reached_end{false};
std::atomic<std::thread::id> program_thread{};
std::atomic<std::int32_t> program_sleeps{0};

// A parked program thread sleeps too; the bit is set before its first such sleep, so these
// are the sleeps of the program's own waits alone.
void count_program_sleep(std::int64_t /*ms*/) {
    if (std::this_thread::get_id() == program_thread.load() &&
        (threads_parked.load() & program_parked_bit) == 0) {
        program_sleeps.fetch_add(1);
    }
}

void prints_then_ends() {
    program_thread.store(std::this_thread::get_id());
    for (int row = 1; row <= 30; ++row) {
        print_text("line " + std::to_string(row), true);
    }
    auto_display_state.store(0);
    reached_end.store(true);
    end_program();
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Returns once the program thread has gone twice round the key wait since the call (false
// when it has not within the time). The wait reads the keys between two sleeps: the first
// sleep seen may follow a read made before the call, the second follows one made after it.
// So the keys typed before the call have been read, and have not ended the wait.
bool program_read_the_keys() {
    program_sleeps.store(0);
    set_sleep_observer(count_program_sleep);
    const bool waited = wait_until([] { return program_sleeps.load() >= 2; });
    set_sleep_observer(nullptr);
    return waited;
}

// The display page's last row as the frame thread would show it.
std::string last_row() {
    return image_row(image_at(display_page.load()), 25);
}

// end_program switches automatic presentation back on right after printing its message.
bool message_shown() {
    return reached_end.load() && auto_display_state.load() == 1;
}

class program_end : public ::testing::Test {
protected:
    void SetUp() override {
        exit_status.store(-1);
        reached_end.store(false);
        set_clock_source(&quick_start);
        set_key_sample_source(no_keys);
        set_process_exit(record_exit);
        static char name[] = "program_end_test";
        static char* arguments[] = {name, nullptr};
        initialise_runtime(1, arguments);
    }
};

void type_key(std::int32_t code) {
    key_down(code);
    key_up(code);
}

TEST_F(program_end, message_stands_alone_on_the_last_row_and_a_key_ends_with_status_0) {
    type_key('q');  // typed before the message: discarded, does not end the wait
    start_runtime_threads(prints_then_ends);
    ASSERT_TRUE(wait_until(message_shown));
    EXPECT_EQ(last_row(), "Press any key to continue" + std::string(55, ' '));
    // The rows above keep the program's last screen (its last line ended on row 23).
    EXPECT_EQ(image_row(image_at(display_page.load()), 23).substr(0, 7), "line 30");
    ASSERT_TRUE(program_read_the_keys());
    EXPECT_EQ(program_done.load(), 0);
    EXPECT_EQ(exit_status.load(), -1);
    type_key('a');
    ASSERT_TRUE(wait_until([] { return exit_status.load() != -1; }));
    EXPECT_EQ(exit_status.load(), 0);
    EXPECT_EQ(program_done.load(), 1);
    EXPECT_EQ(threads_parked.load(), 3);
}

TEST_F(program_end, keys_without_a_keystroke_do_not_end_the_wait) {
    start_runtime_threads(prints_then_ends);
    ASSERT_TRUE(wait_until(message_shown));
    type_key(100304);  // Left Shift alone gives no keystroke
    ASSERT_TRUE(program_read_the_keys());
    EXPECT_EQ(program_done.load(), 0);
    EXPECT_EQ(exit_status.load(), -1);
    type_key(13);
    ASSERT_TRUE(wait_until([] { return exit_status.load() != -1; }));
    EXPECT_EQ(exit_status.load(), 0);
}

TEST_F(program_end, closing_the_window_during_the_wait_ends_with_status_0) {
    start_runtime_threads(prints_then_ends);
    ASSERT_TRUE(wait_until(message_shown));
    exit_request_bits.fetch_or(1);
    ASSERT_TRUE(wait_until([] { return exit_status.load() != -1; }));
    EXPECT_EQ(exit_status.load(), 0);
    EXPECT_EQ(program_done.load(), 0);
}

}  // namespace
