// SPDX-License-Identifier: GPL-2.0-or-later
// The GL half of a presentation pass, run for real: the program's own window made by
// create_window on an X server (CTest runs this under Xvfb), frames posted into the frame
// slots as the producer leaves them, present_frame run as the display callback runs it,
// and the results read back from GL: the frame texture with glGetTexImage, the window's
// buffers with glReadPixels. Without an X server every test is skipped with the reason.
#include <GL/glew.h>
// GLEW before the other GL headers: it must see them before anything else includes them.
#include <gtest/gtest.h>
// GoogleTest before Xlib, whose None macro breaks its type lists.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/presentation.h"
#include "runtime/display/presentation_drawing.h"
#include "runtime/display/window_loop.h"
#include "runtime/platform/window_buffers_x11.h"

namespace {

constexpr std::int32_t frame_width = 640;
constexpr std::int32_t frame_height = 400;

// 0: not tried yet, 1: the window exists, -1: no X server to make it on.
std::int32_t window_made = 0;
void draw_nothing() {}

void note_reshape(int width, int height) {
    note_window_reshape(width, height);
    set_render_mode(0);
}

// On the screen, and all of it: the server gives no pixels of a window that are not.
bool window_viewable() {
    Display* display = glXGetCurrentDisplay();
    const auto window = static_cast<Window>(glXGetCurrentDrawable());
    XWindowAttributes attributes{};
    int x = -1;
    int y = -1;
    Window child = 0;
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable &&
           XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y,
                                 &child) != 0 &&
           x >= 0 && y >= 0;
}

// The window is made once per process (the toolkit can be set up only once) and kept for
// every test. Tests read what it shows from the X server, which has nothing to give until
// the window is on the screen.
bool make_window() {
    if (window_made != 0) {
        return window_made == 1;
    }
    window_made = -1;
    Display* probe = XOpenDisplay(nullptr);
    if (probe == nullptr) {
        return false;
    }
    // Without GLX the toolkit would end the process rather than report it.
    int glx_error_base = 0;
    int glx_event_base = 0;
    const bool has_glx = glXQueryExtension(probe, &glx_error_base, &glx_event_base) != 0;
    XCloseDisplay(probe);
    if (!has_glx) {
        return false;
    }
    static char program_name[] = "presentation_gl_test";
    char* argv[] = {program_name, nullptr};
    int argc = 1;
    create_window(&argc, argv);
    // The toolkit refuses to show a window without a display callback.
    glutDisplayFunc(draw_nothing);
    glutReshapeFunc(note_reshape);
    // The toolkit's default places the window's border, and so part of it, off the screen.
    glutPositionWindow(0, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!window_viewable() && std::chrono::steady_clock::now() < deadline) {
        glutMainLoopEvent();
    }
    window_made = window_viewable() ? 1 : -1;
    return window_made == 1;
}

// A frame of rows of one colour each, or a given colour throughout.
std::vector<std::uint32_t> row_coloured_frame() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(frame_width * frame_height));
    for (std::int32_t y = 0; y < frame_height; ++y) {
        for (std::int32_t x = 0; x < frame_width; ++x) {
            // Rows and columns both tell: a frame turned over or shifted shows.
            pixels[static_cast<std::size_t>(y * frame_width + x)] =
                0xFF000000u | static_cast<std::uint32_t>(y) << 8 |
                static_cast<std::uint32_t>(x % 256);
        }
    }
    return pixels;
}

std::vector<std::uint32_t> plain_frame(std::uint32_t colour) {
    return std::vector<std::uint32_t>(static_cast<std::size_t>(frame_width * frame_height), colour);
}

// Leaves a finished frame in a slot as the producer does: pixels, change marks against the
// frame of base_sequence (0: every row new), then ready. Returns its sequence.
std::int64_t post_frame(const std::vector<std::uint32_t>& pixels, std::int64_t base_sequence,
                        const std::vector<std::uint8_t>& changed_rows) {
    const std::int32_t index = claim_slot();
    if (index < 0) {
        ADD_FAILURE() << "no slot free";
        return 0;
    }
    frame_slot& slot = frame_slots[index];
    const std::int32_t bytes = frame_width * frame_height * 4;
    if (slot.capacity < bytes) {
        delete[] slot.pixels;
        slot.pixels = new std::uint32_t[pixels.size()];
        slot.capacity = bytes;
    }
    std::copy(pixels.begin(), pixels.end(), slot.pixels);
    slot.width = frame_width;
    slot.height = frame_height;
    slot.base_sequence = base_sequence;
    slot.changed_rows = changed_rows;
    const std::int64_t sequence = frame_sequence.fetch_add(1) + 1;
    slot.sequence.store(sequence);
    last_produced.store(sequence);
    slot.state.store(slot_ready);
    return sequence;
}

