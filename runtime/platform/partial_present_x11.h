// SPDX-License-Identifier: GPL-2.0-or-later
// Partial presentation under GLX: a rectangle of the back buffer copied to the window
// (GLX_MESA_copy_sub_buffer), the age of the back buffer after a swap (GLX_EXT_buffer_age),
// and the whole swap that every GL offers. Main thread, with the window's GL context current.
#pragma once

#include <cstdint>

// Asks the current context's display and screen which of the two extensions they offer;
// the answers hold for the context's life. Call once the window's context is current.
void probe_partial_present();
// Whether a rectangle can be copied to the window; false before the probe.
bool rectangle_present_offered();
// Whether the driver tells the back buffer's age; false before the probe.
bool buffer_age_offered();
// Copies the rectangle of the back buffer to the window, in GL window coordinates (origin
// at the bottom-left). The back buffer keeps its content. Only when offered.
void present_rectangle(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
// The back buffer's age: 1 when it holds the frame last swapped in, n when the frame
// swapped n swaps ago, 0 when its content is not defined or the age is not offered.
std::int32_t back_buffer_age();
// The whole back buffer shown, by the toolkit's swap.
void present_whole_window();
// Forgets the probe (the next context is probed afresh).
void reset_partial_present_for_tests();
