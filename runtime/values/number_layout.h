// SPDX-License-Identifier: GPL-2.0-or-later
// A number in digit form laid into one numeric field of a picture: fixed or exponent
// notation as the field's carets ask, rounded half-up on the decimal digits at most once.
// Reentrant: all it keeps lives in the call.
#pragma once

#include <string>

#include "runtime/values/digit_form.h"
#include "runtime/values/picture_fields.h"

// The text of the field for number. number is changed on the way: a rounding leaves the
// rounded digits in it, and the zero rule lowers the exponent of a zero.
std::string lay_out_number(const field_description& field, digit_form_record& number);
