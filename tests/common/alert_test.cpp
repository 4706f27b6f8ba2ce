// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/alert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/runtime_fixture.h"

// record_message_boxes installs the recorder, so the call is captured rather than shown; the text
// must reach the box unchanged, with the caption "Alert" and only an OK button.
TEST(alert, alert_is_captioned_alert_with_ok_button) {
    record_message_boxes();
    show_alert("Invalid software_screen_hardware_frame!!");
    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Invalid software_screen_hardware_frame!!");
    EXPECT_EQ(boxes[0].caption, "Alert");
    EXPECT_EQ(boxes[0].type, box_ok);
}

TEST(alert, number_alert_shows_signed_decimal) {
    record_message_boxes();
    // INT32_MIN is included because its magnitude does not fit in std::int32_t; the expected text
    // is the full -2147483648.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"}, {80, "80"}, {-1, "-1"}, {1282, "1282"}, {INT32_MIN, "-2147483648"}};
    for (auto [number, text] : cases) {
        // Cleared for each case so that the single recorded box belongs to that case alone.
        clear_recorded_boxes();
        show_alert_number(number);
        const std::vector<box_call> boxes = recorded_boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, "Alert");
        EXPECT_EQ(boxes[0].type, box_ok);
    }
}

TEST(alert, message_box_passes_its_arguments_and_returns_the_answer) {
    record_message_boxes();
    // Whatever set_box_answer sets, answer_failed included, comes back from show_message_box
    // unchanged.
    for (std::int32_t answer : {answer_yes, answer_no, answer_failed}) {
        set_box_answer(answer);
        EXPECT_EQ(show_message_box("Line: 1 (in main module)\nOverflow\nContinue?",
                                   "Unhandled Error #6", box_system_modal | box_yes_no),
                  answer);
    }
    // Three calls record three boxes; the last is checked to confirm that text, caption and the
    // combined type flags pass through as given.
    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "Line: 1 (in main module)\nOverflow\nContinue?");
    EXPECT_EQ(boxes[2].caption, "Unhandled Error #6");
    EXPECT_EQ(boxes[2].type, box_system_modal | box_yes_no);
}

TEST(alert, handler_may_be_called_from_any_thread) {
    record_message_boxes();
    // The recorder must accept a call made on another thread; the join comes before reading so
    // that the call has finished.
    std::thread other([] { show_alert("from another thread"); });
    other.join();
    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "from another thread");
}

TEST(alert, without_a_display_the_box_goes_to_standard_error) {
    record_message_boxes();
    set_message_box_handler(nullptr);  // the real box again
    // With no handler and DISPLAY unset, show_message_box returns answer_failed and writes the
    // caption and the text to standard error; the recorder, now replaced, sees nothing.
    unsetenv("DISPLAY");
    testing::internal::CaptureStderr();
    std::int32_t answer = show_message_box("first line\nsecond line", "Critical Error", box_ok);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, answer_failed);
    EXPECT_NE(written.find("Critical Error"), std::string::npos);
    EXPECT_NE(written.find("first line\nsecond line"), std::string::npos);
    EXPECT_TRUE(recorded_boxes().empty());
}

// No recorder is installed here: show_alert and show_alert_number must return to the caller, each
// writing "Alert", a newline, then the text or the decimal number.
TEST(alert, alert_without_a_display_returns_to_the_caller) {
    unsetenv("DISPLAY");
    testing::internal::CaptureStderr();
    show_alert("gluBuild2DMipmaps failed");
    show_alert_number(1281);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("Alert\ngluBuild2DMipmaps failed"), std::string::npos);
    EXPECT_NE(written.find("Alert\n1281"), std::string::npos);
}

namespace {

// counting_host has no context of its own, so its answer and call count live in these file-level
// variables, which each case resets.
std::int32_t host_answer = answer_ok;
std::int32_t host_calls = 0;

std::int32_t counting_host(const char* /*text*/, const char* /*caption*/, std::uint32_t /*type*/) {
    ++host_calls;
    return host_answer;
}

}  // namespace

TEST(alert, the_presenter_dialog_host_shows_boxes_and_a_failed_one_leaves_standard_error) {
    struct host_case {
        const char* name;
        bool test_handler;
        std::int32_t host_answer;
        std::int32_t answer;
        std::int32_t host_calls;
        bool to_standard_error;
    };
    const host_case cases[] = {
        {"host_answers", false, answer_yes, answer_yes, 1, false},
        {"host_fails", false, answer_failed, answer_failed, 1, true},
        // A test's handler comes before the presenter's dialog.
        {"handler_first", true, answer_no, answer_ok, 0, false},
    };
    for (const host_case& c : cases) {
        // In the handler_first case, printing_box is installed and the host is set to answer
        // answer_no; the expected answer_ok and zero host calls show that the handler is asked
        // first and the host is never reached.
        set_message_box_handler(c.test_handler ? printing_box : nullptr);
        host_answer = c.host_answer;
        host_calls = 0;
        set_dialog_host(counting_host);
        testing::internal::CaptureStderr();
        const std::int32_t answer =
            show_message_box("Line: 1 (in main module)\nOverflow\nContinue?", "Unhandled Error #6",
                             box_system_modal | box_yes_no);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(host_calls, c.host_calls) << c.name;
        // The caption, a newline and the text reach standard error only in the host_fails case,
        // where the host returned answer_failed.
        EXPECT_EQ(written.find("Unhandled Error #6\nLine: 1") != std::string::npos,
                  c.to_standard_error)
            << c.name << ": " << written;
    }
}
