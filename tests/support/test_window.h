// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own window for tests that run the GL half of the runtime for real: made by
// create_window with the window loop's callbacks on an X server (CTest runs these tests
// under Xvfb), frames posted into the frame slots as the producer leaves them, and what
// the window holds read back. Main thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::int32_t test_frame_width = 640;
inline constexpr std::int32_t test_frame_height = 400;

// Makes the window once per process, on the screen and whole, with the window loop's
// callbacks registered; false when there is no X server with GLX to make it on.
bool make_test_window();
// Puts back what a test may have changed and the test main reset: the run flags the window
// sets, the display lists, the frame slots, the presentation's state, the window's size.
void prepare_test_window();

// Each test in the window: skipped with the reason when there is none, the window prepared
// before it, the presentation's images freed and any suspension lifted after it.
class window_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A frame whose pixels tell their row and column; a frame of one colour.
std::vector<std::uint32_t> row_coloured_frame();
std::vector<std::uint32_t> plain_frame(std::uint32_t colour);
// Leaves a finished frame in a slot as the producer does: pixels, change marks against the
// frame of base_sequence (0: every row new), then ready. Returns its sequence.
std::int64_t post_frame(const std::vector<std::uint32_t>& pixels, std::int64_t base_sequence,
                        const std::vector<std::uint8_t>& changed_rows);

// The frame texture's pixels, top row first.
std::vector<std::uint32_t> frame_texture_pixels();
// The window's back buffer, top row first as the frame's rows run.
std::vector<std::uint32_t> back_buffer_pixels();
// What the window shows on the screen, read from the X server.
std::vector<std::uint32_t> shown_pixels();
// The rows (as "first-last" runs) in which got differs from expected in colour, "" when
// none: a failure then says where the picture went wrong rather than dumping a megabyte.
std::string differing_rows(const std::vector<std::uint32_t>& got,
                           const std::vector<std::uint32_t>& expected);
