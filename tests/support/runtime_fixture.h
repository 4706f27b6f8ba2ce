// SPDX-License-Identifier: GPL-2.0-or-later
// Pieces of the headless runtime that unit tests start on their own, and stand-ins for what a
// test cannot watch directly: the message boxes, keys from the window and state that another
// thread sets. A test program runs all its tests in one process as well as one process per
// test: before every test, the test main stops the runtime's threads and puts every unit's
// state back as at process start (reset_runtime_for_tests).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/core/errors.h"
#include "runtime/keyboard/window_key_events.h"

struct frame_slot;
struct string_value;

// Stops and joins the runtime's threads if a test started them, then puts the state of
// every unit back as at process start, the test seams included (message boxes, clock
// source, sleep observer, process exit).
void reset_runtime_for_tests();

// Low memory and the string pools: all that string values and their operations need.
void start_headless_strings();
// start_headless_strings, then the keyboard: key-trap defaults and an empty keystroke buffer.
void start_headless_keyboard();

// A fixture whose every test starts with the headless keyboard.
using keystroke = std::pair<int, int>;  // character byte, scan byte

// The queued key hits, oldest first, without consuming them.
std::vector<std::int32_t> queued_hits();
// The keystrokes waiting in the BIOS buffer, oldest first, without consuming them.
std::vector<keystroke> buffered_keystrokes();

class headless_keyboard : public ::testing::Test {
protected:
    void SetUp() override { start_headless_keyboard(); }
};

// The bytes of a string value as text.
std::string text_of(const string_value* value);
// A permanent string (a variable of the program) holding text.
string_value* string_variable(const std::string& text);
// A temporary that owns a copy of text, as the results of string operations do.
string_value* string_temporary(const std::string& text);

// Returns the pending error (0 for none) and clears it, so that a test can go on.
error_code take_error();

// Polls condition every millisecond until it holds or timeout_ms of real time have passed;
// returns whether it held.
bool eventually(const std::function<bool()>& condition, std::int64_t timeout_ms = 5000);

// GLUT's special-key numbers, as the window hands them to special_key_event.
inline constexpr std::int32_t glut_f1 = 1;
inline constexpr std::int32_t glut_f11 = 11;
inline constexpr std::int32_t glut_up = 101;
inline constexpr std::int32_t glut_insert = 108;
inline constexpr std::int32_t glut_left_shift = 112;
inline constexpr std::int32_t glut_left_ctrl = 114;
inline constexpr std::int32_t glut_left_alt = 116;
inline constexpr std::int32_t glut_right_alt = 117;

// A key code pressed and released through key_down and key_up.
void press_key(std::int32_t code);
// Runs inside while the GLUT special key glut_key is held down.
void holding(std::int32_t glut_key, const std::function<void()>& inside);

// One message box the runtime asked for.
struct box_call {
    std::string text;
    std::string caption;
    std::uint32_t type;
};
// Installs a message-box handler that records every box and answers it with answer. The
// handler may be called from any thread.
void record_message_boxes(std::int32_t answer = answer_ok);
// The answer given to the boxes recorded from now on.
void set_box_answer(std::int32_t answer);
// The boxes recorded so far, oldest first.
std::vector<box_call> recorded_boxes();
void clear_recorded_boxes();

// A message-box handler for death tests: writes "[caption|text|type]" to standard error,
// where EXPECT_EXIT can match it, and answers OK.
std::int32_t printing_box(const char* text, const char* caption, std::uint32_t type);

// The finished frame (ready, or shown by a presentation) with the highest sequence, or
// nullptr when no frame is finished.
const frame_slot* newest_frame();
