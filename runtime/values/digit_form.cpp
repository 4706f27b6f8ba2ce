// SPDX-License-Identifier: GPL-2.0-or-later
// Number-to-text conversion for formatted printing. A floating-point value is written out
// by the C library with all the decimal digits of its exact binary value, and an integer by
// its plain decimal text; both become digit_form (sign, digits, exponent) and format_using
// rounds on those digits, so a printed number depends only on the stored value and is never
// rounded twice.
#include "runtime/values/digit_form.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>

#include "runtime/core/errors.h"
#include "runtime/values/format_using.h"

namespace {
constexpr digit_form_record initial_digit_form{false, {}, 0, 0, 'E'};
}  // namespace

digit_form_record digit_form = initial_digit_form;

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// digit_count stays signed because it is added to the signed exponent; it never goes
// below zero.
void push_digit(digit_form_record& number, char c) {
    number.digits[static_cast<std::size_t>(number.digit_count)] = c;
    ++number.digit_count;
}

// Reads the "% .255E" text of a floating-point value into number. glibc writes the exact
// decimal expansion of the double, correctly rounded at the 255th place. False when the text
// holds no digits (infinite or not a number).
bool read_exponent_text(double value, digit_form_record& number) {
    char text[320];
    const int written = std::snprintf(text, sizeof text, "% .255E", value);
    if (written <= 0 || written >= static_cast<int>(sizeof text)) {
        return false;
    }
    number.negative = text[0] == '-';
    number.digit_count = 0;
    number.exponent = 0;
    int i = 1;
    for (;; ++i) {
        if (text[i] == '.') {
            break;
        }
        if (!is_digit(text[i]) || number.digit_count == digit_form_capacity) {
            return false;
        }
        push_digit(number, text[i]);
    }
    for (++i; is_digit(text[i]); ++i) {
        if (number.digit_count == digit_form_capacity) {
            return false;
        }
        push_digit(number, text[i]);
        number.exponent -= 1;
    }
    if (text[i] != '\0') {
        ++i;  // the exponent letter
    }
    bool exponent_negative = false;
    if (text[i] == '+' || text[i] == '-') {
        exponent_negative = text[i] == '-';
        ++i;
    }
    std::int32_t exponent = 0;
    for (; is_digit(text[i]); ++i) {
        exponent = exponent * 10 + (text[i] - '0');
    }
    number.exponent += exponent_negative ? -exponent : exponent;
    return true;
}

// Takes the digits of an integer's decimal text from index first on.
void read_integer_text(const char* text, int length, int first, digit_form_record& number) {
    number.negative = text[0] == '-';
    number.digit_count = 0;
    number.exponent = 0;
    for (int i = first; i < length; ++i) {
        push_digit(number, text[i]);
    }
}

}  // namespace

std::int32_t format_using_single(string_value* picture, float value, std::int32_t position,
                                 string_value* output) {
    if (pending_error != 0) {
        return 0;
    }
    if (!read_exponent_text(static_cast<double>(value), digit_form)) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    return format_using(picture, position, output, nullptr);
}

std::int32_t format_using_double(string_value* picture, double value, std::int32_t position,
                                 string_value* output) {
    if (pending_error != 0) {
        return 0;
    }
    if (!read_exponent_text(value, digit_form)) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    digit_form.exponent_letter = 'D';
    const std::int32_t next = format_using(picture, position, output, nullptr);
    digit_form.exponent_letter = 'E';
    return next;
}

std::int32_t format_using_int64(string_value* picture, std::int64_t value, std::int32_t position,
                                string_value* output) {
    if (pending_error != 0) {
        return 0;
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, "% lli", static_cast<long long>(value));
    // The first character is the sign or the space that stands in for it.
    read_integer_text(text, length, 1, digit_form);
    return format_using(picture, position, output, nullptr);
}

std::int32_t format_using_uint64(string_value* picture, std::uint64_t value, std::int32_t position,
                                 string_value* output) {
    if (pending_error != 0) {
        return 0;
    }
    char text[32];
    const int length =
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    read_integer_text(text, length, 0, digit_form);
    return format_using(picture, position, output, nullptr);
}

void reset_digit_form_for_tests() {
    digit_form = initial_digit_form;
}
