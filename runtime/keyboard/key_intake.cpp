// SPDX-License-Identifier: GPL-2.0-or-later
// Key event intake.
//
// Every key, whatever its source (GLUT character and special keys, the window hook's Pause
// and Break, start-up's and the frame thread's lock-key sampling), ends in key_down or
// key_up as one key code. key_down then, in order: records the key as held; lets Break,
// Pause, the resume-after-Pause and Alt+Enter take the key for themselves; maps keypad
// codes to the value the program sees; lets an armed key trap or a soft-key string take
// it; queues +value in the key-hit queue; and finally translates it, with the held
// modifiers, into the two-byte keystroke a PC BIOS would have put in its keyboard buffer.
// key_up removes the key, queues -value unless the press was taken by a trap, and records
// the release's scan code.
//
// Two threads deliver keys (the main thread and the frame thread's lock polling), so the
// writing side is serialised by one mutex. The program thread never takes it: it reads the
// queue positions, the buffer bytes and the held keys through atomics.
#include "runtime/keyboard/key_intake.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"
#include "runtime/keyboard/key_translation_table.h"
#include "runtime/values/string_value.h"

// The single intake state shared by every function here; value-initialisation leaves the counts,
// the trap table and the held list at zero, while scan_code_history keeps its 0x81 first byte from
// the member initialiser.
key_intake_state keyboard_intake{};

