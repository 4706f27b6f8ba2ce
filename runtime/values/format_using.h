// SPDX-License-Identifier: GPL-2.0-or-later
// Formatted printing with picture strings such as " ###:##.###": literal text, numeric
// fields ("#", ".", ",", "+", "-", "$$", "**", "**$", "^^^^", "^^^^^") and string fields
// ("&", "!", "\  \"). One value is laid into the picture per call; the returned position
// carries the picture over to the next call. Program thread only: numbers come through the
// one digit_form, and the characters through one scratch string.
#pragma once

#include <cstdint>

#include "runtime/values/string_value.h"

// Lays one value into picture from position on, appending literal text and the field to
// output. value is the string for a string field, or nullptr when digit_form holds a number
// for a numeric field. Returns where the next call must start: the next field, or 0 once the
// picture was used up. Raises 13 for a value of the wrong kind and 5 when a call started at
// position 0 finds no field; returns 0 after an error, and at once while one is pending.
std::int32_t format_using(string_value* picture, std::int32_t position, string_value* output,
                          string_value* value);

// Test seam: forgets the scratch string, as at process start (the string pools it lived in
// are made afresh by the next test).
void reset_format_using_for_tests();
