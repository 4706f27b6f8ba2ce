// SPDX-License-Identifier: GPL-2.0-or-later
// Key reading: the program polls the two queues that key intake fills on other threads.
// Nothing here blocks for longer than a bounded sleep. Program thread only.
#pragma once

#include <cstdint>

struct string_value;

// The oldest keystroke of the BIOS buffer as a temporary string: "" when none is waiting,
// one character for a plain key, character 0 and the scan byte for an extended key.
// Yields the processor on every call. Only a loop that keeps finding both key queues empty
// (or the key hits untouched), takes nothing from them and does nothing else in between (a
// loop waiting for a key) sleeps longer: after a few such reads, until a key or an event
// arrives, at most 50 ms (a millisecond while an event is pending).
string_value* read_key();

// The oldest key hit: +code for a press, -code for a release, 0 when none is queued.
std::int32_t next_key_hit();

// -1 when code is held (keypad aliases included), else 0. Raises error 5 for code <= 0.
std::int32_t key_down_query(std::int32_t code);

// What the program has taken from the keyboard, counted for screen reading and the plain
// mode on other threads: reads of either queue (read_key and next_key_hit calls), key hits
// taken (non-zero results of next_key_hit), those of them that were Enter (13), and
// keystrokes taken (non-empty results of read_key).
std::uint32_t keyboard_polls();
std::uint32_t key_hits_taken();
std::uint32_t enter_hits_taken();
std::uint32_t keystrokes_taken();

// Test seam: no read taken note of, as at process start.
void reset_key_reading_for_tests();
