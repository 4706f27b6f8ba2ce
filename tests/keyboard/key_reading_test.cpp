// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/keyboard/key_reading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/common/low_memory.h"
#include "runtime/core/clock.h"
#include "runtime/core/errors.h"
#include "runtime/core/wakeups.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/window_key_events.h"
#include "runtime/platform/sleep.h"
#include "runtime/values/string_value.h"
#include "tests/support/runtime_fixture.h"

namespace {

using key_reading = headless_keyboard;

// Reads one key through read_key and returns its text; every result, even an empty one, must come
// back as a temporary string, which the expectation checks on each call.
std::string next_read_key() {
    string_value* key = read_key();
    EXPECT_NE(key->temporary, 0);
    return text_of(key);
}

// Drains the key-hit queue, relying on next_key_hit returning 0 once the queue is empty; the codes
// keep their queue order, positive for a press and negative for a release.
std::vector<std::int32_t> all_key_hits() {
    std::vector<std::int32_t> hits;
    for (std::int32_t hit = next_key_hit(); hit != 0; hit = next_key_hit()) {
        hits.push_back(hit);
    }
    return hits;
}

// With nothing pressed, both queues report empty: read_key gives an empty string and next_key_hit
// gives 0.
TEST_F(key_reading, nothing_typed_reads_empty) {
    EXPECT_EQ(next_read_key(), "");
    EXPECT_EQ(next_key_hit(), 0);
}

// Each case feeds one input and expects one keystroke: ordinary keys read as one character, while
// extended keys read as a zero byte followed by a second byte, e.g. Up arrow as a zero then 0x48.
TEST_F(key_reading, keys_read_as_one_or_two_characters) {
    struct read_case {
        const char* name;
        std::function<void()> input;
        std::string expected;
    };
    // Keystroke (0, 0) reads as a one-byte string holding a zero, unlike Ctrl+1, whose press puts
    // no keystroke in the buffer at all and so reads as an empty string.
    const std::vector<read_case> cases{
        {"a", [] { press_key('a'); }, "a"},
        {"Enter", [] { press_key(13); }, "\r"},
        {"Esc", [] { press_key(27); }, "\x1b"},
        {"Up arrow", [] { special_key_event(glut_up, true, 0); }, std::string("\0\x48", 2)},
        {"F1", [] { special_key_event(glut_f1, true, 0); }, std::string("\0\x3b", 2)},
        {"Alt+X",
         [] { holding(glut_left_alt, [] { character_key_event('x', true, modifier_alt); }); },
         std::string("\0\x2d", 2)},
        {"keystroke (0, 0)", [] { press_key(0); }, std::string("\0", 1)},
        {"Ctrl+1", [] { holding(glut_left_ctrl, [] { press_key('1'); }); }, ""},
    };
    // The second read after each case checks that the input left nothing else in the keystroke
    // buffer, so one case cannot leak into the next.
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.input();
        EXPECT_EQ(next_read_key(), c.expected);
        EXPECT_EQ(next_read_key(), "");
    }
}

// One press_key gives one keystroke but two key hits: the press as the character code 97 and the
// release as -97.
TEST_F(key_reading, a_pressed_and_released_once) {
    press_key('a');
    EXPECT_EQ(next_read_key(), "a");
    EXPECT_EQ(next_read_key(), "");
    EXPECT_EQ(next_key_hit(), 97);
    EXPECT_EQ(next_key_hit(), -97);
    EXPECT_EQ(next_key_hit(), 0);
}

// Ctrl+1 yields no keystroke, yet the key hits still record everything, with the held Ctrl
// (100306, then -100306) wrapping the press and release of 1 (49, then -49).
TEST_F(key_reading, untranslated_key_still_reaches_the_key_hits) {
    holding(glut_left_ctrl, [] { press_key('1'); });
    EXPECT_EQ(next_read_key(), "");
    EXPECT_EQ(all_key_hits(), (std::vector<std::int32_t>{100306, 49, -49, -100306}));
}

// press_key(0x4800) puts its press and release into the key-hit queue and its keystroke into the
// buffer; draining the hits first still leaves the keystroke readable, so reading one queue does
// not consume the other.
TEST_F(key_reading, the_two_queues_are_independent) {
    press_key(0x4800);
    EXPECT_EQ(all_key_hits(), (std::vector<std::int32_t>{18432, -18432}));
    EXPECT_EQ(next_read_key(), std::string("\0\x48", 2));
}

