// SPDX-License-Identifier: GPL-2.0-or-later
// Formatted printing. One call lays one value into the picture:
//
//   picture from position -> literal characters copied to the output -> the next field ->
//   numeric: scan its description, lay the digit_form digits into it (rounding half-up on
//   the exact decimal digits, at most once) | string: cut or pad the value to its width ->
//   the position after the field, which the next call starts from
//
// Rounding happens on the exact decimal digits that the conversions of digit_form.h wrote,
// never on the binary value, so a printed number rounds the way a decimal reader expects.
// After a rounding the field is scanned again and laid out afresh rather than patched: the
// carry may have added a leading digit, which changes the layout (sign place, commas, an
// overflow "%").

#include "runtime/values/format_using.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "runtime/core/errors.h"
#include "runtime/values/digit_form.h"
#include "runtime/values/string_ops.h"

namespace {

enum class pending_value { none, numeric, string };

// What the scan of a numeric field found; rebuilt at every scan because formatting spends
// the counts (sign reservation, commas, overflow).
struct field_description {
    bool leading_plus;
    bool dollar;
    bool asterisk_fill;
    std::int32_t int_positions;
    bool comma;
    bool point;
    std::int32_t decimals;
    bool trailing_plus;
    bool trailing_minus;
    std::int32_t exponent_digits;
};

field_description field;
// Whether the current numeric field has been rounded once; the second attempt never rounds.
bool rounded = false;
// Digits of digit_form laid into the field so far.
std::int32_t digits_used = 0;
// Never destroyed: the program thread may still format while another ends the process.
std::string& field_text = *new std::string;
// Carries literal characters and the characters of fixed-width string fields.
string_value* scratch_character = nullptr;

void append(string_value* output, string_value* piece) {
    string_assign(output, string_concat(output, piece));
}

void append_character(string_value* output, char c) {
    if (scratch_character == nullptr) {
        scratch_character = string_new(1, false);
    }
    scratch_character->data[0] = static_cast<std::uint8_t>(c);
    append(output, scratch_character);
}

bool starts_with(const string_value* picture, std::int32_t i, const char* text) {
    const std::size_t size = std::strlen(text);
    return picture->length - i >= static_cast<std::int32_t>(size) &&
           std::memcmp(picture->data + i, text, size) == 0;
}

// How far the scan of a numeric field has come: nothing yet, a leading "+", the integer
// positions, the decimals, the exponent carets.
enum class scan_state { start, after_plus, integer_part, decimals, exponent };

// Scans a numeric field from i, filling field. Returns whether a field was found and sets
// end to the index where the scan stopped.
bool scan_numeric_field(const string_value* picture, std::int32_t i, std::int32_t& end) {
    field = field_description{};
    scan_state state = scan_state::start;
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
    end = i;
    return state >= scan_state::integer_part && (field.int_positions != 0 || field.decimals != 0);
}

// Digit positions are never negative; they stay signed because they are added to the
// signed exponent.
char& digit_at(std::int32_t position) {
    return digit_form.digits[static_cast<std::size_t>(position)];
}

std::size_t digit_bytes() {
    return static_cast<std::size_t>(digit_form.digit_count);
}

char next_digit() {
    if (digits_used < digit_form.digit_count) {
        return digit_at(digits_used++);
    }
    return '0';
}

// Adds one at the last digit used, carrying leftwards into a spare leading digit that is
// kept only when the carry reaches it (the value then gains an integer digit).
void round_digits_up() {
    auto& digits = digit_form.digits;
    std::memmove(digits.data() + 1, digits.data(), digit_bytes());
    digits[0] = '0';
    std::int32_t i = digits_used;
    while (digit_at(i) == '9') {
        digit_at(i) = '0';
        --i;
    }
    ++digit_at(i);
    if (digits[0] == '0') {
        std::memmove(digits.data(), digits.data() + 1, digit_bytes());
    } else {
        ++digit_form.digit_count;
    }
}

// Half-up on the exact decimal digits. True when the field must be laid out again.
bool round_if_due() {
    if (rounded || digits_used >= digit_form.digit_count || digit_at(digits_used) < '5') {
        return false;
    }
    round_digits_up();
    rounded = true;
    return true;
}

void put_trailing_sign() {
    if (field.trailing_plus) {
        field_text += digit_form.negative ? '-' : '+';
    } else if (field.trailing_minus) {
        field_text += digit_form.negative ? '-' : ' ';
    }
}

// Lays the number into field_text in fixed notation. True when rounding asks for a redo.
bool format_fixed() {
    field_text.clear();
    digits_used = 0;
    std::int32_t count = digit_form.digit_count + digit_form.exponent;
    const bool sign_reserved =
        digit_form.negative && !field.leading_plus && !field.trailing_plus && !field.trailing_minus;
    if (sign_reserved) {
        --field.int_positions;
    }
    std::int32_t width = 0;
    if (field.comma) {
        width = field.int_positions;
        field.int_positions -= field.int_positions / 4;
    }
    if (field.int_positions == 0 && count == 1 && digit_form.digits[0] == '0') {
        --digit_form.exponent;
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
        field_text += digit_form.negative ? '-' : '+';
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
        field_text += field.comma && (c - k) % 4 == 0 ? ',' : next_digit();
    }
    if (field.point) {
        field_text += '.';
    }
    for (std::int32_t k = 0; k < field.decimals; ++k) {
        if (leading_zeros > 0) {
            field_text += '0';
            --leading_zeros;
        } else {
            field_text += next_digit();
        }
    }
    if (round_if_due()) {
        return true;
    }
    put_trailing_sign();
    return false;
}

std::int32_t decimal_digits(std::int32_t magnitude) {
    std::int32_t count = 1;
    for (; magnitude >= 10; magnitude /= 10) {
        ++count;
    }
    return count;
}

// Lays the number into field_text in exponent notation. True when rounding asks for a redo.
bool format_exponent() {
    field_text.clear();
    digits_used = 0;
    std::int32_t count = digit_form.digit_count + digit_form.exponent;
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
    if (field.int_positions == 0 && count == 1 && digit_form.digits[0] == '0') {
        --digit_form.exponent;
        count = 0;
    }
    if (!digit_form.negative && sign_reserved && field.int_positions < 1) {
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
        field_text += digit_form.negative ? '-' : '+';
    }
    if (field.dollar) {
        field_text += '$';
    }
    if (sign_reserved) {
        field_text += digit_form.negative ? '-' : ' ';
    } else if (zero_in_sign_place) {
        field_text += '0';
    }
    for (std::int32_t k = 0; k < field.int_positions; ++k) {
        field_text += next_digit();
    }
    if (field.point) {
        field_text += '.';
    }
    for (std::int32_t k = 0; k < field.decimals; ++k) {
        field_text += next_digit();
    }
    if (round_if_due()) {
        return true;
    }
    field_text += digit_form.exponent_letter;
    field_text += exponent_value < 0 ? '-' : '+';
    field_text.append(static_cast<std::size_t>(field.exponent_digits - needed), '0');
    field_text += std::to_string(magnitude);
    put_trailing_sign();
    return false;
}

// Lays the pending number into the field found at start, rounding at most once.
void format_number(const string_value* picture, std::int32_t start) {
    std::int32_t end = 0;
    while (field.exponent_digits == 0 ? format_fixed() : format_exponent()) {
        scan_numeric_field(picture, start, end);
    }
}

// Width of a string field at position: 0 for "&" (the whole string), -1 when there is none.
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

}  // namespace

