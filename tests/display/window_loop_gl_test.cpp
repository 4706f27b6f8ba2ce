// SPDX-License-Identifier: GPL-2.0-or-later
// The window loop's own callbacks in the program's own window: the toolkit's events run
// one at a time, as its main loop would run them, and the window read back from the X
// server. The hook's frame notices are not started here, so what reaches the window comes
// through the refresh timer alone. Without an X server every test is skipped with the
// reason.
#include <GL/glew.h>
// GLEW before the other GL headers: it must see them before anything else includes them.
#include <gtest/gtest.h>
// GoogleTest before Xlib, whose None macro breaks its type lists.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/presentation.h"
#include "runtime/display/window_loop.h"
#include "runtime/platform/window_hook_x11.h"
#include "runtime/platform/x_errors.h"
#include "tests/support/test_window.h"

namespace {

// Runs the toolkit's pending events and due timers until done holds, for at most 20
// seconds (a loaded machine is slow); returns whether it came to hold.
bool run_loop_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        glutMainLoopEvent();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs the events left by what came before (an uncovered or moved window draws on its own)
// so that what a test sees next comes from its own doing.
void settle_loop() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        glutMainLoopEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The window's size as the X server has it.
std::pair<int, int> window_size() {
    XWindowAttributes attributes{};
    XGetWindowAttributes(glXGetCurrentDisplay(), static_cast<Window>(glXGetCurrentDrawable()),
                         &attributes);
    return {attributes.width, attributes.height};
}

class window_loop_in_window : public window_test {};

TEST_F(window_loop_in_window, a_finished_frame_reaches_the_window) {
    settle_loop();
    // A colour no other test shows, so that the window cannot hold it already.
    const std::vector<std::uint32_t> frame = plain_frame(0xFF5A3C1Eu);
    post_frame(frame, 0, {});
    EXPECT_TRUE(run_loop_until([&] { return differing_rows(shown_pixels(), frame).empty(); }))
        << differing_rows(shown_pixels(), frame);
}

// The window hook learns of exposes on a connection of its own, which starts watching only
// once the window exists; the toolkit's own expose reports look like the hook's frame
// notices. A part of the window uncovered before the hook watched (another client moving
// it onto the screen) must still be drawn again, or with only changed rows brought to the
// window from then on it would keep what the server put there.
TEST_F(window_loop_in_window, a_window_spoiled_before_the_hook_watched_is_drawn_whole) {
    settle_loop();
    const std::vector<std::uint32_t> frame = plain_frame(0xFF1E5A3Cu);
    post_frame(frame, 0, {});
    ASSERT_TRUE(run_loop_until([&] { return differing_rows(shown_pixels(), frame).empty(); }));

    // Another client paints over the window, as the server fills a part it uncovers.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const auto window = static_cast<Window>(glXGetCurrentDrawable());
    GC pen = XCreateGC(other, window, 0, nullptr);
    XSetForeground(other, pen, 0xFF00FFu);
    XFillRectangle(other, window, pen, 0, 0, 8, 400);
    XFreeGC(other, pen);
    XSync(other, False);
    XCloseDisplay(other);
    ASSERT_NE(differing_rows(shown_pixels(), frame), "");

    ASSERT_TRUE(start_window_hook(static_cast<unsigned long>(window)));
    EXPECT_TRUE(run_loop_until([&] { return differing_rows(shown_pixels(), frame).empty(); }))
        << differing_rows(shown_pixels(), frame);
    reset_window_hook_for_tests();
}

TEST_F(window_loop_in_window, a_swap_held_back_during_a_pause_is_made_after_it) {
    const std::vector<std::uint32_t> before = plain_frame(0xFF305070u);
    const std::vector<std::uint32_t> during = plain_frame(0xFF70A0D0u);
    post_frame(before, 0, {});
    ASSERT_TRUE(run_loop_until([&] { return differing_rows(shown_pixels(), before).empty(); }));

    suspended.store(1);
    post_frame(during, 0, {});
    ASSERT_TRUE(run_loop_until([] { return presentation_pass.swap_skipped; }));
    // Some more turns of the loop: still nothing swapped in.
    for (std::int32_t turn = 0; turn < 20; ++turn) {
        glutMainLoopEvent();
    }
    EXPECT_EQ(differing_rows(shown_pixels(), before), "");

    // No notice comes when the pause ends: the refresh timer must find the swap owed.
    suspended.store(0);
    EXPECT_TRUE(run_loop_until([&] { return differing_rows(shown_pixels(), during).empty(); }))
        << differing_rows(shown_pixels(), during);
}

TEST_F(window_loop_in_window, a_resized_window_returns_to_the_frame_size) {
    const std::vector<std::uint32_t> frame = row_coloured_frame();
    post_frame(frame, 0, {});
    ASSERT_TRUE(run_loop_until([&] { return differing_rows(shown_pixels(), frame).empty(); }));

    glutReshapeWindow(800, 600);
    // The loop's reshape callback records the new size...
    ASSERT_TRUE(run_loop_until([] { return window_state.width == 800; }));
    // ...and the next drawing asks for the frame's size again and draws the frame.
    EXPECT_TRUE(run_loop_until([&] {
        return window_size() == std::pair<int, int>(test_frame_width, test_frame_height) &&
               window_state.width == test_frame_width &&
               differing_rows(shown_pixels(), frame).empty();
    })) << window_size().first
        << " x " << window_size().second;
}

// A protocol error nobody expects ends the process as a lost connection does: one line of
// ours and status 1, not Xlib's report of several lines and its exit().
TEST(x_errors, an_unexpected_protocol_error_ends_the_process_with_one_line) {
    EXPECT_EXIT(
        {
            install_x_error_handlers();
            Display* display = XOpenDisplay(nullptr);
            if (display == nullptr) {
                std::exit(3);
            }
            // No window has this id.
            XMapWindow(display, 0x3FFFFFu);
            XSync(display, False);
            std::exit(4);
        },
        testing::ExitedWithCode(1),
        "^The X server refused a request of the window: BadWindow \\(invalid Window "
        "parameter\\) \\(error 3, request 8\\.0, resource 0x3fffff\\)\\.\n$");
}

// The window destroyed by another client ends the game as a close does; the hook's own
// expose sent to it once it is gone (a close destroys it too) is no failure.
TEST_F(window_loop_in_window, a_window_destroyed_from_outside_is_a_close) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window doomed =
        XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 64, 64, 0, 0, 0);
    XSync(other, False);
    ASSERT_TRUE(start_window_hook(static_cast<unsigned long>(doomed)));
    EXPECT_FALSE(claim_error_about_gone_window(BadValue, doomed)) << "not about a gone window";
    EXPECT_FALSE(claim_error_about_gone_window(BadWindow, doomed + 1)) << "another window";
    EXPECT_EQ(exit_request_bits.load(), 0);
    XDestroyWindow(other, doomed);
    XSync(other, False);
    EXPECT_TRUE(run_loop_until([] { return watched_window_gone(); }));
    EXPECT_EQ(exit_request_bits.load() & 1, 1) << "no close requested";
    // Whatever follows about the window, or on its connections, is claimed.
    EXPECT_TRUE(claim_error_about_gone_window(BadDrawable, doomed));
    request_window_redraw();
    reset_window_hook_for_tests();
    XCloseDisplay(other);
}

}  // namespace
