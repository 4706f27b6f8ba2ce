// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/keyboard/key_intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_translation_table.h"
#include "runtime/keyboard/window_key_events.h"
#include "runtime/values/string_value.h"
#include "tests/support/runtime_fixture.h"

namespace {

using key_intake = headless_keyboard;

// Sends the press and then the release of a character key through character_key_event with the
// same modifier bits, as the window delivers an already translated character (Ctrl+A arrives as 1,
// Ctrl+Enter as 10).
void type_character(std::uint8_t character, std::int32_t modifiers) {
    character_key_event(character, true, modifiers);
    character_key_event(character, false, modifiers);
}

// The same press-and-release pair for a special key, always with no modifier bits, so any Shift or
// Alt must come from an enclosing holding() call.
void type_special(std::int32_t key) {
    special_key_event(key, true, 0);
    special_key_event(key, false, 0);
}

// Copies the recorded scan codes from the front of the history array, taking only the first
// scan_code_history_count entries so stale bytes past the count are not compared.
std::vector<int> history() {
    return {keyboard_intake.scan_code_history.begin(),
            keyboard_intake.scan_code_history.begin() + keyboard_intake.scan_code_history_count};
}

// One row of the intake table: the input to replay, the hit queue it must leave (a positive code
// for each press, the negated code for each release, in order) and the keystrokes it must leave in
// the BIOS-style buffer as character and scan code pairs.
struct intake_case {
    const char* name;
    std::function<void()> input;
    std::vector<std::int32_t> hits;
    std::vector<keystroke> keystrokes;
};

// Each case starts from an empty queue and buffer, so the expected vectors hold only what that
// case's input produced.
TEST_F(key_intake, turns_key_events_into_hits_and_keystrokes) {
    const std::vector<intake_case> cases{
        {"a", [] { press_key('a'); }, {97, -97}, {{97, 30}}},
        {"Shift+a delivered as A",
         [] { holding(glut_left_shift, [] { type_character('A', modifier_shift); }); },
         {100304, 65, -65, -100304},
         {{65, 30}}},
        {"Ctrl+A delivered as 1",
         [] { holding(glut_left_ctrl, [] { type_character(1, modifier_ctrl); }); },
         {100306, 97, -97, -100306},
         {{1, 30}}},
        {"Ctrl+Shift+A delivered as 1",
         [] {
             // Shift is held outside Ctrl, so the hits show Shift's press first and its release
             // last, with Ctrl's press and release nested inside: 100304, 100306, 65, -65,
             // -100306, -100304.
             holding(glut_left_shift, [] {
                 holding(glut_left_ctrl, [] { type_character(1, modifier_ctrl | modifier_shift); });
             });
         },
         {100304, 100306, 65, -65, -100306, -100304},
         {{1, 30}}},
        {"Ctrl+Enter delivered as line feed",
         [] { holding(glut_left_ctrl, [] { type_character(10, modifier_ctrl); }); },
         {100306, 13, -13, -100306},
         {{10, 28}}},
        {"Alt+X",
         [] { holding(glut_left_alt, [] { type_character('x', modifier_alt); }); },
         {100308, 120, -120, -100308},
         {{0, 45}}},
        {"Right Alt+2",
         [] { holding(glut_right_alt, [] { press_key('2'); }); },
         {100307, 50, -50, -100307},
         {{0, 0x79}}},
        {"Up arrow", [] { type_special(glut_up); }, {18432, -18432}, {{0, 72}}},
        {"F1", [] { type_special(glut_f1); }, {0x3B00, -0x3B00}, {{0, 59}}},
        {"Shift+F1",
         [] { holding(glut_left_shift, [] { type_special(glut_f1); }); },
         {100304, 0x3B00, -0x3B00, -100304},
         {{0, 0x54}}},
        {"Alt+F10",
         [] { holding(glut_left_alt, [] { press_key(0x4400); }); },
         {100308, 0x4400, -0x4400, -100308},
         {{0, 0x71}}},
        {"F11", [] { type_special(glut_f11); }, {34048, -34048}, {{0, 0x85}}},
        {"Ctrl+F12",
         [] { holding(glut_left_ctrl, [] { press_key(0x8600); }); },
         {100306, 0x8600, -0x8600, -100306},
         {{0, 0x8A}}},
        {"Delete delivered as character 127",
         [] { type_character(127, 0); },
         {0x5300, -0x5300},
         {{0, 83}}},
        {"Shift+Tab",
         [] { holding(glut_left_shift, [] { press_key('\t'); }); },
         {100304, 9, -9, -100304},
         {{0, 0x0F}}},
        {"Esc", [] { press_key(27); }, {27, -27}, {{27, 1}}},
        {"Ctrl+1 has no keystroke",
         [] { holding(glut_left_ctrl, [] { press_key('1'); }); },
         {100306, 49, -49, -100306},
         {}},
        {"Alt+Space has no keystroke",
         [] { holding(glut_left_alt, [] { press_key(' '); }); },
         {100308, 32, -32, -100308},
         {}},
        {"code 0 stands for 200013", [] { press_key(0); }, {200013, -200013}, {{0, 0}}},
        {"character without a scan code", [] { press_key(200); }, {200, -200}, {{200, 0}}},
        {"two-byte key without a row", [] { press_key(0x3000); }, {0x3000, -0x3000}, {{0, 0x30}}},
        {"keypad 8 with Num Lock off", [] { press_key(200008); }, {0x4800, -0x4800}, {{0, 72}}},
        {"keypad 5 with Num Lock off", [] { press_key(200005); }, {0x4C00, -0x4C00}, {{0, 0x4C}}},
        {"keypad 1 with Num Lock", [] { press_key(100257); }, {49, -49}, {{49, 79}}},
        {"Shift+keypad 1 with Num Lock",
         [] { holding(glut_left_shift, [] { press_key(100257); }); },
         {100304, 49, -49, -100304},
         {{0, 0x4F}}},
        {"keypad / with Num Lock", [] { press_key(100267); }, {47, -47}, {{47, 53}}},
        {"keypad Enter", [] { press_key(100271); }, {13, -13}, {{13, 28}}},
        {"Alt+keypad Enter",
         [] { holding(glut_left_alt, [] { press_key(100271); }); },
         {100308, 13, -13, -100308},
         {{0, 0xA6}}},
        {"Caps Lock", [] { press_key(caps_lock_key); }, {100301, -100301}, {}},
        {"unknown special key", [] { type_special(109); }, {}, {}},
    };
    for (const intake_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.input();
        EXPECT_EQ(queued_hits(), c.hits);
        EXPECT_EQ(buffered_keystrokes(), c.keystrokes);
        // Resets between cases: the hit queue is cleared and the buffer head is set equal to the
        // tail, which leaves the keystroke buffer empty without touching its other bytes.
        clear_key_hit_queue();
        low_memory[key_buffer_head_offset] = low_memory[key_buffer_tail_offset];
    }
}

// A release is recorded as the press scan code plus 128: 'a' gives 30 then 158, and Up gives 72
// then 200.
TEST_F(key_intake, typing_a_records_press_and_release_scan_codes) {
    press_key('a');
    EXPECT_EQ(history(), (std::vector<int>{30, 158}));
    press_key('a');
    type_special(glut_up);
    EXPECT_EQ(history(), (std::vector<int>{30, 158, 30, 158, 72, 200}));
}

// Before anything is recorded the first history byte already reads 0x81 while the count is 0, so
// history() must go by the count and not by the array.
TEST_F(key_intake, scan_code_history_skips_repeats_and_keeps_the_last_256) {
    EXPECT_EQ(keyboard_intake.scan_code_history[0], 0x81);
    EXPECT_EQ(keyboard_intake.scan_code_history_count, 0);
    key_down('a');
    key_down('a');  // auto-repeat
    EXPECT_EQ(history(), (std::vector<int>{30}));
    key_up('a');
    for (int i = 0; i < 200; ++i) {
        press_key(i % 2 == 0 ? 's' : 'd');
    }
    EXPECT_EQ(keyboard_intake.scan_code_history_count, 256);
    // 402 bytes recorded in all; the oldest 146 fell off the front.
    EXPECT_EQ(keyboard_intake.scan_code_history[0], 31);
    EXPECT_EQ(keyboard_intake.scan_code_history[1], 31 + 128);
    // The last byte, number 401, is the release of press 199, an odd i, so 'd' released: 32 + 128.
    EXPECT_EQ(keyboard_intake.scan_code_history[255], 32 + 128);
}

// The buffer keeps 15 keystrokes: 'p', the sixteenth, is dropped, while the hit queue still takes
// a press and a release for all 16 keys, 32 entries.
TEST_F(key_intake, sixteen_keystrokes_fill_the_buffer_with_fifteen) {
    const std::string typed = "abcdefghijklmnop";
    for (char c : typed) {
        press_key(c);
    }
    const std::vector<keystroke> keys = buffered_keystrokes();
    ASSERT_EQ(keys.size(), 15u);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].first, typed[i]);
    }
    EXPECT_EQ(queued_hits().size(), 32u);
}

