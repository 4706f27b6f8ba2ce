// SPDX-License-Identifier: GPL-2.0-or-later
// The scan of a picture's fields, apart from the laying out of numbers: a scan depends on
// the picture alone, so the same field always reads the same however many values pass
// through it, and the layout can start afresh from one scan when rounding asks for a redo.
//
// A numeric field is read by a small state machine (nothing yet, a leading "+", integer
// positions, decimals, exponent carets); the first character that no rule of the current
// state takes ends the field.

#include "runtime/values/picture_fields.h"

#include <cstddef>
#include <cstring>

namespace {

bool starts_with(const string_value* picture, std::int32_t i, const char* text) {
    const std::size_t size = std::strlen(text);
    return picture->length - i >= static_cast<std::int32_t>(size) &&
           std::memcmp(picture->data + i, text, size) == 0;
}

enum class scan_state { start, after_plus, integer_part, decimals, exponent };

}  // namespace

numeric_field_scan scan_numeric_field(const string_value* picture, std::int32_t start) {
    field_description field{};
    scan_state state = scan_state::start;
    std::int32_t i = start;
    const std::int32_t length = picture->length;
    while (i < length) {
        const char c = static_cast<char>(picture->data[i]);
        const std::int32_t remaining = length - i;
        const bool in_digits = state == scan_state::integer_part || state == scan_state::decimals;
        if (state >= scan_state::integer_part && c == '+') {
            field.trailing_plus = true;
            ++i;
            break;
        }
        if (state >= scan_state::integer_part && c == '-') {
            field.trailing_minus = true;
            ++i;
            break;
        }
        if (in_digits && remaining > 4 && starts_with(picture, i, "^^^^^")) {
            field.exponent_digits = 3;
            state = scan_state::exponent;
            i += 5;
            continue;
        }
        if (in_digits && remaining > 3 && starts_with(picture, i, "^^^^")) {
            field.exponent_digits = 2;
            state = scan_state::exponent;
            i += 4;
            continue;
        }
        if (state == scan_state::decimals && c == '#') {
            ++field.decimals;
            ++i;
            continue;
        }
        if (state == scan_state::integer_part && c == ',') {
            field.comma = true;
            ++field.int_positions;
            ++i;
            continue;
        }
        if (state <= scan_state::integer_part && c == '#') {
            ++field.int_positions;
            state = scan_state::integer_part;
            ++i;
            continue;
        }
        if (state <= scan_state::integer_part && c == '.') {
            field.point = true;
            state = scan_state::decimals;
            ++i;
            continue;
        }
        if (state <= scan_state::after_plus && remaining > 2 && starts_with(picture, i, "**$")) {
            field.asterisk_fill = true;
            field.dollar = true;
            field.int_positions = 2;
            state = scan_state::integer_part;
            i += 3;
            continue;
        }
        if (state <= scan_state::after_plus && remaining > 1 && starts_with(picture, i, "**")) {
            field.asterisk_fill = true;
            field.int_positions = 2;
            state = scan_state::integer_part;
            i += 2;
            continue;
        }
        if (state <= scan_state::after_plus && remaining > 1 && starts_with(picture, i, "$$")) {
            field.dollar = true;
            field.int_positions = 1;
            state = scan_state::integer_part;
            i += 2;
            continue;
        }
        if (state == scan_state::start && c == '+') {
            field.leading_plus = true;
            state = scan_state::after_plus;
            ++i;
            continue;
        }
        break;
    }
    const bool found =
        state >= scan_state::integer_part && (field.int_positions != 0 || field.decimals != 0);
    return {found, field, i};
}

std::int32_t string_field_width(const string_value* picture, std::int32_t position) {
    const char c = static_cast<char>(picture->data[position]);
    if (c == '&') {
        return 0;
    }
    if (c == '!') {
        return 1;
    }
    if (c == '\\') {
        std::int32_t i = position + 1;
        while (i < picture->length && picture->data[i] == ' ') {
            ++i;
        }
        if (i < picture->length && picture->data[i] == '\\') {
            return i - position + 1;
        }
    }
    return -1;
}