std::int32_t format_using(string_value* picture, std::int32_t start, string_value* output,
                          string_value* value) {
    if (pending_error != 0) {
        return 0;
    }
    const std::int32_t length = picture->length;
    if (length == 0) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    // A position that does not lie in this picture cannot have come from it; start afresh
    // rather than read outside the picture.
    if (start < 0 || start >= length) {
        start = 0;
    }
    pending_value pending = value != nullptr ? pending_value::string : pending_value::numeric;
    std::int32_t position = start;
    bool wrapped = false;
    for (;;) {
        rounded = false;
        std::int32_t end = 0;
        if (scan_numeric_field(picture, position, end)) {
            if (pending == pending_value::none) {
                return position;
            }
            if (pending == pending_value::string) {
                raise_error(error_type_mismatch);
                return 0;
            }
            format_number(picture, position);
            append(output, string_from_text(field_text.data(),
                                            static_cast<std::uint32_t>(field_text.size())));
            position = end;
            pending = pending_value::none;
            if (position >= length) {
                return 0;
            }
            continue;
        }

        const std::int32_t width = string_field_width(picture, position);
        if (width >= 0) {
            if (pending == pending_value::none) {
                return position;
            }
            if (pending == pending_value::numeric) {
                raise_error(error_type_mismatch);
                return 0;
            }
            if (width == 0) {
                append(output, value);
                position += 1;
            } else {
                for (std::int32_t k = 0; k < width; ++k) {
                    append_character(output,
                                     k < value->length ? static_cast<char>(value->data[k]) : ' ');
                }
                position += width;
            }
            pending = pending_value::none;
            if (position >= length) {
                return 0;
            }
            continue;
        }

        if (picture->data[position] == '_' && position + 1 < length) {
            ++position;
        }
        append_character(output, static_cast<char>(picture->data[position]));
        ++position;
        if (position >= length) {
            position = 0;
            if (pending == pending_value::none) {
                return 0;
            }
            // A picture holding no field for the value; a second pass can only happen when
            // the caller's position did not come from this picture.
            if (start == 0 || wrapped) {
                raise_error(error_illegal_function_call);
                return 0;
            }
            wrapped = true;
        }
    }
}