// Filling the queue with key_hit_queue_size releases leaves one fewer entry: the first release,
// -1, is gone, so the queue holds at most key_hit_queue_size - 1 hits and drops from the front.
TEST_F(key_intake, full_key_hit_queue_drops_its_oldest_entries) {
    for (std::int32_t i = 1; i <= key_hit_queue_size; ++i) {
        key_up(i);
    }
    const std::vector<std::int32_t> hits = queued_hits();
    ASSERT_EQ(hits.size(), static_cast<std::size_t>(key_hit_queue_size - 1));
    EXPECT_EQ(hits.front(), -2);
    EXPECT_EQ(hits.back(), -key_hit_queue_size);
}

// The Pause press sets bit 0 of suspended and raises events_pending without queuing a hit; only
// its release reaches the queue.
TEST_F(key_intake, pause_holds_the_program_until_the_next_key) {
    key_down(pause_key);
    EXPECT_EQ(suspended.load() & 1, 1);
    EXPECT_EQ(events_pending.load(), 1);
    key_up(pause_key);
    EXPECT_EQ(queued_hits(), std::vector<std::int32_t>{-100019});

    // The next key down ends the pause and is swallowed as a press: no hit for it and no
    // keystroke, only its release -98 is queued.
    key_down('b');
    EXPECT_EQ(suspended.load() & 1, 0);
    key_up('b');
    EXPECT_EQ(queued_hits(), (std::vector<std::int32_t>{-100019, -98}));
    EXPECT_TRUE(buffered_keystrokes().empty());
}

