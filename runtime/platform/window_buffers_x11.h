// SPDX-License-Identifier: GPL-2.0-or-later
// What presenting a frame asks of the window system beyond GL itself: showing the drawn
// back buffer and asking what the current context offers. Another platform supplies its
// own file behind this header. Main thread, with the window's GL context current.
#pragma once

// Shows the back buffer of the window whose context is current.
void swap_window_buffers();
// Whether the current context offers the GL extension named (e.g. "GL_EXT_framebuffer_blit").
bool context_has_extension(const char* name);
