// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/core/process_end.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"
#include "runtime/platform/sleep.h"
#include "tests/support/runtime_fixture.h"

namespace {

// A program thread under test: it runs one event check and records how it ended. A thread
// parked by the check leaves only when the test asks the runtime's threads to leave, so
// "left parked" proves that the check never returned, with no pause to guess at.
enum class check_end { running, returned, left_parked };

// The sleeps of the thread under test alone, told by the sleep observer: each one proves
// that the thread has gone once more round the wait it is held in.
thread_local bool under_test = false;
std::atomic<std::int32_t> sleeps_of_program{0};

void count_program_sleep(std::int64_t /*ms*/) {
    if (under_test) {
        sleeps_of_program.fetch_add(1);
    }
}

class held_program {
public:
    // Starts the thread, which raises error (unless 0) and runs event_check(line).
    held_program(std::int32_t error, std::uint32_t line) {
        sleeps_of_program.store(0);
        set_sleep_observer(count_program_sleep);
        thread_ = std::thread([this, error, line] {
            under_test = true;
            try {
                if (error != 0) {
                    raise_error(error);
                }
                event_check(line, 0, nullptr);
                end_.store(check_end::returned);
            } catch (const thread_leave&) {
                end_.store(check_end::left_parked);
            }
        });
    }
    held_program(const held_program&) = delete;
    held_program& operator=(const held_program&) = delete;
    // A test that stopped early still takes its thread out: a stop request ends a hold by
    // parking, and the parked thread leaves.
    ~held_program() {
        if (thread_.joinable()) {
            stop_requested.store(1);
            set_threads_leave_for_tests();
            wake_sleepers();
            thread_.join();
        }
    }

    // Returns once the thread has slept rounds more times in its wait (false when it has
    // not within the fixture's time).
    static bool waited(std::int32_t rounds) {
        const std::int32_t target = sleeps_of_program.load() + rounds;
        return eventually([target] { return sleeps_of_program.load() >= target; });
    }
    // Asks a parked thread to leave and returns how the thread ended.
    check_end end_parked() {
        set_threads_leave_for_tests();
        thread_.join();
        return end_.load();
    }
    // Returns how the thread ended once it has ended by itself (running when it has not
    // within the fixture's time).
    check_end end_by_itself() {
        if (!eventually([this] { return end_.load() != check_end::running; })) {
            return check_end::running;
        }
        thread_.join();
        return end_.load();
    }

private:
    std::atomic<check_end> end_{check_end::running};
    std::thread thread_;
};

bool program_parked() {
    return eventually([] { return (threads_parked.load() & program_parked_bit) != 0; });
}

}  // namespace

TEST(errors, dialog_for_return_without_gosub_at_line_325) {
    record_message_boxes(answer_yes);
    raise_error(3);
    EXPECT_EQ(pending_error, 3u);
    EXPECT_EQ(events_pending.load(), 1);
    event_check(325, 0, nullptr);
    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Unhandled Error #3");
    EXPECT_EQ(boxes[0].text, "Line: 325 (in main module)\nRETURN without GOSUB\nContinue?");
    EXPECT_EQ(boxes[0].type, box_system_modal | box_yes_no);
    EXPECT_EQ(error_line, 325u);
    EXPECT_EQ(events_pending.load(), 0);
}

TEST(errors, yes_continues_with_no_error_pending) {
    record_message_boxes(answer_yes);
    for (std::int32_t answer : {answer_yes, answer_failed}) {
        set_box_answer(answer);
        raise_error(9);
        event_check(12, 0, nullptr);
        EXPECT_EQ(pending_error, 0u);
        EXPECT_EQ(program_done.load(), 0);
    }
    // The next error of a later statement is reported in its turn.
    raise_error(13);
    event_check(14, 0, nullptr);
    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "Line: 14 (in main module)\nType mismatch\nContinue?");
}

TEST(errors, first_error_of_a_statement_wins) {
    record_message_boxes(answer_yes);
    raise_error(9);
    raise_error(5);
    raise_error(0);
    EXPECT_EQ(pending_error, 9u);
    event_check(40, 0, nullptr);
    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Unhandled Error #9");
    EXPECT_EQ(boxes[0].text, "Line: 40 (in main module)\nSubscript out of range\nContinue?");
}

TEST(errors, zero_or_negative_code_becomes_illegal_function_call) {
    record_message_boxes(answer_yes);
    for (std::int32_t code : {0, -1, -500, INT32_MIN}) {
        clear_recorded_boxes();
        raise_error(code);
        EXPECT_EQ(pending_error, 5u) << code;
        event_check(7, 0, nullptr);
        const std::vector<box_call> boxes = recorded_boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Unhandled Error #5");
        EXPECT_EQ(boxes[0].text, "Line: 7 (in main module)\nIllegal function call\nContinue?");
    }
}

TEST(errors, unknown_codes_are_unprintable) {
    record_message_boxes(answer_yes);
    for (std::int32_t code : {15, 42, 500, 314, 1000, 501}) {
        clear_recorded_boxes();
        raise_error(code);
        event_check(1, 0, nullptr);
        const std::vector<box_call> boxes = recorded_boxes();
        ASSERT_EQ(boxes.size(), 1u) << code;
        EXPECT_EQ(boxes[0].caption, "Unhandled Error #" + std::to_string(code));
        EXPECT_EQ(boxes[0].text, "Line: 1 (in main module)\nUnprintable error\nContinue?");
        EXPECT_EQ(boxes[0].type, box_system_modal | box_yes_no);
    }
}