// Only Ctrl's press and release are queued; the Num Lock press itself leaves no hit once it has
// suspended the program.
TEST_F(key_intake, ctrl_num_lock_pauses_like_the_pause_key) {
    holding(glut_left_ctrl, [] { key_down(num_lock_key); });
    EXPECT_EQ(suspended.load() & 1, 1);
    EXPECT_EQ(queued_hits(), (std::vector<std::int32_t>{100306, -100306}));
}

// Counts how often the Alt+Enter action runs; atomic because the action is called from inside the
// intake code.
std::atomic<std::int32_t> alt_enter_actions{0};

// force_redraw is zeroed just before the Enter press so the test can see that Alt+Enter itself
// sets it to 1; Alt stays held for the rest of the test.
TEST_F(key_intake, alt_enter_runs_the_presenters_action_and_queues_nothing) {
    alt_enter_actions.store(0);
    set_alt_enter_action([] { alt_enter_actions.fetch_add(1); });
    special_key_event(glut_left_alt, true, 0);
    force_redraw.store(0);
    character_key_event(13, true, modifier_alt);
    set_alt_enter_action(nullptr);
    EXPECT_EQ(alt_enter_actions.load(), 1);
    EXPECT_EQ(force_redraw.load(), 1);
    EXPECT_EQ(queued_hits(), std::vector<std::int32_t>{100308});
    EXPECT_TRUE(buffered_keystrokes().empty());

    // Without a presenter that has full-screen modes the key is taken all the same.
    character_key_event(13, false, modifier_alt);
    // With no action set the second Alt+Enter press is still taken: the counter stays 1 and
    // nothing new is queued, while the earlier release reached the queue as -13.
    character_key_event(13, true, modifier_alt);
    EXPECT_EQ(alt_enter_actions.load(), 1);
    EXPECT_EQ(queued_hits(), (std::vector<std::int32_t>{100308, -13}));
    EXPECT_TRUE(buffered_keystrokes().empty());
}