namespace {

// Any thread may call this: the acquire load of count pairs with the release store in add_held and
// remove_held, so every slot below the count it reads has already been written.
bool is_held(std::int32_t code) {
    held_key_list& held = keyboard_intake.held_keys;
    const std::int32_t count = held.count.load(std::memory_order_acquire);
    for (std::int32_t i = 0; i < count; ++i) {
        if (held.codes[static_cast<std::size_t>(i)].load(std::memory_order_relaxed) == code) {
            return true;
        }
    }
    return false;
}

// Writing side only. A code already held is not added twice, so auto-repeat presses leave one
// entry; a full list silently ignores the code.
void add_held(std::int32_t code) {
    held_key_list& held = keyboard_intake.held_keys;
    const std::int32_t count = held.count.load(std::memory_order_relaxed);
    if (is_held(code) || count == held_keys_capacity) {
        return;
    }
    // The slot is filled before count is published with release, so a reader never counts a slot
    // that is not yet written.
    held.codes[static_cast<std::size_t>(count)].store(code, std::memory_order_relaxed);
    held.count.store(count + 1, std::memory_order_release);
}

// Only the first match is removed; later entries shift down one place to keep the list dense and
// in order. A code that is not held leaves the list unchanged.
void remove_held(std::int32_t code) {
    held_key_list& held = keyboard_intake.held_keys;
    const std::int32_t count = held.count.load(std::memory_order_relaxed);
    for (std::int32_t i = 0; i < count; ++i) {
        if (held.codes[static_cast<std::size_t>(i)].load(std::memory_order_relaxed) != code) {
            continue;
        }
        for (std::int32_t j = i + 1; j < count; ++j) {
            held.codes[static_cast<std::size_t>(j - 1)].store(
                held.codes[static_cast<std::size_t>(j)].load(std::memory_order_relaxed),
                std::memory_order_relaxed);
        }
        held.count.store(count - 1, std::memory_order_release);
        return;
    }
}

// Used for the latched pseudo-keys insert_mode_key and scroll_lock_on_key, whose held state is a
// toggle rather than a physical key.
void toggle_held(std::int32_t code) {
    if (is_held(code)) {
        remove_held(code);
    } else {
        add_held(code);
    }
}

bool shift_held() {
    return is_held(left_shift_key) || is_held(right_shift_key);
}
bool ctrl_held() {
    return is_held(left_ctrl_key) || is_held(right_ctrl_key);
}
bool alt_held() {
    return is_held(left_alt_key) || is_held(right_alt_key);
}

// Example: flag_bit(true, 6) is 0x40 and flag_bit(false, 6) is 0.
std::uint8_t flag_bit(bool on, int bit) {
    return static_cast<std::uint8_t>(on ? 1u << bit : 0u);
}

// Rebuilds the three BIOS shift-flag bytes from the held list alone, so it must run after any
// change to the held modifiers or lock states. Example: Left Shift held with Caps Lock on gives
// flags 0x02 | 0x40 = 0x42.
void recompute_shift_flags() {
    const std::uint8_t flags =
        flag_bit(is_held(right_shift_key), 0) | flag_bit(is_held(left_shift_key), 1) |
        flag_bit(ctrl_held(), 2) | flag_bit(alt_held(), 3) |
        flag_bit(is_held(scroll_lock_on_key), 4) | flag_bit(is_held(num_lock_key), 5) |
        flag_bit(is_held(caps_lock_key), 6) | flag_bit(is_held(insert_mode_key), 7);
    // Second byte: the physical keys themselves, such as scroll_lock_key (the key being down) as
    // against scroll_lock_on_key in the first byte (the toggled state).
    const std::uint8_t flags_2 =
        flag_bit(is_held(left_ctrl_key), 0) | flag_bit(is_held(left_alt_key), 1) |
        flag_bit(is_held(sys_req_key), 2) | flag_bit(is_held(pause_key), 3) |
        flag_bit(is_held(scroll_lock_key), 4) | flag_bit(is_held(insert_key), 7);
    // Bit 4 of the third byte tells programs that an enhanced 101/102-key keyboard is there.
    const std::uint8_t flags_3 = flag_bit(is_held(right_ctrl_key), 0) |
                                 flag_bit(is_held(right_alt_key), 1) | flag_bit(true, 4);
    // With nothing held the first two bytes are 0 and the third is 0x10.
    store_low_byte(shift_flags_offset, flags);
    store_low_byte(shift_flags_2_offset, flags_2);
    store_low_byte(shift_flags_3_offset, flags_3);
}

// Records one byte. A byte equal to the last recorded one is skipped, so an auto-repeating key
// adds its press once. Example: releasing a key with scan code 30 records 158.
void append_scan_code(std::int32_t scan_code) {
    const auto byte = static_cast<std::uint8_t>(scan_code);
    if (keyboard_intake.scan_code_history_count > 0 &&
        keyboard_intake.scan_code_history[static_cast<std::size_t>(
            keyboard_intake.scan_code_history_count - 1)] == byte) {
        return;
    }
    // At 256 bytes the oldest is dropped by shifting everything down one place, keeping the newest
    // 256 in order.
    if (keyboard_intake.scan_code_history_count == 256) {
        for (std::size_t i = 1; i < 256; ++i) {
            keyboard_intake.scan_code_history[i - 1] = keyboard_intake.scan_code_history[i];
        }
        --keyboard_intake.scan_code_history_count;
    }
    keyboard_intake
        .scan_code_history[static_cast<std::size_t>(keyboard_intake.scan_code_history_count)] =
        byte;
    ++keyboard_intake.scan_code_history_count;
}

// A slot holding 0 is free and reused first; otherwise the next unused slot is taken. When all 256
// are used and none is free the code is not recorded, and its release will be queued normally.
void suppress_release(std::int32_t code) {
    for (std::int32_t i = 0; i < keyboard_intake.suppressed_releases_used; ++i) {
        if (keyboard_intake.suppressed_releases[static_cast<std::size_t>(i)] == 0) {
            keyboard_intake.suppressed_releases[static_cast<std::size_t>(i)] = code;
            return;
        }
    }
    if (keyboard_intake.suppressed_releases_used < suppressed_releases_capacity) {
        keyboard_intake.suppressed_releases[static_cast<std::size_t>(
            keyboard_intake.suppressed_releases_used)] = code;
        ++keyboard_intake.suppressed_releases_used;
    }
}

// Clears the first matching slot back to 0, so each suppressed press cancels exactly one release.
bool take_suppressed_release(std::int32_t code) {
    for (std::int32_t i = 0; i < keyboard_intake.suppressed_releases_used; ++i) {
        if (keyboard_intake.suppressed_releases[static_cast<std::size_t>(i)] == code) {
            keyboard_intake.suppressed_releases[static_cast<std::size_t>(i)] = 0;
            return true;
        }
    }
    return false;
}

bool is_keypad_num_lock(std::int32_t code) {
    return code >= keypad_num_lock_first && code <= keypad_num_lock_last;
}
bool is_keypad_num_lock_off(std::int32_t code) {
    return code >= keypad_num_lock_off_first && code <= keypad_num_lock_off_last;
}

// What the program sees for a key: keypad keys read as the characters or cursor keys they
// stand for.
std::int32_t queue_value(std::int32_t code) {
    // Indexed by code - keypad_num_lock_first in keypad order 0-9 . / * - + Enter; keypad 7
    // (100263) gives '7', keypad Enter (100271) gives 13.
    constexpr std::array<std::int32_t, 16> num_lock_values{'0', '1', '2', '3', '4', '5', '6', '7',
                                                           '8', '9', '.', '/', '*', '-', '+', 13};
    // Indexed by code - keypad_num_lock_off_first; each keypad key with Num Lock off reads as a
    // two-byte code (scan code * 256), so keypad 0 reads 0x5200, the same as insert_key.
    constexpr std::array<std::int32_t, 11> num_lock_off_values{
        0x5200, 0x4F00, 0x5000, 0x5100, 0x4B00, 0x4C00, 0x4D00, 0x4700, 0x4800, 0x4900, 0x5300};
    if (is_keypad_num_lock(code)) {
        return num_lock_values[static_cast<std::size_t>(code - keypad_num_lock_first)];
    }
    if (is_keypad_num_lock_off(code)) {
        return num_lock_off_values[static_cast<std::size_t>(code - keypad_num_lock_off_first)];
    }
    return code;
}

// The translation row of a two-byte or keypad code, or nullptr for other codes.
const key_translation_row* two_byte_or_keypad_row(std::int32_t code) {
    // Two-byte codes select their row by the high byte: 0x4800 / 256 = 72 gives row
    // two_byte_rows_first + 72.
    if (code >= 256 && code <= 65535) {
        return &key_translation_table[static_cast<std::size_t>(two_byte_rows_first + code / 256)];
    }
    // Both keypad ranges share the rows from keypad_rows_first, so keypad 7 with Num Lock on or
    // off uses the same row; the column chosen later tells them apart.
    if (is_keypad_num_lock(code)) {
        return &key_translation_table[static_cast<std::size_t>(keypad_rows_first + code -
                                                               keypad_num_lock_first)];
    }
    if (is_keypad_num_lock_off(code)) {
        return &key_translation_table[static_cast<std::size_t>(keypad_rows_first + code -
                                                               keypad_num_lock_off_first)];
    }
    return nullptr;
}

// Lets trap matching exempt a modifier key from the check of its own flag bit.
enum class modifier_class { none, shift, ctrl, alt, num_lock, caps_lock };

// scan_code is what the key records in the scan history and what a user-defined trap compares
// against.
struct modifier_key {
    std::int32_t code;
    std::int32_t scan_code;
    modifier_class kind;
};

// clang-format off
constexpr std::array<modifier_key, 9> modifier_keys{{
    {left_shift_key,  42, modifier_class::shift},
    {right_shift_key, 54, modifier_class::shift},
    {left_alt_key,    56, modifier_class::alt},
    {right_alt_key,   56, modifier_class::alt},
    {left_ctrl_key,   29, modifier_class::ctrl},
    {right_ctrl_key,  29, modifier_class::ctrl},
    {num_lock_key,    69, modifier_class::num_lock},
    {caps_lock_key,   58, modifier_class::caps_lock},
    {scroll_lock_key, 70, modifier_class::none},
}};
// clang-format on

const modifier_key* find_modifier_key(std::int32_t code) {
    // Linear search of the nine entries; nullptr for any non-modifier code.
    for (const modifier_key& key : modifier_keys) {
        if (key.code == code) {
            return &key;
        }
    }
    return nullptr;
}

// The keys that came with the enhanced keyboard's extra cluster carry an 0xE0 prefix on
// the wire; a user-defined trap can ask for them specifically.
bool is_extended_key(std::int32_t code) {
    // Right Ctrl and Right Alt share scan codes with their left-hand keys in modifier_keys, so
    // only this flag lets a trap tell them apart.
    switch (code) {
        // Left, Up, Right, Down, Insert, Home, Page Up, Delete, End, Page Down.
        case 0x4B00:
        case 0x4800:
        case 0x4D00:
        case 0x5000:
        case 0x5200:
        case 0x4700:
        case 0x4900:
        case 0x5300:
        case 0x4F00:
        case 0x5100:
        // Index 11 in the keypad order . / * - + Enter after 0-9.
        case keypad_num_lock_first + 11:  // keypad "/"
        case keypad_num_lock_first + 15:  // keypad Enter
        case right_ctrl_key:
        case right_alt_key:
            return true;
        default:
            return false;
    }
}

// A scan_code of 0 means the key has none, and find_trap then matches it only by key code.
struct trap_key {
    std::int32_t scan_code = 0;
    modifier_class kind = modifier_class::none;
    bool extended = false;
};

// Characters take the scan code from their own table row; two-byte and keypad codes take it only
// when the row's plain column is non-zero; modifiers also carry their kind. Pause, Break and the
// pseudo-keys end with scan code 0.
trap_key trap_key_of(std::int32_t code) {
    trap_key key;
    key.extended = is_extended_key(code);
    if (code >= 0 && code <= 255) {
        key.scan_code = key_translation_table[static_cast<std::size_t>(code)][column_scan_code];
    } else if (const key_translation_row* row = two_byte_or_keypad_row(code)) {
        if ((*row)[column_plain] != 0) {
            key.scan_code = (*row)[column_scan_code];
        }
    } else if (const modifier_key* modifier = find_modifier_key(code)) {
        key.scan_code = modifier->scan_code;
        key.kind = modifier->kind;
    }
    return key;
}

// Whether the held modifiers satisfy a user-defined trap's required shift flags.
bool user_flags_fit(std::uint8_t flags, const trap_key& key) {
    // Shift, Ctrl and Alt must match exactly, required and forbidden alike, unless the pressed key
    // is that modifier itself. Num Lock and Caps Lock bits only require the lock. The extended bit
    // must match exactly. Example: flags 0x04 fit Ctrl+A but not Ctrl+Shift+A, since Shift is held
    // while bits 0-1 are clear.
    struct modifier_rule {
        std::uint8_t mask;
        modifier_class kind;
        bool held;
    };
    const std::array<modifier_rule, 3> rules{{{0x03, modifier_class::shift, shift_held()},
                                              {0x04, modifier_class::ctrl, ctrl_held()},
                                              {0x08, modifier_class::alt, alt_held()}}};
    for (const modifier_rule& rule : rules) {
        if (rule.kind != key.kind && ((flags & rule.mask) != 0) != rule.held) {
            return false;
        }
    }
    if ((flags & 0x20) != 0 && key.kind != modifier_class::num_lock && !is_held(num_lock_key)) {
        return false;
    }
    if ((flags & 0x40) != 0 && key.kind != modifier_class::caps_lock && !is_held(caps_lock_key)) {
        return false;
    }
    return ((flags & 0x80) != 0) == key.extended;
}

// Both off (state 0) and no handler leave a trap disarmed; state 2 still counts, so a stopped trap
// still records presses.
bool trap_armed(const key_trap_entry& entry) {
    return entry.state != 0 && entry.handler_set != 0;
}

// User-defined scan-code traps win over key-code traps, and within each pass the lowest table
// entry wins. entry.key is compared with the queue value, alternate_key with the raw code: keypad
// 8 with Num Lock on queues '8', so it matches entry 11 only through alternate_key.
key_trap_entry* find_trap(std::int32_t code, std::int32_t value) {
    const trap_key key = trap_key_of(code);
    if (key.scan_code != 0) {
        for (key_trap_entry& entry : keyboard_intake.key_trap_table) {
            if (entry.user_scan_code == key.scan_code && trap_armed(entry) &&
                user_flags_fit(entry.user_shift_flags, key)) {
                return &entry;
            }
        }
    }
    for (key_trap_entry& entry : keyboard_intake.key_trap_table) {
        if (trap_armed(entry) && (entry.key == value || entry.alternate_key == code)) {
            return &entry;
        }
    }
    return nullptr;
}

void press(std::int32_t code);
void release(std::int32_t code);

// True when an armed key trap or a soft-key string took the press; its release is then
// suppressed too.
bool taken_by_trap(std::int32_t code, std::int32_t value) {
    if (key_trap_entry* entry = find_trap(code, value)) {
        // An on trap (state 1) counts each press; any other armed state sets pending to 1, so
        // repeated presses are remembered once.
        entry->pending =
            entry->state == 1 ? static_cast<std::uint8_t>(entry->pending + 1) : std::uint8_t{1};
        events_pending.store(1);
        suppress_release(code);
        return true;
    }
    // Soft-key strings need no armed trap, only a non-empty string on an entry whose key or
    // alternate key matches.
    for (const key_trap_entry& entry : keyboard_intake.key_trap_table) {
        if (entry.soft_key == nullptr || entry.soft_key->length <= 0 ||
            (entry.key != value && entry.alternate_key != code)) {
            continue;
        }
        // press and release are the unlocked internals, so typing the string while key_down still
        // holds intake_mutex cannot deadlock; expanding_soft_key keeps each typed character from
        // reaching the trap checks again.
        suppress_release(code);
        keyboard_intake.expanding_soft_key = true;
        for (std::int32_t i = 0; i < entry.soft_key->length; ++i) {
            const std::int32_t character = entry.soft_key->data[i];
            press(character);
            release(character);
        }
        keyboard_intake.expanding_soft_key = false;
        return true;
    }
    return false;
}

// Slots run from 30 to 60 in steps of 2. Example: tail 60 gives next 62, which wraps to 30; if
// head is also 30 the buffer is full and the keystroke is dropped.
void store_keystroke(std::uint8_t character, std::uint8_t scan_code) {
    const std::uint8_t tail = load_low_byte(key_buffer_tail_offset);
    std::uint8_t next = static_cast<std::uint8_t>(tail + 2);
    if (next == key_buffer_end) {
        next = key_buffer_first_slot;
    }
    // The BIOS buffer holds 15 keystrokes: full when tail + 2 wraps onto head.
    if (next == load_low_byte(key_buffer_head_offset)) {
        return;
    }
    // Both bytes are written before the tail moves, so the slot is complete before it becomes part
    // of the buffer.
    const std::size_t slot = bios_data_offset + tail;
    store_low_byte(slot, character);
    store_low_byte(slot + 1, scan_code);
    store_low_byte(key_buffer_tail_offset, next);
}

// A translated value of 0 means the combination types nothing. Values from 256 up are two-byte
// keys: 0x3B00 is stored as character 0 with scan code 0x3B.
void store_translated(std::int32_t value, std::int32_t scan_code) {
    if (value == 0) {
        return;
    }
    if (value >= 256) {
        store_keystroke(0, static_cast<std::uint8_t>(value / 256));
    } else {
        store_keystroke(static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(scan_code));
    }
}

// A row with scan code 0 stands for a character that has no key, such as one typed through a
// soft-key string: it is stored as is, with scan code 0 and no scan history.
void buffer_character(std::int32_t character) {
    const key_translation_row& row = key_translation_table[static_cast<std::size_t>(character)];
    const std::int32_t scan_code = row[column_scan_code];
    if (scan_code == 0) {
        store_keystroke(static_cast<std::uint8_t>(character), 0);
        return;
    }
    append_scan_code(scan_code);
    // Later checks override earlier ones, so Alt beats Ctrl, which beats Shift: Ctrl+Shift+A uses
    // the Ctrl column.
    std::size_t column = column_plain;
    if (shift_held()) {
        column = column_shift;
    }
    if (ctrl_held()) {
        column = column_ctrl;
    }
    if (alt_held()) {
        column = column_alt;
    }
    store_translated(row[column], scan_code);
}

// insert_was_held marks an auto-repeat of Insert, which must not flip insert mode again.
void buffer_two_byte_or_keypad(std::int32_t code, const key_translation_row& row,
                               bool insert_was_held) {
    // A code with no table entry is still stored, as character 0 and its high byte.
    if (row[column_plain] == 0) {
        store_keystroke(0, static_cast<std::uint8_t>(code / 256));
        return;
    }
    append_scan_code(row[column_scan_code]);
    const bool shift = shift_held();
    const bool ctrl = ctrl_held();
    const bool alt = alt_held();
    // Only a fresh, unmodified Insert toggles insert mode; the shift flags are rebuilt straight
    // away so bit 7 follows.
    if (code == insert_key && !shift && !ctrl && !alt && !insert_was_held) {
        toggle_held(insert_mode_key);
        recompute_shift_flags();
    }
    std::size_t column = column_plain;
    if (shift) {
        column = column_shift;
    }
    // Keypad 0-9 and "." with Num Lock on use the Num Lock columns; Shift+keypad 7 picks
    // column_num_lock_shift. Ctrl and Alt still override.
    if (code >= keypad_num_lock_first && code <= keypad_num_lock_first + 10) {
        column = shift ? column_num_lock_shift : column_num_lock;
    }
    if (ctrl) {
        column = column_ctrl;
    }
    if (alt) {
        column = column_alt;
    }
    store_translated(row[column], row[column_scan_code]);
}

// The checks run in a fixed order: Break ends the program even while paused, and Pause is taken
// before any paused state is cleared.
void press(std::int32_t code) {
    // Remapping 0 keeps a NUL key from colliding with the 0 that marks a free slot in
    // suppressed_releases.
    if (code == 0) {
        code = null_character_key;
    }
    // Both are read before add_held, which would otherwise make every press look like a repeat.
    const bool insert_was_held = code == insert_key && is_held(insert_key);
    const bool scroll_lock_was_held = code == scroll_lock_key && is_held(scroll_lock_key);
    // The key counts as held even when a later step takes the press, so key_is_down still reports
    // it.
    add_held(code);

    // Break or Ctrl+Scroll Lock: while exit_polling is set, bit 1 of exit_request_bits is raised;
    // otherwise program_done is set. Neither queues nor buffers the key.
    if (code == break_key || (code == scroll_lock_key && ctrl_held())) {
        if (exit_polling.load() != 0) {
            exit_request_bits.fetch_or(2);
        } else {
            program_done.store(1);
        }
        return;
    }
    // Pause or Ctrl+Num Lock sets bit 0 of suspended and nothing is queued.
    if (code == pause_key || (code == num_lock_key && ctrl_held())) {
        suspended.fetch_or(1);
        events_pending.store(1);
        return;
    }
    // The next other press only clears the pause and is consumed; its release is not suppressed,
    // so it still queues.
    if ((suspended.load() & 1) != 0) {
        suspended.fetch_and(static_cast<std::uint8_t>(~1u));
        return;
    }
    // Only main Enter (13): keypad Enter has its own code. A redraw is forced even when no action
    // is set.
    if (code == 13 && alt_held()) {
        if (void (*action)() = keyboard_intake.alt_enter_action.load()) {
            action();
        }
        force_redraw.store(1);
        return;
    }

    const std::int32_t value = queue_value(code);
    if (!keyboard_intake.expanding_soft_key && taken_by_trap(code, value)) {
        return;
    }
    // The key is queued before it is buffered, as its keypad-translated value.
    append_key_hit(value);

    if (code == null_character_key) {
        buffer_character(0);
    } else if (code >= 0 && code <= 255) {
        buffer_character(code);
    } else if (const key_translation_row* row = two_byte_or_keypad_row(code)) {
        buffer_two_byte_or_keypad(code, *row, insert_was_held);
    } else if (const modifier_key* modifier = find_modifier_key(code)) {
        append_scan_code(modifier->scan_code);
        recompute_shift_flags();
        // Scroll Lock's latched state flips once per fresh press, never on auto-repeat.
        if (code == scroll_lock_key && !scroll_lock_was_held && !ctrl_held()) {
            toggle_held(scroll_lock_on_key);
            recompute_shift_flags();
        }
    }
}

// The key leaves the held list before the suppression check, so a trapped key is not left held.
void release(std::int32_t code) {
    if (code == 0) {
        code = null_character_key;
    }
    remove_held(code);
    const std::int32_t value = queue_value(code);
    if (take_suppressed_release(code)) {
        return;
    }
    // A release queues the negated press value: releasing keypad 7 with Num Lock on queues -55.
    append_key_hit(-value);

    if (code >= 0 && code <= 255) {
        const key_translation_row& row = key_translation_table[static_cast<std::size_t>(code)];
        if (row[column_plain] != 0) {
            append_scan_code(row[column_scan_code] + 128);
        }
    } else if (const key_translation_row* row = two_byte_or_keypad_row(code)) {
        if ((*row)[column_plain] != 0) {
            append_scan_code((*row)[column_scan_code] + 128);
        }
        // Rebuilding the flags clears bit 7 of the second byte, which tracked the physical Insert
        // key.
        if (code == insert_key) {
            recompute_shift_flags();
        }
    } else if (const modifier_key* modifier = find_modifier_key(code)) {
        append_scan_code(modifier->scan_code + 128);
        recompute_shift_flags();
    }
}

// Maps a main-keyboard code to the keypad code that also counts for it, or 0 when none does.
// Example: 0x4800 / 256 = 72 is index 8, giving keypad_num_lock_off_first + 8.
std::int32_t keypad_alias(std::int32_t code) {
    switch (code) {
        case 13:
            return keypad_num_lock_first + 15;
        case '*':
            return keypad_num_lock_first + 12;
        case '+':
            return keypad_num_lock_first + 14;
        case '-':
            return keypad_num_lock_first + 13;
        case '.':
            return keypad_num_lock_first + 10;
        case '/':
            return keypad_num_lock_first + 11;
        default:
            break;
    }
    if (code >= '0' && code <= '9') {
        return keypad_num_lock_first + code - '0';
    }
    if (code >= 256 && code <= 65535 && code % 256 == 0) {
        // Keypad digit order 0-9 then ".": the scan bytes of Insert, End, Down, ... Delete.
        constexpr std::array<std::int32_t, 11> scan_codes{82, 79, 80, 81, 75, 76,
                                                          77, 71, 72, 73, 83};
        for (std::size_t n = 0; n < scan_codes.size(); ++n) {
            if (code / 256 == scan_codes[n]) {
                return keypad_num_lock_off_first + static_cast<std::int32_t>(n);
            }
        }
    }
    return 0;
}

}  // namespace

