// Key reading: the program polls the two queues that key intake fills on other threads.
// Nothing here blocks for longer than a bounded sleep. Program thread only.
#pragma once

#include <cstdint>

struct string_value;

// The oldest keystroke of the BIOS buffer as a temporary string: "" when none is waiting,
// one character for a plain key, character 0 and the scan byte for an extended key.
// Yields the processor on every call: about a millisecond when the buffer is empty, and
// when it has been found empty on several reads in a row with nothing else done in between
// (a loop waiting for a key), until a key or an event arrives, at most 50 ms.
string_value* read_key();

// The oldest key hit: +code for a press, -code for a release, 0 when none is queued.
std::int32_t next_key_hit();

// -1 when code is held (keypad aliases included), else 0. Raises error 5 for code <= 0.
std::int32_t key_down_query(std::int32_t code);
