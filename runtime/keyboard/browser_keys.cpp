// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/keyboard/browser_keys.h"

#include "runtime/keyboard/browser_key_table.h"
#include "runtime/keyboard/key_intake.h"

namespace {

// The character a DOM key names, or -1 when it names none of 0-255: one UTF-16 unit
// arrives as up to two bytes of UTF-8 here. The window takes a character's low 8 bits, so
// characters above 255 are left out rather than taken as something else.
std::int32_t typed_character(std::string_view key) {
    if (key.size() == 1) {
        return static_cast<unsigned char>(key[0]);
    }
    if (key.size() == 2) {
        const auto lead = static_cast<unsigned char>(key[0]);
        const auto trail = static_cast<unsigned char>(key[1]);
        if ((lead == 0xC2 || lead == 0xC3) && (trail & 0xC0) == 0x80) {
            return ((lead & 0x1F) << 6) | (trail & 0x3F);
        }
    }
    return -1;
}

bool on_keypad(std::string_view code) {
    return code.starts_with("Numpad");
}

}  // namespace

std::int32_t page_key_code(std::string_view code, std::string_view key, bool ctrl) {
    // Ctrl+Pause is Break on a PC keyboard; browsers name it Cancel.
    if (key == "Cancel") {
        return break_key;
    }
    if (code == "Pause") {
        return ctrl ? break_key : pause_key;
    }
    for (const page_key& entry : page_keys_by_position) {
        if (entry.name == code) {
            return entry.code;
        }
    }
    if (on_keypad(code)) {
        for (const page_key& entry : keypad_keys_by_meaning) {
            if (entry.name == key) {
                return entry.code;
            }
        }
    }
    const std::int32_t character = typed_character(key);
    if (character < 0) {
        return 0;
    }
    // Ctrl+Backspace and the like report the key's own character; only 127 names a key the
    // window reports otherwise.
    return character == 127 ? delete_key : character;
}