// Sixteen presses overfill the keystroke buffer: only the first fifteen read back and the
// sixteenth is lost, while all 32 key hits, a press and a release for each key, stay in their own
// queue.
TEST_F(key_reading, sixteen_keys_read_back_as_fifteen) {
    const std::string typed = "abcdefghijklmnop";
    for (char c : typed) {
        press_key(c);
    }
    for (std::size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(next_read_key(), typed.substr(i, 1));
    }
    EXPECT_EQ(next_read_key(), "");
    EXPECT_EQ(all_key_hits().size(), 32u);
}

// Reading after every press keeps the buffer nearly empty while its head advances forty times,
// more than the slots it holds, so the head must wrap; after each read the head offset stored in
// low_memory must stay within the slot range.
TEST_F(key_reading, head_wraps_round_the_buffer) {
    for (int i = 0; i < 40; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        press_key(c);
        EXPECT_EQ(next_read_key(), std::string(1, c));
        EXPECT_GE(low_memory[key_buffer_head_offset], key_buffer_first_slot);
        EXPECT_LT(low_memory[key_buffer_head_offset], key_buffer_end);
    }
    EXPECT_EQ(next_read_key(), "");
}

// While an error is pending, read_key returns empty without taking the key; once pending_error is
// cleared the same key is still there to read.
TEST_F(key_reading, pending_error_leaves_the_buffer_alone) {
    press_key('a');
    raise_error(5);
    EXPECT_EQ(next_read_key(), "");
    pending_error = 0;
    EXPECT_EQ(next_read_key(), "a");
}

// Filling the key-hit queue with key_hit_queue_size releases keeps only key_hit_queue_size - 1 of
// them: the oldest, -1, is lost and the newest, -key_hit_queue_size, is kept.
TEST_F(key_reading, full_key_hit_queue_reads_its_newest_entries) {
    for (std::int32_t i = 1; i <= key_hit_queue_size; ++i) {
        key_up(i);
    }
    const std::vector<std::int32_t> hits = all_key_hits();
    ASSERT_EQ(hits.size(), static_cast<std::size_t>(key_hit_queue_size - 1));
    EXPECT_EQ(hits.front(), -2);
    EXPECT_EQ(hits.back(), -key_hit_queue_size);
}

// A held key answers -1 and a released one 0; the keypad cases show a held code answering a query
// for another code, e.g. 200007 held answers a query for 0x4700.
TEST_F(key_reading, key_down_query_answers_held_keys) {
    struct query_case {
        const char* name;
        std::int32_t held;
        std::int32_t asked;
        std::int32_t expected;
    };
    const std::vector<query_case> cases{
        {"held letter", 'a', 'a', -1},
        {"other letter", 'a', 'b', 0},
        {"keypad 7 as Home", 200007, 0x4700, -1},
        {"keypad Enter as Enter", 100271, 13, -1},
        {"Left Shift", left_shift_key, left_shift_key, -1},
    };
    for (const query_case& c : cases) {
        SCOPED_TRACE(c.name);
        key_down(c.held);
        EXPECT_EQ(key_down_query(c.asked), c.expected);
        key_up(c.held);
        EXPECT_EQ(key_down_query(c.asked), 0);
    }
    // None of the valid queries may leave an error pending.
    EXPECT_EQ(pending_error, 0u);
}

// Every code of zero or below, down to the most negative 32-bit value, answers 0 and sets
// pending_error to 5, even while key 97 is held.
TEST_F(key_reading, key_down_query_of_zero_or_below_is_an_illegal_call) {
    for (std::int32_t code : {0, -1, -97, -2147483647 - 1}) {
        SCOPED_TRACE(code);
        // Cleared each round so that each code must raise the error by itself.
        pending_error = 0;
        key_down(97);
        EXPECT_EQ(key_down_query(code), 0);
        EXPECT_EQ(pending_error, 5u);
    }
    // A pending error would keep every later read of this process empty.
    take_error();
}

// One thread pushes 5000 key presses while this thread drains the queue; every hit must arrive, in
// the order it was pushed.
TEST_F(key_reading, reads_keys_typed_on_another_thread) {
    constexpr std::int32_t presses = 5000;
    std::atomic<bool> typing{true};
    std::thread typist([&typing] {
        for (std::int32_t i = 1; i <= presses; ++i) {
            key_down(i);
        }
        typing.store(false);
    });
    std::vector<std::int32_t> hits;
    for (;;) {
        // typing is read before the drain, so the loop ends only after a drain that began once the
        // typist had finished, and no late hit is missed.
        const bool was_typing = typing.load();
        for (std::int32_t hit = next_key_hit(); hit != 0; hit = next_key_hit()) {
            hits.push_back(hit);
        }
        if (!was_typing) {
            break;
        }
    }
    typist.join();
    ASSERT_EQ(hits.size(), static_cast<std::size_t>(presses));
    for (std::int32_t i = 0; i < presses; ++i) {
        ASSERT_EQ(hits[static_cast<std::size_t>(i)], i + 1);
    }
}

