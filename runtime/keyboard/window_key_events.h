// SPDX-License-Identifier: GPL-2.0-or-later
// The window's key events as key codes: GLUT's character keys and special keys (and the
// terminal's keys, which terminal_keys delivers in the same form) become the key codes that
// key_down and key_up take (key_intake.h).
#pragma once

#include <cstdint>

// The modifier bits of character_key_event and special_key_event.
#include "runtime/keyboard/key_modifiers.h"

// The window's character keys (low 8 bits of the character) and special keys (GLUT key
// numbers; unknown numbers are ignored), with the modifiers held at the time. Main thread.
void character_key_event(std::uint8_t character, bool down, std::int32_t modifiers);
void special_key_event(std::int32_t key, bool down, std::int32_t modifiers);