// Without exit polling a Break sets program_done and no exit bits; with exit_polling set it leaves
// program_done at 0 and sets exit_request_bits to 2 instead.
TEST_F(key_intake, break_ends_the_program_or_requests_exit) {
    struct break_case {
        const char* name;
        std::function<void()> press;
        std::int32_t polling;
        std::uint8_t done;
        std::int32_t exit_bits;
    };
    const std::vector<break_case> cases{
        {"Break", [] { key_down(break_key); }, 0, 1, 0},
        {"Ctrl+Scroll Lock", [] { holding(glut_left_ctrl, [] { key_down(scroll_lock_key); }); }, 0,
         1, 0},
        {"Break while polling exit requests", [] { key_down(break_key); }, 1, 0, 2},
    };
    for (const break_case& c : cases) {
        SCOPED_TRACE(c.name);
        program_done.store(0);
        exit_request_bits.store(0);
        exit_polling.store(c.polling);
        clear_key_hit_queue();
        c.press();
        EXPECT_EQ(program_done.load(), c.done);
        EXPECT_EQ(exit_request_bits.load(), c.exit_bits);
        EXPECT_TRUE(buffered_keystrokes().empty());
        // The cases only press keys, so both Break and Scroll Lock are released here to keep a
        // held key from carrying into the next case.
        key_up(break_key);
        key_up(scroll_lock_key);
    }
    exit_polling.store(0);
}

// Insert pressed alone turns on the insert-mode pseudo-key and bit 0x80 of the first shift-flag
// byte and buffers the keystroke {0, 82}.
TEST_F(key_intake, insert_toggles_insert_mode_when_pressed_alone) {
    type_special(glut_insert);
    EXPECT_EQ(key_is_down(insert_mode_key), 1);
    EXPECT_EQ(low_memory[shift_flags_offset] & 0x80, 0x80);
    EXPECT_EQ(buffered_keystrokes(), (std::vector<keystroke>{{0, 82}}));

    key_down(insert_key);
    // A second key_down with no key_up between is auto-repeat and does not toggle, so the single
    // real press here turns insert mode back off.
    key_down(insert_key);  // auto-repeat does not toggle again
    key_up(insert_key);
    EXPECT_EQ(key_is_down(insert_mode_key), 0);
    EXPECT_EQ(low_memory[shift_flags_offset] & 0x80, 0);

    // With Shift held the Insert press leaves insert mode off, and 200000, the keypad's Insert
    // with Num Lock off, does not toggle it either.
    holding(glut_left_shift, [] { press_key(insert_key); });
    EXPECT_EQ(key_is_down(insert_mode_key), 0);
    press_key(200000);  // keypad Insert is not the Insert key
    EXPECT_EQ(key_is_down(insert_mode_key), 0);
}

// Each Scroll Lock press flips the scroll_lock_on pseudo-key and bit 0x10 of the first shift-flag
// byte; its press and release are recorded as 70 and 198.
TEST_F(key_intake, scroll_lock_toggles_its_pseudo_key) {
    press_key(scroll_lock_key);
    EXPECT_EQ(key_is_down(scroll_lock_on_key), 1);
    EXPECT_EQ(low_memory[shift_flags_offset] & 0x10, 0x10);
    EXPECT_EQ(history(), (std::vector<int>{70, 70 + 128}));
    press_key(scroll_lock_key);
    EXPECT_EQ(key_is_down(scroll_lock_on_key), 0);
    EXPECT_EQ(low_memory[shift_flags_offset] & 0x10, 0);
}

// key_is_down answers for the code a held keypad key stands for: codes from 100256 up stand for
// the characters with Num Lock on, codes from 200000 up for the two-byte cursor codes with it off;
// each case holds one key, asks, then checks it reads up again after release.
TEST_F(key_intake, key_is_down_sees_keypad_aliases) {
    struct alias_case {
        std::int32_t held;
        std::int32_t asked;
        std::int32_t expected;
    };
    const std::vector<alias_case> cases{
        {'a', 'a', 1},
        {100260, '4', 1},  // keypad 4 with Num Lock
        {100260, 0x4B00, 0},
        {200004, 0x4B00, 1},  // keypad 4 with Num Lock off
        {200004, '4', 0},
        {100271, 13, 1},  // keypad Enter
        {100268, '*', 1},
        {100270, '+', 1},
        {100269, '-', 1},
        {100266, '.', 1},
        {100267, '/', 1},
        {100256, '0', 1},
        {100265, '9', 1},
        {200005, 0x4C00, 1},
        {200010, 0x5300, 1},
        {200007, 0x4700, 1},
        {100257, 'a', 0},
        {'4', 100260, 0},  // the alias works one way only
        {left_shift_key, left_shift_key, 1},
    };
    for (const alias_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + " asked as " + std::to_string(c.asked));
        set_key_held(c.held, true);
        EXPECT_EQ(key_is_down(c.asked), c.expected);
        set_key_held(c.held, false);
        EXPECT_EQ(key_is_down(c.asked), 0);
    }
}

