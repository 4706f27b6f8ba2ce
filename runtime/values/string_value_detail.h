// SPDX-License-Identifier: GPL-2.0-or-later
// Inspection of the string pools for tests: the main area, its string list, the string
// segment and the temporary list. Program thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/values/string_value.h"

namespace string_detail {

// What a released slot of a string list or of the temporary list holds.
inline string_value* free_slot_marker() {
    return reinterpret_cast<string_value*>(~std::uintptr_t{0});
}

std::uint8_t* area_start();
std::size_t area_size();

std::uint32_t list_count();
std::uint32_t list_capacity();
string_value* list_slot(std::uint32_t index);

std::uint32_t segment_used();
std::uint32_t segment_list_count();
std::uint32_t segment_list_capacity();
string_value* segment_list_slot(std::uint32_t index);
// First byte of the string segment inside low_memory.
std::uint8_t* segment_start();

std::uint32_t temporary_capacity();
string_value* temporary_slot(std::uint32_t index);

std::uint32_t free_record_count();
std::uint32_t free_record_capacity();

}  // namespace string_detail
