// SPDX-License-Identifier: GPL-2.0-or-later
// Laying digits into a numeric field:
//
//   the field's description and the number's digit form -> sign reservation, commas, the
//   zero rule and the overflow "%" -> fill, sign, "$", the digits in order ("0" once they
//   are used up) -> rounding check -> exponent and trailing sign
//
// Rounding happens on the exact decimal digits that the conversions of digit_form.h wrote,
// never on the binary value, so a printed number rounds the way a decimal reader expects.
// After a rounding the field is laid out afresh from its description rather than patched:
// the carry may have added a leading digit, which changes the layout (sign place, commas,
// an overflow "%").

#include "runtime/values/number_layout.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// One numeric field in the making; lives for one call of lay_out_number.
struct number_layout {
    // A copy of the scan's description, spent by the layout.
    field_description field;
    digit_form_record& number;
    // Digits of number laid into the field so far.
    std::int32_t digits_used;
    // Whether the field has been rounded once; the second attempt never rounds.
    bool rounded;
    std::string field_text;
};

// Digit positions are never negative; they stay signed because they are added to the
// signed exponent.
char& digit_at(digit_form_record& number, std::int32_t position) {
    return number.digits[static_cast<std::size_t>(position)];
}

std::size_t digit_bytes(const digit_form_record& number) {
    return static_cast<std::size_t>(number.digit_count);
}

char next_digit(number_layout& layout) {
    if (layout.digits_used < layout.number.digit_count) {
        return digit_at(layout.number, layout.digits_used++);
    }
    return '0';
}

// Adds one at the last digit used, carrying leftwards into a spare leading digit that is
// kept only when the carry reaches it (the value then gains an integer digit).
void round_digits_up(digit_form_record& number, std::int32_t digits_used) {
    auto& digits = number.digits;
    std::memmove(digits.data() + 1, digits.data(), digit_bytes(number));
    digits[0] = '0';
    std::int32_t i = digits_used;
    while (digit_at(number, i) == '9') {
        digit_at(number, i) = '0';
        --i;
    }
    ++digit_at(number, i);
    if (digits[0] == '0') {
        std::memmove(digits.data(), digits.data() + 1, digit_bytes(number));
    } else {
        ++number.digit_count;
    }
}

// Half-up on the exact decimal digits. True when the field must be laid out again.
bool round_if_due(number_layout& layout) {
    digit_form_record& number = layout.number;
    if (layout.rounded || layout.digits_used >= number.digit_count ||
        digit_at(number, layout.digits_used) < '5') {
        return false;
    }
    round_digits_up(number, layout.digits_used);
    layout.rounded = true;
    return true;
}

void put_trailing_sign(number_layout& layout) {
    if (layout.field.trailing_plus) {
        layout.field_text += layout.number.negative ? '-' : '+';
    } else if (layout.field.trailing_minus) {
        layout.field_text += layout.number.negative ? '-' : ' ';
    }
}

// Lays the number out in fixed notation. True when rounding asks for a redo.
bool format_fixed(number_layout& layout) {
    field_description& field = layout.field;
    digit_form_record& number = layout.number;
    std::string& field_text = layout.field_text;
    field_text.clear();
    layout.digits_used = 0;
    std::int32_t count = number.digit_count + number.exponent;
    const bool sign_reserved =
        number.negative && !field.leading_plus && !field.trailing_plus && !field.trailing_minus;
    if (sign_reserved) {
        --field.int_positions;
    }
    std::int32_t width = 0;
    if (field.comma) {
        width = field.int_positions;
        field.int_positions -= field.int_positions / 4;
    }
    if (field.int_positions == 0 && count == 1 && number.digits[0] == '0') {
        --number.exponent;
        count = 0;
    }
    bool overflowed = false;
    if (field.int_positions < count) {
        overflowed = true;
        field.int_positions = count;
        if (field.comma) {
            width = count + (count - 1) / 3;
        }
    }
    if (!field.comma) {
        width = field.int_positions;
    }

    if (overflowed) {
        field_text += '%';
    }
    if (field.leading_plus) {
        field_text += number.negative ? '-' : '+';
    }
    std::int32_t c = count;
    std::int32_t leading_zeros = c < 0 ? -c : 0;
    if (field.comma) {
        c += (c - 1) / 3;
    }
    if (c < 0) {
        c = 0;
    }
    std::int32_t pad = width - c;
    const bool zero_before_point = c == 0 && pad > 0;
    if (zero_before_point) {
        --pad;
    }
    for (; pad > 0; --pad) {
        field_text += field.asterisk_fill ? '*' : ' ';
    }
    if (sign_reserved) {
        field_text += '-';
    }
    if (field.dollar) {
        field_text += '$';
    }
    if (zero_before_point) {
        field_text += '0';
    }
    for (std::int32_t k = 0; k < c; ++k) {
        field_text += field.comma && (c - k) % 4 == 0 ? ',' : next_digit(layout);
    }
    if (field.point) {
        field_text += '.';
    }
    for (std::int32_t k = 0; k < field.decimals; ++k) {
        if (leading_zeros > 0) {
            field_text += '0';
            --leading_zeros;
        } else {
            field_text += next_digit(layout);
        }
    }
    if (round_if_due(layout)) {
        return true;
    }
    put_trailing_sign(layout);
    return false;
}

