// SPDX-License-Identifier: GPL-2.0-or-later
// Timed command entry: one command line typed against the countdown clock drawn at the top
// of the screen, and the ending when the time runs out.
#pragma once

#include <cstdint>

#include "runtime/values/string_value.h"

// The typed line (capital letters and spaces only, possibly empty) as a temporary once
// Enter is pressed. When the time left reaches zero it shows the time-out ending and ends
// the program instead of returning. Program thread.
string_value* timed_entry();

// Keys pressed while the previous screen was shown must not end up in the next command:
// empties both queues, the key hits and the keystrokes, reading each key hit into key (the
// entry's own variable) until none is left and one more read finds no keystroke. Never
// sleeps, so a key typed meanwhile is kept. temp_base is the calling routine's temporary
// base. Program thread.
void discard_typed_ahead(std::uint32_t temp_base, float* key);

// The countdown's clock in seconds: the time of day to the millisecond plus one day for
// every midnight passed since the first reading, so that a game played across midnight
// neither gains nor loses a day. Raises error 5 only as timer_seconds does. Program thread.
double countdown_now();

// Clears the screen in the game's colours, tells the lost case and ends the program.
// temp_base is the temporary base of the calling routine. Program thread.
[[noreturn]] void time_out_ending(std::uint32_t temp_base);

// Test seam: no midnight seen, as at process start, for a game started again in one process.
void reset_timed_entry_for_tests();
