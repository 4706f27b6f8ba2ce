// SPDX-License-Identifier: GPL-2.0-or-later
// Keys of a web page: a DOM key event names the key by where it sits on the keyboard (code,
// e.g. "KeyA", "Numpad7", "ShiftLeft") and by what it types (key, e.g. "a", "Home", "Shift").
// They become the runtime's key codes as the window's keys do: characters by what they type,
// the other keys by where they sit.
#pragma once

#include <cstdint>
#include <string_view>

// The key code that key_down and key_up take for a DOM key event, or 0 when the runtime does
// not take the key (the lock keys, whose state the page reports instead; keys that type
// nothing of the character set; dead keys). ctrl: the event's Ctrl state, which turns Pause
// into Break as on a PC keyboard.
std::int32_t page_key_code(std::string_view code, std::string_view key, bool ctrl);