std::int32_t decimal_digits(std::int32_t magnitude) {
    std::int32_t count = 1;
    for (; magnitude >= 10; magnitude /= 10) {
        ++count;
    }
    return count;
}

// Lays the number out in exponent notation. True when rounding asks for a redo.
bool format_exponent(number_layout& layout) {
    field_description& field = layout.field;
    digit_form_record& number = layout.number;
    std::string& field_text = layout.field_text;
    field_text.clear();
    layout.digits_used = 0;
    std::int32_t count = number.digit_count + number.exponent;
    bool sign_reserved = !field.leading_plus && !field.trailing_plus && !field.trailing_minus;
    bool zero_in_sign_place = false;
    if (sign_reserved) {
        --field.int_positions;
        if (field.int_positions == -1) {
            --field.decimals;
            field.int_positions = 0;
            if (field.decimals == 0) {
                field.point = false;
                field.int_positions = 1;
            }
        }
    }
    if (field.int_positions == 0 && count == 1 && number.digits[0] == '0') {
        --number.exponent;
        count = 0;
    }
    if (!number.negative && sign_reserved && field.int_positions < 1) {
        sign_reserved = false;
        if (field.decimals > 0) {
            zero_in_sign_place = true;
        } else {
            field.int_positions = 1;
        }
    }
    bool overflowed = false;
    if (field.int_positions == 0 && field.decimals == 0) {
        overflowed = true;
        field.int_positions = 1;
    }
    const std::int32_t exponent_value = (count - 1) - (field.int_positions - 1);
    const std::int32_t magnitude = exponent_value < 0 ? -exponent_value : exponent_value;
    const std::int32_t needed = decimal_digits(magnitude);
    if (needed > field.exponent_digits) {
        overflowed = true;
        field.exponent_digits = needed;
    }

    if (overflowed) {
        field_text += '%';
    }
    if (field.leading_plus) {
        field_text += number.negative ? '-' : '+';
    }
    if (field.dollar) {
        field_text += '$';
    }
    if (sign_reserved) {
        field_text += number.negative ? '-' : ' ';
    } else if (zero_in_sign_place) {
        field_text += '0';
    }
    for (std::int32_t k = 0; k < field.int_positions; ++k) {
        field_text += next_digit(layout);
    }
    if (field.point) {
        field_text += '.';
    }
    for (std::int32_t k = 0; k < field.decimals; ++k) {
        field_text += next_digit(layout);
    }
    if (round_if_due(layout)) {
        return true;
    }
    field_text += number.exponent_letter;
    field_text += exponent_value < 0 ? '-' : '+';
    field_text.append(static_cast<std::size_t>(field.exponent_digits - needed), '0');
    field_text += std::to_string(magnitude);
    put_trailing_sign(layout);
    return false;
}

}  // namespace

std::string lay_out_number(const field_description& field, digit_form_record& number) {
    number_layout layout{field, number, 0, false, {}};
    while (field.exponent_digits == 0 ? format_fixed(layout) : format_exponent(layout)) {
        layout.field = field;
    }
    return std::move(layout.field_text);
}
