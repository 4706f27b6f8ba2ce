// SPDX-License-Identifier: GPL-2.0-or-later
// The window and its event loop: FreeGLUT owns the main thread from the window's creation
// on; every window event reaches the runtime through a callback here. The full-screen
// state and the hook entry points are plain runtime state (window_state.h) so that the
// keyboard code and headless tests can use them without a window.
#pragma once

#include <cstdint>

#include "runtime/display/window_state.h"

// Creates the 640 x 400 window titled "Untitled" and sets
// window_exists and fbo_supported. Ends the process with status 1 when the display mode is
// not possible. Main thread.
void create_window(int* argc, char** argv);
// Registers the callbacks, starts the window hook and runs the toolkit's loop. Never
// returns; the frame thread ends the process. Main thread.
[[noreturn]] void run_window_loop();
// The toolkit callbacks that make up the window loop: drawing, the refresh timer, keys,
// reshape and close. Tests register them to run the loop one event at a time. Main thread,
// after create_window.
void register_window_callbacks();
// Called by present_frame before it draws: returns the window to the frame's size in
// windowed mode and carries out a pending full-screen request. Main thread.
void apply_window_sizing(std::int32_t frame_width, std::int32_t frame_height);

// Test seam: the event loop's callbacks as before the window was made (not closing).
void reset_window_loop_for_tests();
