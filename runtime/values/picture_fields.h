// SPDX-License-Identifier: GPL-2.0-or-later
// The fields of a picture string for formatted printing: a numeric field built from "#",
// ".", ",", "+", "-", "$$", "**", "**$" and carets, or a string field "&", "!" or a pair of
// backslashes with spaces between them. Only reads the picture; no state of its own.
#pragma once

#include <cstdint>

#include "runtime/values/string_value.h"

// What the scan of a numeric field found. The layout of a number spends the counts (the
// sign's reservation, the commas, an overflow), so every layout starts from a fresh copy.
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
    std::int32_t exponent_digits;  // 0 for fixed notation, else 2 or 3
};

struct numeric_field_scan {
    bool found;
    field_description field;
    std::int32_t end;  // where the scan stopped: the index after the field when found
};

// Scans for a numeric field at start (0 <= start < picture length).
numeric_field_scan scan_numeric_field(const string_value* picture, std::int32_t start);

// Width of the string field at position (0 <= position < picture length): 0 for "&" (the
// whole string), 1 for "!", the characters from one backslash to the other, both included,
// for "\  \"; -1 when no string field starts there.
std::int32_t string_field_width(const string_value* picture, std::int32_t position);