// Held state is a flag, not a count: two downs and one up leave the key up.
TEST_F(key_intake, held_keys_hold_each_code_once) {
    key_down('q');
    key_down('q');
    key_up('q');
    EXPECT_EQ(key_is_down('q'), 0);
}

// Each held key sets one bit in one of the three shift-flag bytes; both Ctrl keys set 0x04 and
// both Alt keys 0x08 in the first byte, while the left ones also set bits in the second byte and
// the right ones in the third.
TEST_F(key_intake, shift_flags_follow_the_held_keys) {
    struct flag_case {
        std::int32_t code;
        std::size_t offset;
        std::uint8_t bit;
    };
    const std::vector<flag_case> cases{
        {right_shift_key, shift_flags_offset, 0x01},    {left_shift_key, shift_flags_offset, 0x02},
        {right_ctrl_key, shift_flags_offset, 0x04},     {left_ctrl_key, shift_flags_offset, 0x04},
        {right_alt_key, shift_flags_offset, 0x08},      {left_alt_key, shift_flags_offset, 0x08},
        {scroll_lock_on_key, shift_flags_offset, 0x10}, {num_lock_key, shift_flags_offset, 0x20},
        {caps_lock_key, shift_flags_offset, 0x40},      {insert_mode_key, shift_flags_offset, 0x80},
        {left_ctrl_key, shift_flags_2_offset, 0x01},    {left_alt_key, shift_flags_2_offset, 0x02},
        {sys_req_key, shift_flags_2_offset, 0x04},      {pause_key, shift_flags_2_offset, 0x08},
        {scroll_lock_key, shift_flags_2_offset, 0x10},  {insert_key, shift_flags_2_offset, 0x80},
        {right_ctrl_key, shift_flags_3_offset, 0x01},   {right_alt_key, shift_flags_3_offset, 0x02},
    };
    update_shift_flags();
    EXPECT_EQ(low_memory[shift_flags_offset], 0);
    EXPECT_EQ(low_memory[shift_flags_2_offset], 0);
    // The third byte reads 0x10 even with nothing held, so every check on it allows for that bit.
    EXPECT_EQ(low_memory[shift_flags_3_offset], 0x10);
    for (const flag_case& c : cases) {
        SCOPED_TRACE(c.code);
        set_key_held(c.code, true);
        update_shift_flags();
        EXPECT_EQ(low_memory[c.offset], c.bit | (c.offset == shift_flags_3_offset ? 0x10 : 0));
        set_key_held(c.code, false);
        update_shift_flags();
        EXPECT_EQ(low_memory[c.offset], c.offset == shift_flags_3_offset ? 0x10 : 0);
    }
}

// key_down of a modifier updates the flag bytes itself, with no call to update_shift_flags: Left
// Shift gives 0x02, Right Alt adds 0x08, and the third byte becomes 0x10 | 0x02 = 0x12.
TEST_F(key_intake, modifier_keys_update_the_shift_flags_themselves) {
    key_down(left_shift_key);
    EXPECT_EQ(low_memory[shift_flags_offset], 0x02);
    key_down(right_alt_key);
    EXPECT_EQ(low_memory[shift_flags_offset], 0x0A);
    EXPECT_EQ(low_memory[shift_flags_3_offset], 0x12);
    key_up(left_shift_key);
    key_up(right_alt_key);
    EXPECT_EQ(low_memory[shift_flags_offset], 0);
    // Right Alt records scan code 56, the same as the left key, in the history.
    EXPECT_EQ(history(), (std::vector<int>{42, 56, 42 + 128, 56 + 128}));
}

