#include "runtime/display/window_loop.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/key_reading.h"

namespace {

// What present_frame does with a request once the window has reported its size.
void carry_out_request() {
    if (fullscreen_request != -1) {
        fullscreen_mode = fullscreen_request;
        fullscreen_request = -1;
    }
}

TEST(window_loop, alt_enter_steps_through_five_states_and_back) {
    struct state {
        std::int32_t mode, smooth;
    };
    // Stretched, stretched smooth, aspect, aspect smooth, windowed; then round again.
    const std::array<state, 6> expected = {{{1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 1}, {1, 0}}};
    for (std::size_t press = 0; press < expected.size(); ++press) {
        force_redraw.store(0);
        fullscreen_key_step();
        EXPECT_EQ(force_redraw.load(), 1) << "press " << press + 1;
        carry_out_request();
        EXPECT_EQ(fullscreen_mode, expected[press].mode) << "press " << press + 1;
        EXPECT_EQ(smooth_scaling, expected[press].smooth) << "press " << press + 1;
    }
}

TEST(window_loop, only_a_change_of_mode_is_requested) {
    fullscreen_mode = 1;
    smooth_scaling = 0;
    fullscreen_key_step();
    EXPECT_EQ(fullscreen_request, -1);  // smoothing alone needs no window change
    EXPECT_EQ(smooth_scaling, 1);
}

TEST(window_loop, presses_before_the_request_is_carried_out_build_on_it) {
    fullscreen_key_step();  // windowed -> stretched, still pending
    ASSERT_EQ(fullscreen_request, 1);
    fullscreen_key_step();  // the pending stretched mode gains smoothing
    EXPECT_EQ(fullscreen_request, 1);
    EXPECT_EQ(smooth_scaling, 1);
    fullscreen_key_step();
    EXPECT_EQ(fullscreen_request, 2);
    EXPECT_EQ(smooth_scaling, 0);
}

TEST(window_loop, close_button_sets_the_exit_request) {
    EXPECT_EQ(window_event_hook(1, 0, 0), 0);
    EXPECT_EQ(exit_request_bits.load(), 1);
}

class window_hook_keys : public ::testing::Test {
protected:
    void SetUp() override {
        allocate_low_memory();
        initialise_keyboard();
    }
};

TEST_F(window_hook_keys, pause_suspends_until_the_next_key) {
    EXPECT_EQ(window_event_hook(2, 100019, 1), 0);
    EXPECT_EQ(suspended.load() & 1, 1);
    EXPECT_EQ(events_pending.load(), 1);
    EXPECT_EQ(window_event_hook(2, 100019, -1), 0);
    EXPECT_EQ(next_key_hit(), -100019);
    key_down('a');
    EXPECT_EQ(suspended.load() & 1, 0);
}

TEST_F(window_hook_keys, ctrl_break_ends_the_program) {
    EXPECT_EQ(window_event_hook(2, 100318, 1), 0);
    EXPECT_EQ(program_done.load(), 1);
    EXPECT_EQ(exit_request_bits.load(), 0);
}

TEST_F(window_hook_keys, ctrl_break_is_only_recorded_while_exit_requests_are_polled) {
    exit_polling.store(1);
    EXPECT_EQ(window_event_hook(2, 100318, 1), 0);
    EXPECT_EQ(program_done.load(), 0);
    EXPECT_EQ(exit_request_bits.load(), 2);
}

TEST_F(window_hook_keys, other_reports_are_refused) {
    const std::array<std::array<std::int32_t, 3>, 4> refused = {
        {{2, 97, 1}, {2, 100300, 1}, {3, 0, 0}, {0, 0, 0}}};
    for (const auto& [kind, code, direction] : refused) {
        EXPECT_EQ(window_event_hook(kind, code, direction), -1) << kind << " " << code;
    }
    EXPECT_EQ(next_key_hit(), 0);
    EXPECT_EQ(exit_request_bits.load(), 0);
}

}  // namespace