// Resets the whole trap table, so every trap starts off with no handler. Entries 1-10 get 0x3B00
// to 0x4400 (n = 1 gives 0x3B * 256).
void initialise_keyboard() {
    const std::lock_guard lock(keyboard_intake.intake_mutex);
    keyboard_intake.key_trap_table = {};
    for (std::int32_t n = 1; n <= 10; ++n) {
        keyboard_intake.key_trap_table[static_cast<std::size_t>(n)].key =
            (0x3B + n - 1) * 256;  // F1-F10
    }
    // The cursor keys are also trapped from the keypad with Num Lock on (8, 4, 6, 2).
    struct cursor_trap {
        std::size_t entry;
        std::int32_t key;
        std::int32_t alternate_key;
    };
    // Each cursor trap also answers to the matching keypad digit through alternate_key, which
    // find_trap compares with the raw code.
    constexpr std::array<cursor_trap, 4> cursor_traps{{{11, 0x4800, keypad_num_lock_first + 8},
                                                       {12, 0x4B00, keypad_num_lock_first + 4},
                                                       {13, 0x4D00, keypad_num_lock_first + 6},
                                                       {14, 0x5000, keypad_num_lock_first + 2}}};
    for (const cursor_trap& trap : cursor_traps) {
        keyboard_intake.key_trap_table[trap.entry].key = trap.key;
        keyboard_intake.key_trap_table[trap.entry].alternate_key = trap.alternate_key;
    }
    keyboard_intake.key_trap_table[30].key = 0x8500;
    keyboard_intake.key_trap_table[31].key = 0x8600;

    // Head equal to tail marks the buffer empty; the second byte of each 16-bit offset is zeroed.
    store_low_byte(key_buffer_head_offset, key_buffer_first_slot);
    store_low_byte(key_buffer_head_offset + 1, 0);
    store_low_byte(key_buffer_tail_offset, key_buffer_first_slot);
    store_low_byte(key_buffer_tail_offset + 1, 0);
}

