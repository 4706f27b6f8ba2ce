// SPDX-License-Identifier: GPL-2.0-or-later
// The window's key events. The toolkit reports a key already turned into a character by
// the keyboard layout, and with Ctrl into a control character; the program expects the key
// itself, so the translation back is kept apart from the intake that every key goes
// through, whatever delivered it.
#include "runtime/keyboard/window_key_events.h"

#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/special_key_table.h"

void character_key_event(std::uint8_t character, bool down, std::int32_t modifiers) {
    std::int32_t code = character;
    if ((modifiers & modifier_ctrl) != 0) {
        // Ctrl turns letters into control characters before the window sees them; the
        // program expects the letter, and Ctrl+Enter arrives as line feed.
        if (code == 10) {
            code = 13;
        } else if (code >= 1 && code <= 26) {
            code += (modifiers & modifier_shift) != 0 ? 64 : 96;
        }
    }
    if (code == 127) {
        code = delete_key;
    }
    if (down) {
        key_down(code);
    } else {
        key_up(code);
    }
}

void special_key_event(std::int32_t key, bool down, std::int32_t /*modifiers*/) {
    for (const special_key& entry : special_key_table) {
        if (entry.toolkit_key != key) {
            continue;
        }
        if (down) {
            key_down(entry.code);
        } else {
            key_up(entry.code);
        }
        return;
    }
}
