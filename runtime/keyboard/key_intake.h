// SPDX-License-Identifier: GPL-2.0-or-later
// Key event intake: window key events become key codes, the set of held keys, the signed
// key-hit queue and the BIOS-style keystroke buffer in low memory. key_down and key_up are
// the two entry points every key goes through. They run on the main thread (window events)
// and on the frame thread (lock-key polling); the program thread only reads, through
// key_reading.h.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <mutex>

#include "runtime/common/low_memory.h"
#include "runtime/keyboard/key_hit_queue.h"

struct string_value;

// Key codes beyond the characters 0-255 and the two-byte keys (scan code * 256).
inline constexpr std::int32_t pause_key = 100019;
inline constexpr std::int32_t keypad_num_lock_first = 100256;  // keypad 0-9, then . / * - + Enter
inline constexpr std::int32_t keypad_num_lock_last = 100271;
inline constexpr std::int32_t num_lock_key = 100300;
inline constexpr std::int32_t caps_lock_key = 100301;
inline constexpr std::int32_t scroll_lock_key = 100302;
inline constexpr std::int32_t right_shift_key = 100303;
inline constexpr std::int32_t left_shift_key = 100304;
inline constexpr std::int32_t right_ctrl_key = 100305;
inline constexpr std::int32_t left_ctrl_key = 100306;
inline constexpr std::int32_t right_alt_key = 100307;
inline constexpr std::int32_t left_alt_key = 100308;
inline constexpr std::int32_t sys_req_key = 100317;
inline constexpr std::int32_t break_key = 100318;
inline constexpr std::int32_t keypad_num_lock_off_first = 200000;  // keypad 0-9, then "."
inline constexpr std::int32_t keypad_num_lock_off_last = 200010;
inline constexpr std::int32_t scroll_lock_on_key = 200011;
inline constexpr std::int32_t insert_mode_key = 200012;
inline constexpr std::int32_t null_character_key = 200013;
inline constexpr std::int32_t insert_key = 0x5200;
inline constexpr std::int32_t delete_key = 0x5300;

// The legacy_key_buffer's head and tail are offsets from the BIOS data area running over its
// 16 two-byte slots: 30, 32, ... 60, then 30 again. Head = tail is empty; it holds at most
// 15 keystrokes, as the BIOS buffer did.
inline constexpr std::uint8_t key_buffer_first_slot = 30;
inline constexpr std::uint8_t key_buffer_end = 62;
static_assert(bios_data_offset + key_buffer_first_slot == key_buffer_slots_offset);

struct key_trap_entry {
    std::int32_t handler_set;
    std::uint8_t state;    // 0 off, 1 on, 2 stopped
    std::uint8_t pending;  // presses waiting for the handler
    std::int32_t key;
    std::int32_t alternate_key;
    std::uint8_t user_scan_code;
    // Bits 0 and 1 Shift, 2 Ctrl, 3 Alt, 5 Num Lock, 6 Caps Lock, 7 extended key.
    std::uint8_t user_shift_flags;
    string_value* soft_key;  // replaces the key's press when its length is above 0
};

// Every key code that can be delivered fits many times over (fewer than 600 distinct codes
// exist), so the list never needs to grow; a code beyond capacity would not be recorded.
inline constexpr std::int32_t held_keys_capacity = 1024;
struct held_key_list {
    std::array<std::atomic<std::int32_t>, held_keys_capacity> codes;
    std::atomic<std::int32_t> count;
};

inline constexpr std::int32_t suppressed_releases_capacity = 256;

// Everything key intake keeps between keys. The writing side holds intake_mutex; the
// program thread reads held_keys through its atomics and nothing else here.
struct key_intake_state {
    std::mutex intake_mutex;
    held_key_list held_keys;
    // What Alt+Enter does (set_alt_enter_action).
    std::atomic<void (*)()> alt_enter_action;
    std::array<key_trap_entry, 32> key_trap_table;
    // Hardware scan codes as a keyboard port would have delivered them: a press's scan
    // code, a release's scan code + 128. Byte 0 reads 0x81 before anything is recorded.
    std::array<std::uint8_t, 256> scan_code_history{0x81};
    std::int32_t scan_code_history_count;
    // Keys whose press a trap or a soft key took: their release is not queued either.
    std::array<std::int32_t, suppressed_releases_capacity> suppressed_releases;
    std::int32_t suppressed_releases_used;
    // Set while a soft-key string is typed in, so that its characters skip the trap checks.
    bool expanding_soft_key;
};
extern key_intake_state keyboard_intake;

// Start-up, after allocate_low_memory and before any key event: the key-trap defaults
// (F1-F12 and the cursor keys) and an empty keystroke buffer.
void initialise_keyboard();

// A key pressed or released (0 stands for 200013). Main or frame thread; the two are
// serialised here, the program thread's reads need no lock.
void key_down(std::int32_t code);
void key_up(std::int32_t code);

// What Alt+Enter does: the window steps through its full-screen modes. Set once at
// start-up by the presenter that has such modes; nullptr (the default) does nothing, and
// the key is taken all the same.
void set_alt_enter_action(void (*action)());

// 1 when code is held, also through its keypad alias (Enter and the keypad characters ask
// for the Num Lock keypad codes, the cursor keys for the keypad with Num Lock off); else 0.
// Any thread.
std::int32_t key_is_down(std::int32_t code);

// Recomputes the shift-flag bytes 0x417, 0x418 and 0x496 from the held keys.
void update_shift_flags();

// Adds or removes code in the held keys without an event (start-up's and the frame thread's
// Scroll Lock sampling). The shift flags are not recomputed.
void set_key_held(std::int32_t code, bool held);

// Drops every queued key hit while the held state stays (start-up, after sampling the
// modifier keys).
void clear_key_hit_queue();

// Test seam: no key held, queued, recorded or trapped and no Alt+Enter action, as at
// process start (the key-hit queue included); initialise_keyboard then sets the traps and
// the key buffer.
void reset_key_intake_for_tests();
