// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "runtime/keyboard/browser_keys.h"
#include "runtime/keyboard/key_intake.h"

namespace {

struct page_key_case {
    const char* code;
    const char* key;
    bool ctrl;
    std::int32_t expected;
};

// What the page's key events become: the same codes the window's keys give.
constexpr page_key_case page_key_cases[] = {
    {"KeyA", "a", false, 'a'},
    {"KeyA", "A", false, 'A'},
    // Ctrl does not turn letters into control characters here: the keyboard does that
    // from the held Ctrl, as for the window.
    {"KeyA", "a", true, 'a'},
    {"Digit1", "!", false, '!'},
    {"Space", " ", false, 32},
    {"Enter", "Enter", false, 13},
    {"NumpadEnter", "Enter", false, 13},
    {"Tab", "Tab", false, 9},
    {"Backspace", "Backspace", false, 8},
    {"Escape", "Escape", false, 27},
    {"F1", "F1", false, 0x3B00},
    {"F10", "F10", false, 0x4400},
    {"F11", "F11", false, 0x8500},
    {"F12", "F12", false, 0x8600},
    {"ArrowUp", "ArrowUp", false, 0x4800},
    {"ArrowLeft", "ArrowLeft", true, 0x4B00},
    {"PageDown", "PageDown", false, 0x5100},
    {"Home", "Home", false, 0x4700},
    {"Insert", "Insert", false, insert_key},
    {"Delete", "Delete", false, delete_key},
    {"ShiftLeft", "Shift", false, left_shift_key},
    {"ShiftRight", "Shift", false, right_shift_key},
    {"ControlLeft", "Control", true, left_ctrl_key},
    {"ControlRight", "Control", true, right_ctrl_key},
    {"AltLeft", "Alt", false, left_alt_key},
    {"AltRight", "AltGraph", false, right_alt_key},
    {"Pause", "Pause", false, pause_key},
    {"Pause", "Pause", true, break_key},
    {"ScrollLock", "Cancel", true, break_key},
    // The keypad types digits with Num Lock on and moves the cursor with it off.
    {"Numpad7", "7", false, '7'},
    {"Numpad7", "Home", false, 0x4700},
    {"Numpad8", "ArrowUp", false, 0x4800},
    {"NumpadDecimal", "Delete", false, delete_key},
    {"NumpadAdd", "+", false, '+'},
    {"Numpad5", "Clear", false, 0},
    // The lock keys' state comes with every key event instead.
    {"CapsLock", "CapsLock", false, 0},
    {"NumLock", "NumLock", false, 0},
    {"ScrollLock", "ScrollLock", false, 0},
    {"MetaLeft", "Meta", false, 0},
    // Latin-1 characters are their own codes; others are not typed at all.
    {"Digit3", "\xC2\xA3", false, 0xA3},
    {"KeyE", "\xC3\xA9", false, 0xE9},
    {"KeyE", "\xE2\x82\xAC", false, 0},
    {"BracketLeft", "Dead", false, 0},
    {"KeyQ", "Process", false, 0},
    {"Unidentified", "Unidentified", false, 0},
};

TEST(page_key_code, gives_the_window_s_key_codes) {
    for (const page_key_case& key : page_key_cases) {
        EXPECT_EQ(page_key_code(key.code, key.key, key.ctrl), key.expected)
            << "code " << key.code << ", key " << key.key << (key.ctrl ? ", Ctrl" : "");
    }
}

}  // namespace
