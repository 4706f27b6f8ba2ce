// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/test_window.h"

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

#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/presentation.h"
#include "runtime/display/presentation_drawing.h"
#include "runtime/display/window_loop.h"
#include "runtime/platform/display_x11.h"
#include "runtime/platform/partial_present_x11.h"
#include "runtime/platform/window_buffers_x11.h"

namespace {

constexpr std::int32_t frame_width = test_frame_width;
constexpr std::int32_t frame_height = test_frame_height;

// 0: not tried yet, 1: the window exists, -1: no X server to make it on.
std::int32_t window_made = 0;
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

}  // namespace

// The window is made once per process (the toolkit can be set up only once) and kept for
// every test. Tests read what it shows from the X server, which has nothing to give until
// the window is on the screen.
bool make_test_window() {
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
    // The toolkit refuses to show a window without a display callback; the loop's own
    // draw only when a test runs the toolkit's events.
    register_window_callbacks();
    // The toolkit's default places the window's border, and so part of it, off the screen.
    glutPositionWindow(0, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!window_viewable() && std::chrono::steady_clock::now() < deadline) {
        glutMainLoopEvent();
    }
    window_made = window_viewable() ? 1 : -1;
    return window_made == 1;
}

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

// Read as a person would see it: the front buffer is the window itself, which GL need not
// let read back.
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

void prepare_test_window() {
    // The test main put the run flags and the slots back as at process start; the
    // context's answers are the window's.
    window_exists.store(1);
    fbo_supported.store(context_has_extension("GL_EXT_framebuffer_object") ? 1 : 0);
    create_display_lists();
    initialise_frame_slots();
    reset_presentation_for_tests();
    reset_presentation_drawing_for_tests();
    reset_window_loop_for_tests();
    reset_partial_present_for_tests();
    reset_x_display_for_tests();
    note_window_reshape(frame_width, frame_height);
    window_state.reshape_pending = 0;
    window_state.redraw_requested = 0;
    suspended.store(0);
}

void window_test::SetUp() {
    if (!make_test_window()) {
        GTEST_SKIP() << "no X server with GLX to make the window on (DISPLAY unset or "
                        "unreachable)";
    }
    prepare_test_window();
}

void window_test::TearDown() {
    if (!make_test_window()) {
        return;
    }
    suspended.store(0);
    for (std::int32_t image : {presentation_pass.frame_texture, presentation_pass.bar_texture}) {
        if (image != 0) {
            free_hardware_img(image);
        }
    }
}
