// SPDX-License-Identifier: GPL-2.0-or-later
// The GL half of a presentation pass, run for real in the program's own window: frames
// posted into the frame slots, present_frame run as the display callback runs it, and the
// results read back from GL and the X server: the frame texture with glGetTexImage, the
// back buffer with glReadPixels, the window as shown. Without an X server every test is
// skipped with the reason.
#include <GL/glew.h>
// GLEW before the other GL headers: it must see them before anything else includes them.
#include <gtest/gtest.h>

#include <GL/glx.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/presentation.h"
#include "runtime/display/presentation_drawing.h"
#include "runtime/platform/partial_present_x11.h"
#include "runtime/platform/window_buffers_x11.h"
#include "tests/support/test_window.h"

namespace {

constexpr std::int32_t frame_width = test_frame_width;
constexpr std::int32_t frame_height = test_frame_height;

class presentation_gl : public window_test {};

TEST_F(presentation_gl, only_the_changed_rows_reach_the_texture) {
    struct upload_case {
        const char* name;
        bool based_on_shown_frame;  // base_sequence names the frame the texture holds
        std::vector<std::int32_t> changed;
        std::size_t marks;                       // entries in changed_rows
        std::vector<std::int32_t> expected_new;  // rows showing the new frame
    };
    std::vector<std::int32_t> all_rows;
    for (std::int32_t y = 0; y < frame_height; ++y) {
        all_rows.push_back(y);
    }
    const upload_case cases[] = {
        {"a run and a single row", true, {10, 11, 12, 300}, frame_height, {10, 11, 12, 300}},
        {"the first and last rows", true, {0, 399}, frame_height, {0, 399}},
        {"no row", true, {}, frame_height, {}},
        // Marks against another frame say nothing about the texture: all of it is sent.
        {"marks against an older frame", false, {5}, frame_height, all_rows},
        {"marks of the wrong length", true, {5}, 10, all_rows},
    };
    const std::uint32_t old_colour = 0xFF204060u;
    const std::uint32_t new_colour = 0xFFA0C0E0u;
    for (const upload_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t shown = post_frame(plain_frame(old_colour), 0, {});
        present_frame();
        ASSERT_EQ(frame_texture_pixels(), plain_frame(old_colour));
        const std::int32_t texture = presentation_pass.frame_texture;

        std::vector<std::uint8_t> marks(c.marks, 0);
        for (std::int32_t y : c.changed) {
            marks[static_cast<std::size_t>(y)] = 1;
        }
        post_frame(plain_frame(new_colour), c.based_on_shown_frame ? shown : shown - 1, marks);
        present_frame();
        EXPECT_EQ(presentation_pass.frame_texture, texture) << "refilled in place";

        std::vector<std::uint32_t> expected = plain_frame(old_colour);
        for (std::int32_t y : c.expected_new) {
            std::fill_n(expected.begin() + y * frame_width, frame_width, new_colour);
        }
        EXPECT_EQ(differing_rows(frame_texture_pixels(), expected), "");
    }
}

TEST_F(presentation_gl, a_pass_puts_the_frame_into_the_window) {
    // The block copy and the textured rectangle must give the same pixels.
    struct copy_case {
        const char* name;
        std::int32_t blit_available;
        bool copied;  // the frame texture gained a framebuffer to copy from
    };
    const copy_case cases[] = {
        {"copied as a block", 1, true},
        {"drawn as a rectangle", 0, false},
    };
    const std::vector<std::uint32_t> frame = row_coloured_frame();
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.blit_available == 1 && !context_has_extension("GL_EXT_framebuffer_blit")) {
            std::cout << "the context has no framebuffer blit; block copy not checked\n";
            continue;
        }
        reset_presentation_for_tests();
        presentation_pass.blit_available = c.blit_available;
        // Held back so that the back buffer keeps what the pass drew.
        suspended.store(1);
        post_frame(frame, 0, {});
        present_frame();
        ASSERT_TRUE(presentation_pass.swap_skipped);
        EXPECT_EQ(differing_rows(back_buffer_pixels(), frame), "");
        const hardware_image* image = hardware_image_at(presentation_pass.frame_texture);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->framebuffer != 0, c.copied);
        suspended.store(0);
        // Swapped in by the next pass: the window shows it.
        present_frame();
        EXPECT_FALSE(presentation_pass.swap_skipped);
        EXPECT_EQ(differing_rows(shown_pixels(), frame), "");
        free_hardware_img(presentation_pass.frame_texture);
        presentation_pass.frame_texture = 0;
    }
}

