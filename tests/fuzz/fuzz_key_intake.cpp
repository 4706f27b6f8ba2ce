// SPDX-License-Identifier: GPL-2.0-or-later
// Key intake and key reading: any sequence of presses and releases (raw key codes, the
// window's character and special keys with any modifiers), key traps and soft-key strings
// armed on the way, interleaved with the program's reads of both queues and of the held
// keys.
//
// What must hold: every value read from the key-hit queue went in, in the order it went in
// (keys taken by Pause, Break, Alt+Enter or a trap may be missing, none may be invented or
// moved), and the keystroke buffer never hands out more keystrokes than presses were made
// since it was last found empty, nor more than the 15 it holds.
//
// Key codes are never negative: the queue uses the sign for releases, and no source of
// keys delivers one.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/keyboard/key_translation_table.h"
#include "runtime/keyboard/special_key_table.h"
#include "runtime/keyboard/window_key_events.h"
#include "runtime/values/string_value.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::int32_t most_steps = 200;
constexpr std::int32_t buffered_keystrokes = 15;
constexpr std::size_t longest_soft_key = 12;

// Codes with a meaning of their own, so the fuzzer meets them often.
// clang-format off
constexpr std::array<std::int32_t, 40> named_codes{
    0, 8, 9, 13, 27, 32, 48, 57, 65, 97, 122, 127, 255,
    0x3B00, 0x4400, 0x4700, 0x4800, 0x4B00, 0x4C00, 0x4D00, 0x5000, 0x5200, 0x5300, 0x8500, 0x8600,
    pause_key, keypad_num_lock_first, keypad_num_lock_last, num_lock_key, caps_lock_key,
    scroll_lock_key, right_shift_key, left_shift_key, right_ctrl_key, left_ctrl_key,
    right_alt_key, left_alt_key, break_key, keypad_num_lock_off_first, keypad_num_lock_off_last};
// clang-format on

// What the program reads for a key: keypad keys read as what their keys type (with Num Lock
// on) or as the cursor keys they are (with it off), and a delivered 0 as its own code.
std::int32_t queue_value(std::int32_t code) {
    if (code == 0) {
        return null_character_key;
    }
    if (code >= keypad_num_lock_first && code <= keypad_num_lock_last) {
        return key_translation_table[static_cast<std::size_t>(
            keypad_rows_first + code - keypad_num_lock_first)][column_num_lock];
    }
    if (code >= keypad_num_lock_off_first && code <= keypad_num_lock_off_last) {
        return key_translation_table[static_cast<std::size_t>(
            keypad_rows_first + code - keypad_num_lock_off_first)][column_plain];
    }
    return code;
}

// With Ctrl held the window delivers a key's Ctrl keystroke instead of its character: Enter
// and the letters (in the case that Shift picks) are read back as their keys. Line feed is
// Ctrl+Enter before it is Ctrl+J. 0 for any other character.
std::int32_t key_behind_ctrl_keystroke(std::int32_t character, bool shift) {
    if (key_translation_table['\r'][column_ctrl] == character) {
        return '\r';
    }
    const std::int32_t first_letter = shift ? 'A' : 'a';
    for (std::int32_t letter = first_letter; letter < first_letter + 26; ++letter) {
        if (key_translation_table[static_cast<std::size_t>(letter)][column_ctrl] == character) {
            return letter;
        }
    }
    return 0;
}

// The key code a character event from the window stands for.
std::int32_t character_event_code(std::uint8_t character, std::int32_t modifiers) {
    if ((modifiers & modifier_ctrl) != 0) {
        const std::int32_t key =
            key_behind_ctrl_keystroke(character, (modifiers & modifier_shift) != 0);
        if (key != 0) {
            return key;
        }
    }
    // The window delivers the Delete key as the DEL character.
    constexpr std::int32_t del = 127;
    return character == del ? delete_key : character;
}

// The model: every key-hit value that may come out, in the order it went in, and how many
// keystrokes the buffer may hold at most.
struct key_model {
    std::vector<std::int32_t> candidates;
    std::size_t next_candidate = 0;
    std::int32_t keystrokes_bound = 0;
    std::set<std::int32_t> pressed;
    std::vector<string_value*> soft_keys;
};

key_model model;

void expect_press(std::int32_t code) {
    // A delivered 0 is key 200013 from the start: the alternate key of a trap or soft key
    // is compared with that.
    if (code == 0) {
        code = null_character_key;
    }
    model.pressed.insert(code);
    const std::int32_t value = queue_value(code);
    model.candidates.push_back(value);
    std::int32_t keystrokes = 1;
    // A soft-key string types its bytes instead of the key.
    for (const key_trap_entry& entry : keyboard_intake.key_trap_table) {
        if (entry.soft_key == nullptr || entry.soft_key->length <= 0 ||
            (entry.key != value && entry.alternate_key != code)) {
            continue;
        }
        for (std::int32_t i = 0; i < entry.soft_key->length; ++i) {
            const std::int32_t typed = queue_value(entry.soft_key->data[i]);
            model.candidates.push_back(typed);
            model.candidates.push_back(-typed);
        }
        keystrokes += entry.soft_key->length;
    }
    model.keystrokes_bound = std::min(buffered_keystrokes, model.keystrokes_bound + keystrokes);
}

void expect_release(std::int32_t code) {
    model.candidates.push_back(-queue_value(code));
}

void press_or_release(std::int32_t code, bool down) {
    if (down) {
        expect_press(code);
        key_down(code);
    } else {
        expect_release(code);
        key_up(code);
    }
}

