// SPDX-License-Identifier: GPL-2.0-or-later
// Formatted printing. One call lays one value into the picture:
//
//   picture from position -> literal characters copied to the output -> the next field
//   (picture_fields.h) -> numeric: the digit_form number laid into it (number_layout.h) |
//   string: the value cut or padded to its width -> the position after the field, which
//   the next call starts from
//
// Nothing of a call outlives it but the output and the returned position; the one piece of
// state kept between calls is the scratch string that carries single characters.

#include "runtime/values/format_using.h"

#include <cstdint>
#include <string>

#include "runtime/core/errors.h"
#include "runtime/values/digit_form.h"
#include "runtime/values/number_layout.h"
#include "runtime/values/picture_fields.h"
#include "runtime/values/string_ops.h"

namespace {

enum class pending_value { none, numeric, string };

struct format_using_state {
    // Carries literal characters and the characters of fixed-width string fields; a
    // permanent string made on first use.
    string_value* scratch_character;
};

format_using_state formatting = {};

void append(string_value* output, string_value* piece) {
    string_assign(output, string_concat(output, piece));
}

void append_character(string_value* output, char c) {
    if (formatting.scratch_character == nullptr) {
        formatting.scratch_character = string_new(1, false);
    }
    formatting.scratch_character->data[0] = static_cast<std::uint8_t>(c);
    append(output, formatting.scratch_character);
}

void append_text(string_value* output, const std::string& text) {
    append(output, string_from_text(text.data(), static_cast<std::uint32_t>(text.size())));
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
        const numeric_field_scan scan = scan_numeric_field(picture, position);
        if (scan.found) {
            if (pending == pending_value::none) {
                return position;
            }
            if (pending == pending_value::string) {
                raise_error(error_type_mismatch);
                return 0;
            }
            append_text(output, lay_out_number(scan.field, digit_form));
            position = scan.end;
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

void reset_format_using_for_tests() {
    formatting = format_using_state{};
}