// The typist stays at most 15 keystrokes ahead so the buffer never drops one, and the reader
// checks that all 300 arrive in order.
TEST_F(key_reading, reads_keystrokes_typed_on_another_thread) {
    constexpr int keystrokes = 300;
    std::atomic<int> read_count{0};
    std::thread typist([&read_count] {
        for (int i = 0; i < keystrokes; ++i) {
            // Never more than the buffer's 15 keystrokes ahead of the reader.
            while (i - read_count.load() >= 15) {
                std::this_thread::yield();
            }
            press_key('a' + i % 26);
        }
    });
    std::string typed;
    // An empty read adds nothing to typed, so this loop spins until every keystroke has arrived.
    while (typed.size() < static_cast<std::size_t>(keystrokes)) {
        typed += next_read_key();
        read_count.store(static_cast<int>(typed.size()));
    }
    typist.join();
    for (int i = 0; i < keystrokes; ++i) {
        ASSERT_EQ(typed[static_cast<std::size_t>(i)], 'a' + i % 26) << i;
    }
}

// Every sleep duration reported to the sleep observer, in the order the sleeps happen.
std::vector<std::int64_t> every_sleep;

void record_every_sleep(std::int64_t ms) {
    every_sleep.push_back(ms);
}

// Sleeps routed through the test clock source, recorded instead of waited out.
std::vector<std::int64_t> waits_through_the_clock;

void record_clock_sleep(std::int64_t ms) {
    waits_through_the_clock.push_back(ms);
}

// Only a loop that does nothing but read an empty buffer sleeps long, until a key or an event
// wakes it; every other empty read yields. The clock source keeps the long sleeps virtual.
TEST_F(key_reading, only_a_bare_wait_for_a_key_sleeps_until_woken) {
    const clock_source virtual_sleeps{nullptr, record_clock_sleep, nullptr, nullptr};
    set_clock_source(&virtual_sleeps);
    set_sleep_observer(record_every_sleep);
    struct wait_case {
        const char* name;
        std::function<void()> before;
        std::function<void()> between_reads;
        std::vector<std::int64_t> expected_sleeps;
    };
    // In a bare wait the first four empty reads sleep 0 and the fifth and sixth 1000; printing or
    // key-hit traffic between the reads keeps all six at 0, while a pending event limits them to
    // 1.
    const std::vector<wait_case> cases{
        {"nothing between the reads", clear_key_hit_queue, [] {}, {0, 0, 0, 0, 1000, 1000}},
        {"printing between the reads",
         clear_key_hit_queue,
         [] { note_program_activity(); },
         {0, 0, 0, 0, 0, 0}},
        {"an event pending",
         clear_key_hit_queue,
         [] { events_pending.store(1); },
         {0, 0, 0, 0, 1, 1}},
        // A screen that reads only keystrokes leaves the key hits of its key in their queue.
        {"key hits left unread", [] {}, [] {}, {0, 0, 0, 0, 1000, 1000}},
        {"key hits taken between the reads",
         [] {
             for (std::int32_t i = 1; i <= 6; ++i) {
                 key_up(i);
             }
         },
         [] { next_key_hit(); },
         {0, 0, 0, 0, 0, 0}},
        {"key hits arriving between the reads", [] {}, [] { key_up(1); }, {0, 0, 0, 0, 0, 0}},
    };
    for (const wait_case& c : cases) {
        SCOPED_TRACE(c.name);
        press_key('x');
        EXPECT_EQ(next_read_key(), "x");  // a key read ends any run of empty reads
        c.before();
        // Cleared after the key read and the before step, so only the six empty reads are counted.
        every_sleep.clear();
        for (int read = 0; read < 6; ++read) {
            c.between_reads();
            EXPECT_EQ(next_read_key(), "");
        }
        EXPECT_EQ(every_sleep, c.expected_sleeps);
        // The event flag and key-hit queue are reset so the next case starts from the same state.
        events_pending.store(0);
        clear_key_hit_queue();
    }
    // Both hooks are removed so they do not stay installed after this test.
    set_sleep_observer(nullptr);
    set_clock_source(nullptr);
}

}  // namespace