// Stored atomically because this runs without intake_mutex, while press reads it under the mutex.
void set_alt_enter_action(void (*action)()) {
    keyboard_intake.alt_enter_action.store(action);
}

// The lock is released before wake_sleepers, so woken threads never wait on intake_mutex.
void key_down(std::int32_t code) {
    {
        const std::lock_guard lock(keyboard_intake.intake_mutex);
        press(code);
    }
    // A key, a Pause, its release or a Break: whatever a sleeping wait looks for.
    wake_sleepers();
}

void key_up(std::int32_t code) {
    {
        const std::lock_guard lock(keyboard_intake.intake_mutex);
        release(code);
    }
    wake_sleepers();
}

// No lock is taken; is_held reads through atomics. The recursion goes one level at most: keypad
// codes lie above 65535, so their own alias is 0.
std::int32_t key_is_down(std::int32_t code) {
    if (is_held(code)) {
        return 1;
    }
    const std::int32_t alias = keypad_alias(code);
    return alias != 0 ? key_is_down(alias) : 0;
}

// Takes the intake lock so the flags are not rebuilt while press or release is changing the held
// list.
void update_shift_flags() {
    const std::lock_guard lock(keyboard_intake.intake_mutex);
    recompute_shift_flags();
}

// Only the held list changes: no queue entry, no scan code, no flag update.
void set_key_held(std::int32_t code, bool held) {
    const std::lock_guard lock(keyboard_intake.intake_mutex);
    if (held) {
        add_held(code);
    } else {
        remove_held(code);
    }
}

// drop_key_hits belongs to the writing side, so it runs under the same lock as append_key_hit.
void clear_key_hit_queue() {
    const std::lock_guard lock(keyboard_intake.intake_mutex);
    drop_key_hits();
}

void reset_key_intake_for_tests() {
    const std::lock_guard lock(keyboard_intake.intake_mutex);
    reset_key_hit_queue_for_tests();
    for (std::atomic<std::int32_t>& code : keyboard_intake.held_keys.codes) {
        code.store(0);
    }
    keyboard_intake.held_keys.count.store(0);
    keyboard_intake.alt_enter_action.store(nullptr);
    keyboard_intake.key_trap_table = {};
    // Restores the byte-0 value of 0x81 that the member initialiser gives at process start; the
    // other 255 bytes become zero.
    keyboard_intake.scan_code_history = {0x81};
    keyboard_intake.scan_code_history_count = 0;
    keyboard_intake.suppressed_releases = {};
    keyboard_intake.suppressed_releases_used = 0;
    keyboard_intake.expanding_soft_key = false;
}
