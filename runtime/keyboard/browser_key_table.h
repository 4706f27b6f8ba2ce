// SPDX-License-Identifier: GPL-2.0-or-later
// The keys of a web page that type no character, by their DOM code, with the runtime's key
// code for each: the same codes the window's special keys give.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/keyboard/key_intake.h"

struct page_key {
    std::string_view name;
    std::int32_t code;
};

// By DOM code. The keypad's Enter types a carriage return as the main Enter does.
// clang-format off
inline constexpr std::array<page_key, 40> page_keys_by_position{{
    {"F1", 0x3B00}, {"F2", 0x3C00}, {"F3", 0x3D00}, {"F4", 0x3E00}, {"F5", 0x3F00},
    {"F6", 0x4000}, {"F7", 0x4100}, {"F8", 0x4200}, {"F9", 0x4300}, {"F10", 0x4400},
    {"F11", 0x8500}, {"F12", 0x8600},
    {"ArrowLeft", 0x4B00}, {"ArrowUp", 0x4800}, {"ArrowRight", 0x4D00}, {"ArrowDown", 0x5000},
    {"PageUp", 0x4900}, {"PageDown", 0x5100}, {"Home", 0x4700}, {"End", 0x4F00},
    {"Insert", insert_key}, {"Delete", delete_key},
    {"ShiftLeft", left_shift_key}, {"ShiftRight", right_shift_key},
    {"ControlLeft", left_ctrl_key}, {"ControlRight", right_ctrl_key},
    {"AltLeft", left_alt_key}, {"AltRight", right_alt_key},
    {"Enter", 13}, {"NumpadEnter", 13}, {"Tab", 9}, {"Backspace", 8}, {"Escape", 27},
    {"Space", 32},
    {"CapsLock", 0}, {"NumLock", 0}, {"ScrollLock", 0},
    {"MetaLeft", 0}, {"MetaRight", 0}, {"ContextMenu", 0},
}};

// The keypad with Num Lock off, by the DOM key it then reports.
inline constexpr std::array<page_key, 10> keypad_keys_by_meaning{{
    {"Home", 0x4700}, {"ArrowUp", 0x4800}, {"PageUp", 0x4900}, {"ArrowLeft", 0x4B00},
    {"ArrowRight", 0x4D00}, {"End", 0x4F00}, {"ArrowDown", 0x5000}, {"PageDown", 0x5100},
    {"Insert", insert_key}, {"Delete", delete_key},
}};
// clang-format on
