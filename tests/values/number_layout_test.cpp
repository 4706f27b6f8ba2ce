// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/values/number_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/values/digit_form.h"

namespace {

// A digit form spelt out: the digits, and the exponent that places the point.
digit_form_record number_of(bool negative, const char* digits, std::int32_t exponent) {
    digit_form_record number{};
    number.negative = negative;
    number.digit_count = static_cast<std::int32_t>(std::strlen(digits));
    std::memcpy(number.digits.data(), digits, std::strlen(digits));
    number.exponent = exponent;
    number.exponent_letter = 'E';
    return number;
}

std::string digits_of(const digit_form_record& number) {
    return {number.digits.data(), static_cast<std::size_t>(number.digit_count)};
}

// "#.#": one integer position, a point, one decimal.
constexpr field_description one_and_one{false, false, false, 1, false, true, 1, false, false, 0};

// The number comes in as an argument and the rounding is left in it; the shared digit_form
// is not touched, so a layout can run on a number of its own.
TEST(number_layout, rounding_carries_into_the_number_it_was_given) {
    reset_digit_form_for_tests();
    digit_form_record number = number_of(false, "996", -2);
    EXPECT_EQ(lay_out_number(one_and_one, number), "%10.0");
    EXPECT_EQ(digits_of(number), "1006");
    EXPECT_EQ(number.exponent, -2);
    EXPECT_EQ(digit_form.digit_count, 0);
}

// Two layouts in turn share nothing: the second starts with no digit used and unrounded.
TEST(number_layout, each_layout_starts_afresh) {
    const field_description whole{false, false, false, 1, false, false, 0, false, false, 0};
    digit_form_record two_and_a_half = number_of(false, "25", -1);
    digit_form_record one_half = number_of(false, "5", -1);
    EXPECT_EQ(lay_out_number(whole, two_and_a_half), "3");
    EXPECT_EQ(lay_out_number(whole, one_half), "1");
    digit_form_record minus_an_eighth = number_of(true, "125", -3);
    const field_description two_decimals{false, false, false, 1, false, true, 2, false, false, 0};
    EXPECT_EQ(lay_out_number(two_decimals, minus_an_eighth), "-.13");
}

}  // namespace
