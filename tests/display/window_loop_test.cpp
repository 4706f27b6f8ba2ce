// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/window_loop.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/key_reading.h"

namespace {

// What the window sizing asked of the toolkit, in order.
std::vector<std::string> toolkit_calls;

// Each recorder writes one toolkit call as text, so a test can compare the whole sequence at once,
// for example "hold 640x400" or "ask 640x400".
void record_hold(std::int32_t width, std::int32_t height) {
    toolkit_calls.push_back("hold " + std::to_string(width) + "x" + std::to_string(height));
}

void record_ask(std::int32_t width, std::int32_t height) {
    toolkit_calls.push_back("ask " + std::to_string(width) + "x" + std::to_string(height));
}

void record_full_screen() {
    toolkit_calls.emplace_back("full screen");
}

// size_window_for_frame gets these recorders in the order hold, ask, full screen, so every sizing
// call lands in toolkit_calls in the order it was made.
constexpr window_sizing_calls recorded_sizing = {record_hold, record_ask, record_full_screen};

// A window of the frame's size whose reshape report has come, in windowed mode.
class window_sizing : public ::testing::Test {
protected:
    // The tests share these globals, so each one is reset here. The reshape report of 640 x 400
    // means the window already has the frame's size when a test begins.
    void SetUp() override {
        toolkit_calls.clear();
        fullscreen_mode = 0;
        fullscreen_request = -1;
        smooth_scaling = 0;
        window_state = window_geometry{};
        note_window_reshape(640, 400);
    }
    // Resetting again on the way out keeps a test's mode or pending request from reaching later
    // tests, including those outside this fixture.
    void TearDown() override { SetUp(); }