std::int32_t any_code(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) {
        return named_codes[input.ConsumeIntegralInRange<std::size_t>(0, named_codes.size() - 1)];
    }
    return input.ConsumeIntegralInRange<std::int32_t>(0, std::numeric_limits<std::int32_t>::max());
}

void character_event(FuzzedDataProvider& input) {
    const auto character = input.ConsumeIntegral<std::uint8_t>();
    const bool down = input.ConsumeBool();
    const auto modifiers = input.ConsumeIntegralInRange<std::int32_t>(0, 7);
    const std::int32_t code = character_event_code(character, modifiers);
    if (down) {
        expect_press(code);
    } else {
        expect_release(code);
    }
    character_key_event(character, down, modifiers);
}

void special_event(FuzzedDataProvider& input) {
    const auto key = input.ConsumeIntegralInRange<std::int32_t>(0, 120);
    const bool down = input.ConsumeBool();
    for (const special_key& entry : special_key_table) {
        if (entry.toolkit_key == key) {
            if (down) {
                expect_press(entry.code);
            } else {
                expect_release(entry.code);
            }
        }
    }
    special_key_event(key, down, input.ConsumeIntegralInRange<std::int32_t>(0, 7));
}

// Returns false when the queue was empty.
bool read_key_hit() {
    const std::int32_t value = next_key_hit();
    if (value == 0) {
        return false;
    }
    while (model.next_candidate < model.candidates.size() &&
           model.candidates[model.next_candidate] != value) {
        ++model.next_candidate;
    }
    fuzz_check(model.next_candidate < model.candidates.size(),
               "a key hit came out that did not go in, or out of its order");
    ++model.next_candidate;
    return true;
}

// Returns false when the buffer was empty.
bool read_keystroke() {
    const std::uint32_t base = temp_next;
    const string_value* key = read_key();
    fuzz_check(key->length >= 0 && key->length <= 2, "a keystroke has more than two characters");
    fuzz_check(key->length != 2 || (key->data[0] == 0 && key->data[1] != 0),
               "a two-character keystroke is not 0 and a scan code");
    if (key->length == 0) {
        model.keystrokes_bound = 0;
    } else {
        fuzz_check(model.keystrokes_bound > 0, "more keystrokes came out than keys went in");
        --model.keystrokes_bound;
    }
    const bool read = key->length > 0;
    string_cleanup(base, 0);
    return read;
}

void arm_trap(FuzzedDataProvider& input) {
    key_trap_entry& entry =
        keyboard_intake.key_trap_table[input.ConsumeIntegralInRange<std::size_t>(0, 31)];
    entry.handler_set = input.ConsumeBool() ? 1 : 0;
    entry.state = input.ConsumeIntegralInRange<std::uint8_t>(0, 2);
    entry.key = any_code(input);
    entry.alternate_key = any_code(input);
    entry.user_scan_code = input.ConsumeIntegral<std::uint8_t>();
    entry.user_shift_flags = input.ConsumeIntegral<std::uint8_t>();
}

void set_soft_key(FuzzedDataProvider& input) {
    key_trap_entry& entry =
        keyboard_intake.key_trap_table[input.ConsumeIntegralInRange<std::size_t>(0, 31)];
    const std::string text = input.ConsumeRandomLengthString(longest_soft_key);
    string_value* soft_key = string_new(static_cast<std::uint32_t>(text.size()), false);
    if (!text.empty()) {
        std::memcpy(soft_key->data, text.data(), text.size());
    }
    model.soft_keys.push_back(soft_key);
    entry.soft_key = soft_key;
    entry.key = any_code(input);
    entry.alternate_key = any_code(input);
}

// Everything the previous input left: held keys, queued hits, buffered keystrokes, traps,
// a suspended program.
void reset_keyboard() {
    for (const std::int32_t code : model.pressed) {
        set_key_held(code, false);
    }
    set_key_held(scroll_lock_on_key, false);
    set_key_held(insert_mode_key, false);
    for (string_value* soft_key : model.soft_keys) {
        string_free(soft_key);
    }
    model = key_model{};
    initialise_keyboard();
    clear_key_hit_queue();
    suspended.store(0);
    program_done.store(0);
    exit_request_bits.store(0);
    take_pending_error();
}

enum class step_kind {
    press,
    release,
    character,
    special,
    read_hit,
    read_keystroke,
    query,
    trap,
    soft_key
};
constexpr auto last_step = static_cast<std::int32_t>(step_kind::soft_key);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_fuzz_runtime();
    reset_keyboard();
    FuzzedDataProvider input(data, size);
    for (std::int32_t step = 0; step < most_steps && input.remaining_bytes() > 0; ++step) {
        switch (static_cast<step_kind>(input.ConsumeIntegralInRange<std::int32_t>(0, last_step))) {
            case step_kind::press:
                press_or_release(any_code(input), true);
                break;
            case step_kind::release:
                press_or_release(any_code(input), false);
                break;
            case step_kind::character:
                character_event(input);
                break;
            case step_kind::special:
                special_event(input);
                break;
            case step_kind::read_hit:
                read_key_hit();
                break;
            case step_kind::read_keystroke:
                read_keystroke();
                break;
            case step_kind::query:
                key_down_query(input.ConsumeIntegral<std::int32_t>());
                take_pending_error();
                break;
            case step_kind::trap:
                arm_trap(input);
                break;
            case step_kind::soft_key:
                set_soft_key(input);
                break;
        }
    }
    // Whatever is still queued came in as well.
    while (read_key_hit()) {
    }
    for (std::int32_t i = 0; i <= buffered_keystrokes && read_keystroke(); ++i) {
    }
    return 0;
}
