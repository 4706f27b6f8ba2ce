// SPDX-License-Identifier: GPL-2.0-or-later
// Partial presentation under GLX: a rectangle of the back buffer copied to the window
// (GLX_MESA_copy_sub_buffer) and the age of the back buffer after a swap
// (GLX_EXT_buffer_age). The whole swap is window_buffers_x11's. Main thread, with the
// window's GL context current.
#pragma once

#include <cstdint>

struct _XDisplay;

// Whether a rectangle can be copied to the window. The first question of the two asks the
// current context's display and screen, whose answers hold for the context's life.
bool rectangle_present_offered();
// Whether the driver tells the back buffer's age.
bool buffer_age_offered();
// Copies the rectangle of the back buffer to the window, in GL window coordinates (origin
// at the bottom-left). The back buffer keeps its content. Only when offered. A copy that
// the window no longer holds (resized since the plan) fails harmlessly: see below.
void present_rectangle(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
// The X error handler's question: whether the error with this serial on this connection
// answers the last copy's requests; if so it is noted as a failed copy. Any thread, inside
// Xlib (talks to no server).
bool claim_failed_rectangle_copy(_XDisplay* display, unsigned long serial);
// Whether a copy failed since the last take: the window shows what it showed before it,
// and neither buffer's content is known. Any thread.
bool rectangle_copy_failed();
// The same, clearing the report in the same step. Main thread.
bool take_rectangle_copy_failure();
// The back buffer's age: 1 when it holds the frame last swapped in, n when the frame
// swapped n swaps ago, 0 when its content is not defined or the age is not offered.
std::int32_t back_buffer_age();
// Forgets the answers (the next context is asked afresh).
void reset_partial_present_for_tests();
