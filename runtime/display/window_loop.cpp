// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/window_loop.h"

#include <GL/glew.h>
// GLEW first: it must see the GL headers before anything else includes them.
#include <GL/freeglut.h>
#include <GL/glx.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/core/process_end.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/presentation.h"
#include "runtime/display/presentation_drawing.h"
#include "runtime/display/program_icon.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/window_key_events.h"
#include "runtime/platform/sleep.h"
#include "runtime/platform/window_hook_x11.h"
#include "runtime/platform/window_identity_x11.h"
#include "runtime/platform/x_errors.h"

namespace {

constexpr std::int32_t first_refresh_ms = 8;
constexpr std::int32_t idle_refresh_ms = 100;
constexpr std::int32_t hook_close = 1;
// What the toolkit's callbacks leave for one another. Main thread.
struct window_loop_state {
    // Set once the close button has been pressed. FreeGLUT destroys its window right after
    // the close callback and ends the process with status 1 when a redisplay is then
    // requested for it, so from here on nothing may touch the window.
    bool window_closing = false;
    // The resize report that a program could query (width, height, flag set to -1 per
    // report).
    std::int32_t resize_report[3] = {0, 0, 0};
};
window_loop_state loop;

// Closed by the user, or destroyed by another client: either way the process is ending and
// the window must not be drawn into.
bool window_lost() {
    return loop.window_closing || watched_window_gone();
}

void refresh_timer(int) {
    if (window_lost()) {
        return;
    }
    // A redisplay costs the toolkit a context switch even when nothing is drawn.
    const bool due = presentation_due();
    if (due) {
        glutPostRedisplay();
    }
    // The period is waited in the toolkit's loop alone: a sleep here would block the loop
    // and wake the processor a second time per period. New frames announce themselves
    // through the window hook, so while nothing is due the timer only has to catch what no
    // notice reports (a full-screen change, a swap held back during Pause) and ticks slowly.
    auto period = static_cast<std::int32_t>(1000.0 / refresh_rate);
    const std::int32_t wait = due ? period : idle_refresh_ms;
    glutTimerFunc(static_cast<unsigned int>(wait > 0 ? wait : 1), refresh_timer, 0);
}

void display_callback() {
    if (!window_lost()) {
        present_frame();
    }
}

void character_down(unsigned char key, int, int) {
    character_key_event(key, true, glutGetModifiers());
}

void character_up(unsigned char key, int, int) {
    character_key_event(key, false, glutGetModifiers());
}

void special_down(int key, int, int) {
    special_key_event(key, true, glutGetModifiers());
}

void special_up(int key, int, int) {
    special_key_event(key, false, glutGetModifiers());
}

void reshape(int width, int height) {
    loop.resize_report[0] = width;
    loop.resize_report[1] = height;
    loop.resize_report[2] = -1;
    note_window_reshape(width, height);
    set_render_mode(0);
}

void close_requested() {
    loop.window_closing = true;
    window_event_hook(hook_close, 0, 0);
}

void ask_toolkit_for_size(std::int32_t width, std::int32_t height) {
    glutReshapeWindow(width, height);
    glutPostRedisplay();
}

void toolkit_full_screen() {
    glutFullScreen();
}

constexpr window_sizing_calls toolkit_sizing = {hold_window_size, ask_toolkit_for_size,
                                                toolkit_full_screen};

}  // namespace

void create_window(int* argc, char** argv) {
    install_x_error_handlers();
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 400);
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
        // Ending without a word would leave the user to guess what failed.
        std::fputs("The X display offers no double-buffered RGBA mode with a depth buffer.\n",
                   stderr);
        end_process(1);
    }
    // The close button only records an exit request; the frame thread ends the process.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutCreateWindow("Untitled");
    window_exists.store(1);
    const std::vector<std::uint32_t> icon = window_icon_cardinals();
    set_window_identity("grease-on-the-gravel", icon.data(), icon.size());
    // The user may not resize the window: told so, a window manager gives it no handle.
    hold_window_size(window_state.frame_width, window_state.frame_height);
    GLenum result = glewInit();
    if (result != GLEW_OK) {
        show_alert(reinterpret_cast<const char*>(glewGetErrorString(result)));
    }
    fbo_supported.store(glewIsSupported("GL_EXT_framebuffer_object") ? 1 : 0);
}

void register_window_callbacks() {
    glutDisplayFunc(display_callback);
    glutTimerFunc(first_refresh_ms, refresh_timer, 0);
    glutKeyboardFunc(character_down);
    glutKeyboardUpFunc(character_up);
    glutSpecialFunc(special_down);
    glutSpecialUpFunc(special_up);
    glutReshapeFunc(reshape);
    glutCloseFunc(close_requested);
}

void run_window_loop() {
    register_window_callbacks();
    // The new window's drawable is current; its id is the X window the hook watches.
    start_window_hook(static_cast<unsigned long>(glXGetCurrentDrawable()));
    glutMainLoop();
    // The toolkit leaves its loop only once its window is gone; the frame thread's
    // shutdown ends the process.
    for (;;) {
        sleep_ms(1000);
    }
}

void apply_window_sizing(std::int32_t frame_width, std::int32_t frame_height) {
    size_window_for_frame(frame_width, frame_height, toolkit_sizing);
}

void reset_window_loop_for_tests() {
    loop = window_loop_state{};
}