// The frame texture's pixels, top row first.
std::vector<std::uint32_t> frame_texture_pixels() {
    const hardware_image* image = hardware_image_at(presentation_pass.frame_texture);
    if (image == nullptr || image->texture == 0) {
        ADD_FAILURE() << "no frame texture";
        return {};
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image->width * image->height));
    glBindTexture(GL_TEXTURE_2D, image->texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    // Bound behind the cache's back.
    gl_cache.bound_image = -1;
    return pixels;
}

// The window's back buffer as frame_width x frame_height pixels, top row first as the
// frame's rows run.
std::vector<std::uint32_t> back_buffer_pixels() {
    std::vector<std::uint32_t> bottom_up(static_cast<std::size_t>(frame_width * frame_height));
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, frame_width, frame_height, GL_BGRA, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<std::uint32_t> pixels(bottom_up.size());
    for (std::int32_t y = 0; y < frame_height; ++y) {
        std::copy_n(bottom_up.begin() + (frame_height - 1 - y) * frame_width, frame_width,
                    pixels.begin() + y * frame_width);
    }
    return pixels;
}

// What the window shows on the screen, read from the X server as a person would see it:
// the front buffer is the window itself, which GL need not let read back.
std::vector<std::uint32_t> shown_pixels() {
    glFinish();
    Display* display = glXGetCurrentDisplay();
    const auto window = static_cast<Window>(glXGetCurrentDrawable());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(frame_width * frame_height));
    XImage* image = XGetImage(display, window, 0, 0, frame_width, frame_height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        ADD_FAILURE() << "the window cannot be read";
        return pixels;
    }
    for (std::int32_t y = 0; y < frame_height; ++y) {
        for (std::int32_t x = 0; x < frame_width; ++x) {
            pixels[static_cast<std::size_t>(y * frame_width + x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y));
        }
    }
    XDestroyImage(image);
    return pixels;
}

// The rows (as "first-last" runs) in which got differs from expected, "" when none: a
// failure then says where the picture went wrong rather than dumping a megabyte.
std::string differing_rows(const std::vector<std::uint32_t>& got,
                           const std::vector<std::uint32_t>& expected) {
    if (got.size() != expected.size()) {
        return "sizes differ";
    }
    std::string runs;
    std::int32_t run_start = -1;
    for (std::int32_t y = 0; y <= frame_height; ++y) {
        bool differs = false;
        for (std::int32_t x = 0; y < frame_height && x < frame_width && !differs; ++x) {
            const auto at = static_cast<std::size_t>(y * frame_width + x);
            // Alpha is whatever the window's visual keeps.
            differs = (got[at] & 0xFFFFFFu) != (expected[at] & 0xFFFFFFu);
        }
        if (differs && run_start == -1) {
            run_start = y;
        } else if (!differs && run_start != -1) {
            runs += " " + std::to_string(run_start) + "-" + std::to_string(y - 1);
            run_start = -1;
        }
    }
    return runs;
}

class presentation_gl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!make_window()) {
            GTEST_SKIP() << "no X server with GLX to make the window on (DISPLAY unset or "
                            "unreachable)";
        }
        // The test main put the run flags and the slots back as at process start; the
        // context's answers are the window's.
        window_exists.store(1);
        fbo_supported.store(context_has_extension("GL_EXT_framebuffer_object") ? 1 : 0);
        create_display_lists();
        initialise_frame_slots();
        reset_presentation_for_tests();
        reset_presentation_drawing_for_tests();
        note_window_reshape(frame_width, frame_height);
        window_state.reshape_pending = 0;
        window_state.redraw_requested = 0;
        suspended.store(0);
    }

    void TearDown() override {
        if (window_made != 1) {
            return;
        }
        suspended.store(0);
        for (std::int32_t image :
             {presentation_pass.frame_texture, presentation_pass.bar_texture}) {
            if (image != 0) {
                free_hardware_img(image);
            }
        }
    }
};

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

}  // namespace