// Traps 1 to 10 are F1 to F10, (0x3A + n) * 256, so trap 1 is 0x3B00; traps 11 to 14 are the
// cursor keys, each with a Num Lock keypad code as alternate; 30 and 31 are F11 and F12.
TEST_F(key_intake, start_up_defaults_of_the_key_traps) {
    for (std::int32_t n = 1; n <= 10; ++n) {
        EXPECT_EQ(keyboard_intake.key_trap_table[static_cast<std::size_t>(n)].key,
                  (0x3A + n) * 256);
    }
    EXPECT_EQ(keyboard_intake.key_trap_table[11].key, 0x4800);
    EXPECT_EQ(keyboard_intake.key_trap_table[11].alternate_key, 100264);
    EXPECT_EQ(keyboard_intake.key_trap_table[12].key, 0x4B00);
    EXPECT_EQ(keyboard_intake.key_trap_table[12].alternate_key, 100260);
    EXPECT_EQ(keyboard_intake.key_trap_table[13].key, 0x4D00);
    EXPECT_EQ(keyboard_intake.key_trap_table[13].alternate_key, 100262);
    EXPECT_EQ(keyboard_intake.key_trap_table[14].key, 0x5000);
    EXPECT_EQ(keyboard_intake.key_trap_table[14].alternate_key, 100258);
    EXPECT_EQ(keyboard_intake.key_trap_table[30].key, 0x8500);
    EXPECT_EQ(keyboard_intake.key_trap_table[31].key, 0x8600);
    // Traps 0, 15 and 29 start with no key; the user-defined trap test sets its own scan code on
    // 15 and 16.
    for (std::size_t n : {0u, 15u, 29u}) {
        EXPECT_EQ(keyboard_intake.key_trap_table[n].key, 0);
    }
    for (const key_trap_entry& entry : keyboard_intake.key_trap_table) {
        EXPECT_EQ(entry.state, 0);
        EXPECT_EQ(entry.handler_set, 0);
    }
    // Head and tail both at 30 mean the keystroke buffer starts empty.
    EXPECT_EQ(low_memory[key_buffer_head_offset], 30);
    EXPECT_EQ(low_memory[key_buffer_tail_offset], 30);
}

// A trap with a handler set and state 1 takes the key: each press adds to pending and raises
// events_pending, and neither press nor release reaches the queue, the buffer or the scan-code
// history.
TEST_F(key_intake, an_armed_trap_takes_the_press_and_its_release) {
    key_trap_entry& f1 = keyboard_intake.key_trap_table[1];
    f1.handler_set = 1;
    f1.state = 1;
    type_special(glut_f1);
    type_special(glut_f1);
    EXPECT_EQ(f1.pending, 2);
    EXPECT_EQ(events_pending.load(), 1);
    EXPECT_TRUE(queued_hits().empty());
    EXPECT_TRUE(buffered_keystrokes().empty());
    EXPECT_TRUE(history().empty());

    // With state 2 the single press leaves pending at 1, not 3, so the earlier count of 2 is
    // replaced rather than added to.
    f1.state = 2;  // stopped: presses are remembered as one
    type_special(glut_f1);
    EXPECT_EQ(f1.pending, 1);

    // State 0 lets F1 through as ordinary hits again.
    f1.state = 0;
    type_special(glut_f1);
    EXPECT_EQ(queued_hits(), (std::vector<std::int32_t>{0x3B00, -0x3B00}));
}

// The Up trap counts both keypad 8 with Num Lock, its alternate key, and keypad 8 without Num
// Lock, which translates to the Up code 0x4800.
TEST_F(key_intake, the_alternate_key_of_a_trap_is_the_keypad) {
    key_trap_entry& up = keyboard_intake.key_trap_table[11];
    up.handler_set = 1;
    up.state = 1;
    press_key(100264);  // keypad 8 with Num Lock
    press_key(200008);  // keypad 8 without: reads as Up
    EXPECT_EQ(up.pending, 2);
    EXPECT_TRUE(queued_hits().empty());
}