    // One drawing pass; a size asked for is reported back when reported is set.
    static void draw_pass(bool reported = true) {
        // Only the calls of this pass are kept, so the expectations see one pass at a time.
        toolkit_calls.clear();
        size_window_for_frame(640, 400, recorded_sizing);
        for (const std::string& call : toolkit_calls) {
            // The rfind at position 0 is a prefix test. For "ask 640x400", x is 7, so substr(4, 3)
            // gives "640" and substr(8) gives "400", and these are reported back as the new window
            // size.
            if (reported && call.rfind("ask ", 0) == 0) {
                const auto x = call.find('x');
                note_window_reshape(std::stoi(call.substr(4, x - 4)),
                                    std::stoi(call.substr(x + 1)));
            }
        }
    }
};

TEST_F(window_sizing, alt_enter_steps_through_five_states_and_back) {
    struct state {
        std::int32_t mode, smooth;
        std::vector<std::string> calls;
    };
    // Stretched, stretched smooth, aspect, aspect smooth, windowed; then round again.
    const std::vector<state> expected = {
        {1, 0, {"hold 0x0", "full screen"}},
        {1, 1, {}},
        {2, 0, {}},
        {2, 1, {}},
        {0, 1, {"hold 640x400", "ask 640x400"}},
        {1, 0, {"hold 0x0", "full screen"}},
    };
    // force_redraw is cleared before each press, so the check shows that this press asked for a
    // redraw. A fullscreen_request of -1 after the pass shows the change was carried out.
    for (std::size_t press = 0; press < expected.size(); ++press) {
        force_redraw.store(0);
        fullscreen_key_step();
        EXPECT_EQ(force_redraw.load(), 1) << "press " << press + 1;
        draw_pass();
        EXPECT_EQ(fullscreen_request, -1) << "press " << press + 1;
        EXPECT_EQ(fullscreen_mode, expected[press].mode) << "press " << press + 1;
        EXPECT_EQ(smooth_scaling, expected[press].smooth) << "press " << press + 1;
        EXPECT_EQ(toolkit_calls, expected[press].calls) << "press " << press + 1;
    }
}

TEST_F(window_sizing, a_windowed_frame_holds_the_window_at_its_size) {
    // The window is reported at 800 x 600, which differs from the 640 x 400 frame.
    note_window_reshape(800, 600);  // the user or the window manager resized it
    draw_pass();
    EXPECT_EQ(toolkit_calls,
              (std::vector<std::string>{"hold 640x400", "hold 640x400", "ask 640x400"}));
    EXPECT_EQ(window_state.width, 640);
    EXPECT_EQ(window_state.height, 400);
    toolkit_calls.clear();
    // A wider frame updates the stored frame size and aspect: 1280 / 400 gives 3.2.
    size_window_for_frame(1280, 400, recorded_sizing);
    EXPECT_EQ(window_state.frame_width, 1280);
    EXPECT_FLOAT_EQ(window_state.frame_aspect, 3.2f);
}

TEST_F(window_sizing, a_full_screen_change_waits_for_the_asked_for_size) {
    note_window_reshape(800, 600);
    // Passing false leaves the ask unanswered, so the window is still known only at 800 x 600.
    draw_pass(false);  // asked for 640 x 400; no report yet
    fullscreen_key_step();
    draw_pass(false);
    // The request stays pending at 1 and the mode stays windowed until a reshape report matches
    // the asked-for size.
    EXPECT_EQ(fullscreen_request, 1) << "carried out before the window had its size";
    EXPECT_EQ(fullscreen_mode, 0);
    note_window_reshape(640, 400);
    draw_pass();
    EXPECT_EQ(fullscreen_request, -1);
    EXPECT_EQ(fullscreen_mode, 1);
}

TEST_F(window_sizing, a_refused_size_stops_holding_a_full_screen_change_back) {
    note_window_reshape(800, 600);
    draw_pass(false);
    fullscreen_key_step();
    // The pass count is capped at 1000, so a request that never clears ends the loop. The bounds
    // below require the give-up to come after 10 passes but before 100.
    std::int32_t passes = 0;
    // A window manager that never grants the size: the change goes ahead after a while.
    while (fullscreen_request != -1 && passes < 1000) {
        toolkit_calls.clear();
        size_window_for_frame(640, 400, recorded_sizing);
        ++passes;
    }
    EXPECT_EQ(fullscreen_mode, 1);
    EXPECT_GT(passes, 10);
    EXPECT_LT(passes, 100);
}

TEST_F(window_sizing, only_a_change_of_mode_is_requested) {
    // The window is already stretched full screen with no smoothing, so a press only has to turn
    // smoothing on.
    fullscreen_mode = 1;
    smooth_scaling = 0;
    fullscreen_key_step();
    EXPECT_EQ(fullscreen_request, -1);  // smoothing alone needs no window change
    EXPECT_EQ(smooth_scaling, 1);
}

TEST_F(window_sizing, presses_before_the_request_is_carried_out_build_on_it) {
    // Later presses step on from the pending mode rather than the current one: 1 unsmoothed, then
    // 1 smoothed, then 2 unsmoothed.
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
    // A return of 0 means the hook handled the report itself. Exit request bit 1 marks the close.
    EXPECT_EQ(window_event_hook(1, 0, 0), 0);
    EXPECT_EQ(exit_request_bits.load(), 1);
}

class window_hook_keys : public ::testing::Test {
protected:
    // Every key test starts with low memory allocated and the keyboard initialised before the hook
    // is called.
    void SetUp() override {
        allocate_low_memory();
        initialise_keyboard();
    }
};

TEST_F(window_hook_keys, pause_suspends_until_the_next_key) {
    // The press sets suspension bit 1 and flags a pending event. The release is queued as a key
    // hit with its code negated, and any later key down lifts the suspension.
    EXPECT_EQ(window_event_hook(2, 100019, 1), 0);
    EXPECT_EQ(suspended.load() & 1, 1);
    EXPECT_EQ(events_pending.load(), 1);
    EXPECT_EQ(window_event_hook(2, 100019, -1), 0);
    EXPECT_EQ(next_key_hit(), -100019);
    key_down('a');
    EXPECT_EQ(suspended.load() & 1, 0);
}

TEST_F(window_hook_keys, ctrl_break_ends_the_program) {
    // With exit polling off, the program is marked done directly and no exit request bit is set.
    EXPECT_EQ(window_event_hook(2, 100318, 1), 0);
    EXPECT_EQ(program_done.load(), 1);
    EXPECT_EQ(exit_request_bits.load(), 0);
}

TEST_F(window_hook_keys, ctrl_break_is_only_recorded_while_exit_requests_are_polled) {
    exit_polling.store(1);
    // With exit polling on, only exit request bit 2 is recorded and program_done stays 0.
    EXPECT_EQ(window_event_hook(2, 100318, 1), 0);
    EXPECT_EQ(program_done.load(), 0);
    EXPECT_EQ(exit_request_bits.load(), 2);
}

TEST_F(window_hook_keys, other_reports_are_refused) {
    // Each of these returns -1 and leaves no key hit queued and no exit request behind.
    const std::array<std::array<std::int32_t, 3>, 4> refused = {
        {{2, 97, 1}, {2, 100300, 1}, {3, 0, 0}, {0, 0, 0}}};
    for (const auto& [kind, code, direction] : refused) {
        EXPECT_EQ(window_event_hook(kind, code, direction), -1) << kind << " " << code;
    }
    EXPECT_EQ(next_key_hit(), 0);
    EXPECT_EQ(exit_request_bits.load(), 0);
}

}  // namespace