TEST_F(presentation_gl, the_swap_waits_while_the_program_is_suspended) {
    const std::vector<std::uint32_t> before = plain_frame(0xFF102030u);
    const std::vector<std::uint32_t> during = plain_frame(0xFFF0E0D0u);
    post_frame(before, 0, {});
    present_frame();
    ASSERT_EQ(differing_rows(shown_pixels(), before), "");

    suspended.store(1);
    post_frame(during, 0, {});
    present_frame();
    EXPECT_TRUE(presentation_pass.swap_skipped);
    EXPECT_EQ(differing_rows(shown_pixels(), before), "") << "swapped while suspended";
    EXPECT_FALSE(presentation_due()) << "nothing to swap in while still suspended";
    present_frame();
    EXPECT_EQ(differing_rows(shown_pixels(), before), "") << "swapped while suspended";

    suspended.store(0);
    EXPECT_TRUE(presentation_due()) << "the held-back swap is owed";
    // No new frame: the pass draws the frame shown and swaps it in.
    present_frame();
    EXPECT_FALSE(presentation_pass.swap_skipped);
    EXPECT_EQ(differing_rows(shown_pixels(), during), "");
    EXPECT_FALSE(presentation_due());
}

// A screen waiting for a key produces frames that change nothing; drawing and swapping
// for each would keep a core busy.
TEST_F(presentation_gl, a_pass_with_nothing_new_draws_nothing) {
    const std::vector<std::uint32_t> frame = row_coloured_frame();
    post_frame(frame, 0, {});
    present_frame();
    // A mark in the back buffer, which a pass that draws would clear and draw over.
    const std::vector<std::uint32_t> mark = plain_frame(0xFFFF0000u);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // The producer found nothing changed: the count moves on, no frame is finished.
    last_produced.fetch_add(1);
    EXPECT_FALSE(presentation_due());
    present_frame();
    EXPECT_EQ(differing_rows(back_buffer_pixels(), mark), "") << "drawn again";
    EXPECT_EQ(differing_rows(shown_pixels(), frame), "");
}

// The window may change size between a pass's plan and its rectangle copy, which then
// asks for rows the back buffer does not have: the server refuses the copy (BadValue).
// That must neither end the process nor leave the window as it is: what the window shows
// is not known any more, and the next pass presents the frame whole.
TEST_F(presentation_gl, a_rectangle_copy_the_window_does_not_hold_fails_harmlessly) {
    if (!rectangle_present_offered()) {
        GTEST_SKIP() << "the context offers no rectangle copy";
    }
    const std::vector<std::uint32_t> frame = row_coloured_frame();
    post_frame(frame, 0, {});
    present_frame();
    ASSERT_EQ(differing_rows(shown_pixels(), frame), "");
    // The window comes to show something other than what the presentation believes, as
    // after a refused copy; then a copy beyond the window's rows, as one planned for a
    // larger window would be.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    swap_window_buffers();
    present_rectangle(0, 0, frame_width, frame_height * 4);
    XSync(glXGetCurrentDisplay(), False);
    EXPECT_TRUE(rectangle_copy_failed()) << "the refused copy was not noticed";
    EXPECT_TRUE(presentation_due()) << "no pass is owed after a refused copy";
    present_frame();
    EXPECT_FALSE(rectangle_copy_failed());
    EXPECT_EQ(differing_rows(shown_pixels(), frame), "");
}

}  // namespace