// The user trap fires only on scan code 30 with shift flags exactly 0x04: plain 'a' (flags 0) and
// Shift+Ctrl+a (0x06) leave pending at 0, Ctrl+a raises it to 1.
TEST_F(key_intake, user_defined_trap_needs_its_scan_code_and_modifiers) {
    key_trap_entry& ctrl_a = keyboard_intake.key_trap_table[15];
    ctrl_a.handler_set = 1;
    ctrl_a.state = 1;
    ctrl_a.user_scan_code = 30;
    ctrl_a.user_shift_flags = 0x04;
    press_key('a');
    holding(glut_left_shift, [] { holding(glut_left_ctrl, [] { press_key('a'); }); });
    EXPECT_EQ(ctrl_a.pending, 0);
    holding(glut_left_ctrl, [] { press_key('a'); });
    EXPECT_EQ(ctrl_a.pending, 1);
    // Keystrokes are still buffered around this trap: the plain 'a' and one Ctrl+a keystroke, {1,
    // 30}, are in the buffer.
    EXPECT_EQ(buffered_keystrokes(), (std::vector<keystroke>{{97, 30}, {1, 30}}));

    key_trap_entry& extended_up = keyboard_intake.key_trap_table[16];
    extended_up.handler_set = 1;
    extended_up.state = 1;
    extended_up.user_scan_code = 72;
    // Flag 0x80 asks for the extended key, so cursor Up from the special key matches scan code 72
    // while the keypad's Up with the same scan code does not.
    extended_up.user_shift_flags = 0x80;
    press_key(200008);  // the keypad's Up is not extended
    EXPECT_EQ(extended_up.pending, 0);
    type_special(glut_up);
    EXPECT_EQ(extended_up.pending, 1);
}

// A soft-key string on trap 2 replaces F2's own hits with a press and release for each byte: 'h'
// and 'i' queue 104 and 105 and buffer scan codes 35 and 23.
TEST_F(key_intake, soft_key_string_is_typed_in_place_of_the_key) {
    std::uint8_t text[] = {'h', 'i'};
    string_value soft_key{};
    soft_key.data = text;
    soft_key.length = 2;
    keyboard_intake.key_trap_table[2].soft_key = &soft_key;
    press_key(0x3C00);  // F2
    EXPECT_EQ(queued_hits(), (std::vector<std::int32_t>{104, -104, 105, -105}));
    EXPECT_EQ(buffered_keystrokes(), (std::vector<keystroke>{{104, 35}, {105, 23}}));

    // With the length set to 0 the soft key no longer applies, and F2 queues its own code 0x3C00.
    soft_key.length = 0;
    clear_key_hit_queue();
    press_key(0x3C00);
    EXPECT_EQ(queued_hits(), (std::vector<std::int32_t>{0x3C00, -0x3C00}));
}

// After 257 presses of an armed F1, the first 256 releases are swallowed and only the 257th
// reaches the queue as -0x3B00.
TEST_F(key_intake, suppressed_releases_beyond_256_are_queued) {
    keyboard_intake.key_trap_table[1].handler_set = 1;
    keyboard_intake.key_trap_table[1].state = 1;
    for (int i = 0; i < 257; ++i) {
        key_down(0x3B00);
    }
    for (int i = 0; i < 257; ++i) {
        key_up(0x3B00);
    }
    EXPECT_EQ(queued_hits(), std::vector<std::int32_t>{-0x3B00});
}

// Two threads type at once; every press must land, so the queue holds 4 * presses hits, two per
// press_key, and both keys read up at the end.
TEST_F(key_intake, keys_from_two_threads_are_all_recorded) {
    constexpr int presses = 2000;
    auto typist = [](std::int32_t code) {
        for (int i = 0; i < presses; ++i) {
            press_key(code);
        }
    };
    std::thread main_thread(typist, 'x');
    std::thread frame_thread(typist, caps_lock_key);
    main_thread.join();
    frame_thread.join();
    const std::vector<std::int32_t> hits = queued_hits();
    EXPECT_EQ(hits.size(), static_cast<std::size_t>(4 * presses));
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 'x'), presses);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), -caps_lock_key), presses);
    EXPECT_EQ(key_is_down('x'), 0);
    EXPECT_EQ(key_is_down(caps_lock_key), 0);
}

