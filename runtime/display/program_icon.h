// SPDX-License-Identifier: GPL-2.0-or-later
// The program's icon, drawn from the game's own look: the two G's of "Grease on the Gravel"
// as two text cells of the built-in 8 x 16 font, bright white and light grey on black, the
// colours of the text page. Two cells make a 16 x 16 square, so every size is that square
// enlarged by a whole factor and keeps the hard pixel edges of the screen. The installed
// icon files (packaging/make_icon.cpp) and the window's own icon are drawn by this one rule.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr std::int32_t icon_base_size = 16;

// Colour of pixel (x, y), 0x00RRGGBB, of the icon drawn size x size, size a positive
// multiple of icon_base_size and x, y inside it.
std::uint32_t icon_pixel(std::int32_t size, std::int32_t x, std::int32_t y);

// The icon in the sizes a desktop asks a window for (16 to 128 pixels square), each as its
// width, its height and its opaque pixels 0xFFRRGGBB, top row first: the form of the
// _NET_WM_ICON property.
std::vector<std::uint32_t> window_icon_cardinals();
