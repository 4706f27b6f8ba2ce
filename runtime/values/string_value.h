// SPDX-License-Identifier: GPL-2.0-or-later
// String values and their temporary pools. Every string result is a temporary registered
// in the temporary list; an operation releases its temporary arguments once used; after
// each statement the routine releases what was made since its base with string_cleanup.
// Program thread only (start-up makes the constants before the thread starts).
#pragma once

#include <cstdint>

struct string_value {
    std::uint8_t* data;
    std::int32_t length;
    std::uint8_t in_low_memory;
    std::uint8_t* low_memory_descriptor;
    std::uint32_t descriptor_offset;
    std::uint32_t list_index;
    std::uint8_t temporary;
    std::uint32_t temp_index;
    std::uint8_t fixed_length;
    std::uint8_t read_only;
    void* field_binding;
};

// Next free slot of the temporary list; routines save it as their temporary base.
extern std::uint32_t& temp_next;
// Offset in the main string area where the next new string's bytes go.
extern std::uint32_t& write_position;
// Permanent constants in the string segment (length 0 and one space).
extern string_value*& empty_string;
extern string_value*& space_string;

// Start-up: the record pool, the main area, the lists and the two constants. Needs
// low_memory; reserves the highest 8 bytes of the segment's descriptor stack.
void initialise_strings();

// Running out of memory in any of the functions below raises a critical error (508 to
// 514, 257 for a block of records) that ends the process; none returns a failure.

// length bytes (not cleared) in the main area, registered as a temporary when asked.
string_value* string_new(std::uint32_t length, bool temporary);
// A read-only temporary over text itself; nothing is copied.
string_value* string_from_text(const void* text, std::uint32_t length);
// As string_from_text with the length of a zero-terminated text; nullptr gives length 0.
string_value* string_from_cstring(const char* text);
// length bytes in the string segment; a permanent one gets a descriptor below
// descriptor_top.
string_value* string_new_low(std::uint32_t length, bool temporary);
// Gives destination the source's value (adopting a temporary's bytes without copying),
// releases the source if it is a temporary, returns destination.
string_value* string_assign(string_value* destination, string_value* source);
// Releases the string, its list slot and its temporary slot; the record is reused.
void string_free(string_value* string);
// Registers a permanent string as a temporary (a routine's result handed to its caller).
void string_make_temporary(string_value* string);
// Releases every registered temporary in slots base and above; returns value unchanged.
std::int32_t string_cleanup(std::uint32_t base, std::int32_t value);

// True when the string owns its bytes: a temporary, not read-only, not fixed-length and
// not in the string segment. Such an argument may be changed in place.
bool string_owns_bytes(const string_value* string);

// Test seam: the pools and the globals above as at process start (nothing allocated; the
// memory of before stays allocated, as a running program's would). initialise_strings
// makes them afresh.
void reset_string_value_for_tests();