// Rows are indexed by character code for character keys, 256 + scan code for function and cursor
// keys, and 512 + keypad number; the second column is the scan code, and F1's 0x5400 matches the
// 0x54 that Shift+F1 buffers in the intake table above.
TEST(key_translation_table, sample_rows) {
    struct row_case {
        const char* name;
        std::size_t row;
        key_translation_row expected;
    };
    // clang-format off
    const std::vector<row_case> cases{
        {"a",         'a',         {0, 30, 'a', 'a', 1, 0x1E00, 0, 0, 0, 0}},
        {"A",         'A',         {0, 30, 'A', 'A', 1, 0x1E00, 0, 0, 0, 0}},
        {"m",         'm',         {0, 50, 'm', 'm', 13, 0x3200, 0, 0, 0, 0}},
        {"Q",         'Q',         {0, 16, 'Q', 'Q', 17, 0x1000, 0, 0, 0, 0}},
        {"!",         '!',         {0, 2, '!', '!', 0, 0x7800, 0, 0, 0, 0}},
        {"@",         '@',         {0, 3, '@', '@', 0x0300, 0x7900, 0, 0, 0, 0}},
        {"^",         '^',         {0, 7, '^', '^', 30, 0x7D00, 0, 0, 0, 0}},
        {"|",         '|',         {0, 43, '|', '|', 28, 0x2B00, 0, 0, 0, 0}},
        {"Tab",       9,           {0, 15, 9, 0x0F00, 0x9400, 0, 0, 0, 0, 0}},
        {"Backspace", 8,           {0, 14, 8, 8, 127, 0x0E00, 0, 0, 0, 0}},
        {"Enter",     13,          {0, 28, 13, 13, 10, 0, 0, 0, 0, 0}},
        {"Esc",       27,          {0, 1, 27, 27, 27, 0, 0, 0, 0, 0}},
        {"Space",     32,          {0, 57, 32, 32, 32, 0, 0, 0, 0, 0}},
        {"F1",        256 + 0x3B,  {0, 0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800, 0, 0, 0, 0}},
        {"F10",       256 + 0x44,  {0, 0x44, 0x4400, 0x5D00, 0x6700, 0x7100, 0, 0, 0, 0}},
        {"F11",       256 + 0x85,  {0, 87, 0x8500, 0x8500, 0x8900, 0x8B00, 0, 0, 0, 0}},
        {"F12",       256 + 0x86,  {0, 88, 0x8600, 0x8600, 0x8A00, 0x8C00, 0, 0, 0, 0}},
        {"Up",        256 + 72,    {0, 72, 0x4800, 0x4800, 0x8D00, 0x9800, 0, 0, 0, 0}},
        {"Delete",    256 + 83,    {0, 83, 0x5300, 0x5300, 0x9300, 0xA300, 0, 0, 0, 0}},
        {"keypad 0",  512,         {0, 82, 0x5200, '0', 0x9200, 0, '0', 0, 0, 0x5200}},
        {"keypad 5",  512 + 5,     {0, 76, 0x4C00, '5', 0x8F00, 0, '5', 0, 0, 0x4C00}},
        {"keypad *",  512 + 12,    {0, 55, '*', '*', 0x9600, 0x3700, '*', 0, 0, '*'}},
        {"keypad Enter", 512 + 15, {0, 28, 13, 13, 10, 0xA600, 13, 0, 0, 13}},
    };
    // clang-format on
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_translation_table[c.row], c.expected);
    }
}

// Every non-empty row must carry a scan code, and the rows are counted by section: below 256
// characters, below 512 two-byte keys, the rest keypad.
TEST(key_translation_table, only_keys_of_the_keyboard_have_rows) {
    const key_translation_row empty{};
    int characters = 0;
    int two_byte = 0;
    int keypad = 0;
    for (std::size_t row = 0; row < key_translation_rows; ++row) {
        if (key_translation_table[row] == empty) {
            continue;
        }
        EXPECT_NE(key_translation_table[row][column_scan_code], 0) << row;
        (row < 256 ? characters : row < 512 ? two_byte : keypad) += 1;
    }
    EXPECT_EQ(characters, 95 + 4);  // the printable characters, Backspace, Tab, Enter, Esc
    EXPECT_EQ(two_byte, 22);        // F1-F12 and the cursor block
    EXPECT_EQ(keypad, 16);
    // Line feed (10) and 127 have no rows even though Ctrl+Enter and Delete deliver them; the
    // intake maps those to Enter and the Delete scan code 83.
    EXPECT_EQ(key_translation_table[10], empty);
    EXPECT_EQ(key_translation_table[127], empty);
    // The two-byte row for 0x4C is empty: that code appears only in the keypad 5 row, 512 + 5.
    EXPECT_EQ(key_translation_table[256 + 0x4C], empty);
}

}  // namespace
