// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers turned into decimal digit form before formatted printing: a sign, a string of
// decimal digits and a decimal exponent. All rounding of printed numbers happens on these
// digits, never on the machine representation. Program thread only.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/values/string_value.h"

inline constexpr std::int32_t digit_form_capacity = 1024;

// The value is the whole number spelt by digits times 10 to the power exponent, so
// digit_count + exponent digits stand before its decimal point.
struct digit_form_record {
    bool negative;
    std::array<char, digit_form_capacity> digits;  // ASCII, most significant first
    std::int32_t digit_count;
    std::int32_t exponent;
    char exponent_letter;  // written before the exponent of exponent pictures
};

// Shared by the conversions below and the picture engine of format_using.
extern digit_form_record digit_form;

// Each conversion fills digit_form from the value and lays it into the next numeric field of
// picture from position on, appending to output. Returns the position the next call must
// start at (0 when the picture was used up), and 0 at once while an error is pending.
// Infinite and not-a-number values raise error 5 and return 0.
std::int32_t format_using_single(string_value* picture, float value, std::int32_t position,
                                 string_value* output);
// As format_using_single; the exponent letter is "D" for the duration of the call.
std::int32_t format_using_double(string_value* picture, double value, std::int32_t position,
                                 string_value* output);
std::int32_t format_using_int64(string_value* picture, std::int64_t value, std::int32_t position,
                                string_value* output);
std::int32_t format_using_uint64(string_value* picture, std::uint64_t value, std::int32_t position,
                                 string_value* output);

// Test seam: the digit form as at process start.
void reset_digit_form_for_tests();
