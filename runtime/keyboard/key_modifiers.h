// SPDX-License-Identifier: GPL-2.0-or-later
// The modifier bits that go with a key wherever it comes from: the window's events
// (GLUT's values, window_key_events.h) and the terminal's keys (terminal_keys.h).
#pragma once

#include <cstdint>

inline constexpr std::int32_t modifier_shift = 1;
inline constexpr std::int32_t modifier_ctrl = 2;
inline constexpr std::int32_t modifier_alt = 4;
