// SPDX-License-Identifier: GPL-2.0-or-later
// The string operations the game applies: comparing, joining, upper-casing, cutting,
// trimming, searching and making short strings. Bytes only; only ASCII letters change case.
// Each result is a temporary or an argument handed back unchanged; an operation that builds
// its result from a temporary argument releases that argument. The comparisons and the
// search only read their arguments. Program thread only.
#pragma once

#include <cstdint>

#include "runtime/values/string_value.h"

// -1 when a and b have the same length and bytes, else 0. Releases nothing.
std::int32_t string_equal(string_value* a, string_value* b);
// 0 when a and b have the same length and bytes, else -1. Releases nothing.
std::int32_t string_not_equal(string_value* a, string_value* b);
// a followed by b; returns the other argument itself when one is empty.
string_value* string_concat(string_value* a, string_value* b);
// s with "a" to "z" changed to "A" to "Z"; may change an argument that owns its bytes.
string_value* string_upper(string_value* s);
// The first n bytes of s, n clamped to 0 ... length.
string_value* string_left(string_value* s, std::int32_t n);
// A one-byte string holding code; outside 0 ... 255 raises error 5 and returns an empty one.
string_value* string_char(std::int32_t code);
// n spaces; n below 0 counts as 0.
string_value* string_spaces(std::int32_t n);
// s without its leading spaces (byte 32 only).
string_value* string_ltrim(string_value* s);
// s without its trailing spaces (byte 32 only).
string_value* string_rtrim(string_value* s);
// 1-based position of the first sub in s at or after start (1 when start_given is false),
// or 0. Releases nothing.
std::int32_t string_find(std::int32_t start, string_value* s, string_value* sub, bool start_given);