TEST(errors, messages_of_the_table) {
    const std::pair<error_code, const char*> cases[] = {
        {1, "NEXT without FOR"},
        {5, "Illegal function call"},
        {11, "Unprintable error"},
        {69, "Communication-buffer overflow"},
        {76, "Path not found"},
        {77, "Unprintable error"},
        {258, "Invalid handle"},
        {300, "Memory region out of range"},
        {313, "Source and destination memory have been freed"},
        {0, "Unprintable error"},
    };
    for (auto [code, message] : cases) {
        EXPECT_STREQ(error_message(code), message) << code;
    }
}

TEST(errors, include_line_names_the_included_file) {
    record_message_boxes(answer_yes);
    raise_error(6);
    event_check(50, 8, "tools.bi");
    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Line: 8 (in tools.bi)\nOverflow\nContinue?");
    EXPECT_EQ(error_include_line, 8u);
    EXPECT_STREQ(error_include_file, "tools.bi");
}

TEST(errors, event_check_without_error_shows_nothing) {
    record_message_boxes(answer_yes);
    events_pending = 1;
    event_check(3, 0, nullptr);
    EXPECT_EQ(events_pending.load(), 0);
    EXPECT_TRUE(recorded_boxes().empty());
}

TEST(errors, dialog_critical_code_shows_ok_box_and_exits) {
    set_message_box_handler(printing_box);
    EXPECT_EXIT(
        {
            raise_error(305);
            event_check(99, 0, nullptr);
        },
        testing::ExitedWithCode(0),
        "^\\[Critical Error #305\\|Line: 99 \\(in main module\\)\nSource memory has been "
        "freed\\|0\\]$");
    for (std::int32_t code : {300, 313}) {
        EXPECT_EXIT(
            {
                raise_error(code);
                event_check(1, 0, nullptr);
            },
            testing::ExitedWithCode(0), "Critical Error #" + std::to_string(code) + "\\|");
    }
}

TEST(errors, critical_codes_exit_at_once_with_their_box) {
    set_message_box_handler(printing_box);
    struct critical_case {
        std::int32_t code;
        const char* text;
        const char* caption;
    };
    const critical_case cases[] = {
        {11, "Division by zero", "Critical Error"},
        {256, "Out of stack space", "Critical Error"},
        {257, "Out of memory", "Critical Error #1"},
        {259, "Cannot find dynamic library file", "Critical Error"},
        {260, "Sub/Function does not exist in dynamic library", "Critical Error"},
        {261, "Sub/Function does not exist in dynamic library", "Critical Error"},
        {262, "Function unavailable in VELMOR", "Critical Error"},
        {263, "Paths/Filename illegal in VELMOR", "Critical Error"},
        {270, "_GL command called outside of SUB _GL's scope", "Critical Error"},
        {271, "END/SYSTEM called within SUB _GL's scope", "Critical Error"},
        {502, "Out of memory", "Critical Error #2"},
        {504, "Out of memory", "Critical Error #4"},
        {510, "Out of memory", "Critical Error #10"},
        {518, "Out of memory", "Critical Error #18"},
    };
    const std::string type = std::to_string(box_ok | box_system_modal);
    for (const critical_case& c : cases) {
        // Exactly one box: the text is matched whole, and the error is never recorded.
        std::string expected =
            std::string("^\\[") + c.caption + "\\|" + c.text + "\\|" + type + "\\]$";
        EXPECT_EXIT(raise_error(c.code), testing::ExitedWithCode(0), expected) << c.code;
    }
}

TEST(errors, critical_code_ends_the_process_even_with_an_error_pending) {
    set_message_box_handler(printing_box);
    raise_error(9);
    EXPECT_EXIT(raise_error(257), testing::ExitedWithCode(0), "Critical Error #1");
}

TEST(errors, codes_beside_the_critical_ranges_are_recorded) {
    record_message_boxes(answer_yes);
    for (std::int32_t code : {10, 12, 255, 258, 264, 269, 272, 501, 519}) {
        raise_error(code);
        EXPECT_EQ(pending_error, static_cast<error_code>(code));
        event_check(1, 0, nullptr);
    }
}

TEST(errors, no_sets_program_done_and_parks_the_program_thread) {
    record_message_boxes(answer_yes);
    set_box_answer(answer_no);
    held_program program(3, 325);
    ASSERT_TRUE(program_parked());
    EXPECT_EQ(program_done.load(), 1);
    EXPECT_EQ(program.end_parked(), check_end::left_parked);
    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Unhandled Error #3");
}

TEST(errors, stop_request_parks_before_any_dialog) {
    record_message_boxes(answer_yes);
    stop_requested = 1;
    held_program program(3, 20);
    ASSERT_TRUE(program_parked());
    EXPECT_EQ(program.end_parked(), check_end::left_parked);
    EXPECT_TRUE(recorded_boxes().empty());
    EXPECT_EQ(program_done.load(), 0);
}

TEST(errors, suspended_program_waits_until_released) {
    record_message_boxes(answer_yes);
    suspended = 1;
    events_pending = 1;
    held_program program(0, 5);
    // Each round of the hold looks at the suspension again before it sleeps.
    ASSERT_TRUE(held_program::waited(3));
    suspended = 0;
    EXPECT_EQ(program.end_by_itself(), check_end::returned);
    EXPECT_EQ(threads_parked.load(), 0);
}

TEST(errors, stop_request_ends_a_suspension_by_parking) {
    record_message_boxes(answer_yes);
    suspended = 1;
    held_program program(0, 5);
    ASSERT_TRUE(held_program::waited(1));  // held in the suspension
    stop_requested = 1;
    ASSERT_TRUE(program_parked());
    EXPECT_EQ(program.end_parked(), check_end::left_parked);
}
