// SPDX-License-Identifier: GPL-2.0-or-later
// The keystrokes a PC keyboard gives for each key under each modifier, as the BIOS stored
// them in its keyboard buffer. Built at compile time from the layout of the US keyboard:
// rows 0-255 are the delivered characters, rows 256-511 the two-byte keys (256 + scan
// byte), rows 512-527 the sixteen keypad keys. A value of 0 gives no keystroke, 1-255 a
// character (stored with the row's scan code), 256 or more an extended keystroke whose
// character byte is 0 and whose scan byte is value / 256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t key_translation_rows = 528;
inline constexpr std::size_t key_translation_columns = 10;
inline constexpr std::int32_t two_byte_rows_first = 256;
inline constexpr std::int32_t keypad_rows_first = 512;

// Columns 0, 7 and 8 carry nothing.
inline constexpr std::size_t column_scan_code = 1;
inline constexpr std::size_t column_plain = 2;
inline constexpr std::size_t column_shift = 3;
inline constexpr std::size_t column_ctrl = 4;
inline constexpr std::size_t column_alt = 5;
inline constexpr std::size_t column_num_lock = 6;
inline constexpr std::size_t column_num_lock_shift = 9;

using key_translation_row = std::array<std::int32_t, key_translation_columns>;

namespace key_translation_detail {

// A key of the main block that types characters: its unshifted and shifted character (the
// same for the single-character keys), its hardware scan code and its Ctrl and Alt values.
struct character_key {
    std::int32_t unshifted;
    std::int32_t shifted;
    std::int32_t scan_code;
    std::int32_t ctrl;
    std::int32_t alt;
};

// clang-format off
inline constexpr std::array<character_key, 26> character_keys{{
    {27,   27,   1,  27,     0},       // Esc
    {'1',  '!',  2,  0,      0x7800},
    {'2',  '@',  3,  0x0300, 0x7900},
    {'3',  '#',  4,  0,      0x7A00},
    {'4',  '$',  5,  0,      0x7B00},
    {'5',  '%',  6,  0,      0x7C00},
    {'6',  '^',  7,  30,     0x7D00},
    {'7',  '&',  8,  0,      0x7E00},
    {'8',  '*',  9,  0,      0x7F00},
    {'9',  '(',  10, 0,      0x8000},
    {'0',  ')',  11, 0,      0x8100},
    {'-',  '_',  12, 31,     0x8200},
    {'=',  '+',  13, 0,      0x8300},
    {8,    8,    14, 127,    0x0E00},  // Backspace
    {9,    9,    15, 0x9400, 0},       // Tab (Shift+Tab is the extended back-tab)
    {'[',  '{',  26, 27,     0x1A00},
    {']',  '}',  27, 29,     0x1B00},
    {13,   13,   28, 10,     0},       // Enter
    {';',  ':',  39, 0,      0x2700},
    {'\'', '"',  40, 0,      0x2800},
    {'`',  '~',  41, 0,      0x2900},
    {'\\', '|',  43, 28,     0x2B00},
    {',',  '<',  51, 0,      0x3300},
    {'.',  '>',  52, 0,      0x3400},
    {'/',  '?',  53, 0,      0x3500},
    {' ',  ' ',  57, 32,     0},
}};
// clang-format on
inline constexpr std::int32_t shift_tab_value = 0x0F00;

// The letters in scan-code order along the rows of the keyboard, with the first scan code
// of each row.
inline constexpr std::array<const char*, 3> letter_rows{"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
inline constexpr std::array<std::int32_t, 3> letter_row_first_scan{16, 30, 44};

// The cursor block: plain and Shift are the key's own code.
struct cursor_key {
    std::int32_t code;
    std::int32_t ctrl;
    std::int32_t alt;
};

// clang-format off
inline constexpr std::array<cursor_key, 10> cursor_keys{{
    {0x4700, 0x7700, 0x9700},  // Home
    {0x4800, 0x8D00, 0x9800},  // Up
    {0x4900, 0x8400, 0x9900},  // Page Up
    {0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x7400, 0x9D00},  // Right
    {0x4F00, 0x7500, 0x9F00},  // End
    {0x5000, 0x9100, 0xA000},  // Down
    {0x5100, 0x7600, 0xA100},  // Page Down
    {0x5200, 0x9200, 0xA200},  // Insert
    {0x5300, 0x9300, 0xA300},  // Delete
}};
// clang-format on

// F11 and F12 came later than F1-F10 and do not follow their arithmetic; their scan byte
// in the buffer differs from their hardware scan code.
struct late_function_key {
    std::int32_t scan_code;
    std::int32_t plain;
    std::int32_t shift;
    std::int32_t ctrl;
    std::int32_t alt;
};

// clang-format off
inline constexpr std::array<late_function_key, 2> late_function_keys{{
    {87, 0x8500, 0x8500, 0x8900, 0x8B00},  // F11
    {88, 0x8600, 0x8600, 0x8A00, 0x8C00},  // F12
}};

// Keypad keys in the order 0-9, ".", "/", "*", "-", "+", Enter.
inline constexpr std::array<key_translation_row, 16> keypad_rows{{
    //  scan plain   Shift  Ctrl    Alt     NumLk       NumLk+Shift
    {0, 82, 0x5200, '0',   0x9200, 0,      '0', 0, 0, 0x5200},
    {0, 79, 0x4F00, '1',   0x7500, 0,      '1', 0, 0, 0x4F00},
    {0, 80, 0x5000, '2',   0x9100, 0,      '2', 0, 0, 0x5000},
    {0, 81, 0x5100, '3',   0x7600, 0,      '3', 0, 0, 0x5100},
    {0, 75, 0x4B00, '4',   0x7300, 0,      '4', 0, 0, 0x4B00},
    {0, 76, 0x4C00, '5',   0x8F00, 0,      '5', 0, 0, 0x4C00},
    {0, 77, 0x4D00, '6',   0x7400, 0,      '6', 0, 0, 0x4D00},
    {0, 71, 0x4700, '7',   0x7700, 0,      '7', 0, 0, 0x4700},
    {0, 72, 0x4800, '8',   0x8D00, 0,      '8', 0, 0, 0x4800},
    {0, 73, 0x4900, '9',   0x8400, 0,      '9', 0, 0, 0x4900},
    {0, 83, 0x5300, '.',   0x9300, 0,      '.', 0, 0, 0x5300},
    {0, 53, '/',    '/',   0x9500, 0xA400, '/', 0, 0, '/'},
    {0, 55, '*',    '*',   0x9600, 0x3700, '*', 0, 0, '*'},
    {0, 74, '-',    '-',   0x8E00, 0x4A00, '-', 0, 0, '-'},
    {0, 78, '+',    '+',   0x9000, 0x4E00, '+', 0, 0, '+'},
    {0, 28, 13,     13,    10,     0xA600, 13,  0, 0, 13},
}};
// clang-format on

constexpr std::array<key_translation_row, key_translation_rows> build_key_translation_table() {
    std::array<key_translation_row, key_translation_rows> table{};

    auto set_character = [&table](std::int32_t character, std::int32_t scan_code, std::int32_t ctrl,
                                  std::int32_t alt) {
        key_translation_row& row = table[static_cast<std::size_t>(character)];
        row[column_scan_code] = scan_code;
        // The window delivers the character already shifted, so both columns pass it on.
        row[column_plain] = character;
        row[column_shift] = character;
        row[column_ctrl] = ctrl;
        row[column_alt] = alt;
    };

    for (const character_key& key : character_keys) {
        set_character(key.unshifted, key.scan_code, key.ctrl, key.alt);
        set_character(key.shifted, key.scan_code, key.ctrl, key.alt);
    }
    table[9][column_shift] = shift_tab_value;

    for (std::size_t r = 0; r < letter_rows.size(); ++r) {
        std::int32_t scan_code = letter_row_first_scan[r];
        for (const char* letter = letter_rows[r]; *letter != '\0'; ++letter, ++scan_code) {
            const std::int32_t upper = *letter;
            const std::int32_t ctrl = upper - 'A' + 1;
            set_character(upper, scan_code, ctrl, scan_code * 256);
            set_character(upper + ('a' - 'A'), scan_code, ctrl, scan_code * 256);
        }
    }

    // F1-F10: the Shift, Ctrl and Alt variants are three further runs of ten scan bytes.
    for (std::int32_t scan_code = 0x3B; scan_code <= 0x44; ++scan_code) {
        key_translation_row& row = table[static_cast<std::size_t>(two_byte_rows_first + scan_code)];
        row[column_scan_code] = scan_code;
        row[column_plain] = scan_code * 256;
        row[column_shift] = (scan_code + 0x19) * 256;
        row[column_ctrl] = (scan_code + 0x23) * 256;
        row[column_alt] = (scan_code + 0x2D) * 256;
    }

    for (const late_function_key& key : late_function_keys) {
        key_translation_row& row =
            table[static_cast<std::size_t>(two_byte_rows_first + key.plain / 256)];
        row[column_scan_code] = key.scan_code;
        row[column_plain] = key.plain;
        row[column_shift] = key.shift;
        row[column_ctrl] = key.ctrl;
        row[column_alt] = key.alt;
    }

    for (const cursor_key& key : cursor_keys) {
        key_translation_row& row =
            table[static_cast<std::size_t>(two_byte_rows_first + key.code / 256)];
        row[column_scan_code] = key.code / 256;
        row[column_plain] = key.code;
        row[column_shift] = key.code;
        row[column_ctrl] = key.ctrl;
        row[column_alt] = key.alt;
    }

    for (std::size_t n = 0; n < keypad_rows.size(); ++n) {
        table[static_cast<std::size_t>(keypad_rows_first) + n] = keypad_rows[n];
    }
    return table;
}

}  // namespace key_translation_detail

inline constexpr std::array<key_translation_row, key_translation_rows> key_translation_table =
    key_translation_detail::build_key_translation_table();
static_assert(key_translation_table.size() == 528);
