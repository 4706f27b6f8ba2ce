// SPDX-License-Identifier: GPL-2.0-or-later
// What lets a desktop name the window and match it to the program's menu entry and icon:
// WM_CLASS (which the desktop entry's StartupWMClass names) and _NET_WM_ICON. FreeGLUT sets
// neither as a desktop wants them, so they are set on its window once it exists.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets WM_CLASS to name as both instance and class, and _NET_WM_ICON to icon: for each size,
// its width, its height and then its pixels as 0xAARRGGBB, top row first. Acts on the
// drawable of the current GLX context through that context's display connection. Returns
// false, changing nothing, when no GLX drawable is current. Main thread.
bool set_window_identity(const char* name, const std::uint32_t* icon, std::size_t count);
