// SPDX-License-Identifier: GPL-2.0-or-later
// The memory of a real-mode PC that the runtime emulates: one zero-filled block in which
// the keyboard, the tick count, the string segment and the text video area live at the
// offsets a 1980s program would expect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/common/shared_access.h"

inline constexpr std::size_t low_memory_size = 1114099;

// BIOS data area. The legacy_key_buffer is its keystroke buffer: a head and a tail offset
// counted from the start of the area, and sixteen two-byte slots.
inline constexpr std::size_t bios_data_offset = 0x400;
inline constexpr std::size_t shift_flags_offset = 0x417;
inline constexpr std::size_t shift_flags_2_offset = 0x418;
inline constexpr std::size_t shift_flags_3_offset = 0x496;
inline constexpr std::size_t key_buffer_head_offset = 0x41A;
inline constexpr std::size_t key_buffer_tail_offset = 0x41C;
inline constexpr std::size_t key_buffer_slots_offset = 0x41E;
inline constexpr std::size_t tick_count_offset = 0x46C;

// The 64 KB string segment of the permanent string constants.
inline constexpr std::size_t string_segment_offset = 0x500;
inline constexpr std::size_t string_segment_size = 65536;

// The colour text video memory that holds the first screen pages.
inline constexpr std::size_t video_area_offset = 0xB8000;
inline constexpr std::size_t video_area_size = 65536;

// The block, null until allocate_low_memory; then valid for the rest of the process, and
// never freed: other threads read it while the process ends. Its contents belong to the
// units that live in it, and each unit's reset for tests puts back its own part.
struct low_memory_state {
    std::uint8_t* block;
};
extern low_memory_state emulated_memory;

// The block by the name the rest of the runtime uses.
inline std::uint8_t*& low_memory = emulated_memory.block;

// Allocates (once) and zero-fills the block; the critical error 257 when it cannot be had.
// Start-up calls it before any thread starts.
void allocate_low_memory();

// A byte that one thread writes while another reads it (the shift flags and the keystroke
// buffer, written by the key handlers and read by the program). Any thread.
inline std::uint8_t load_low_byte(std::size_t offset) {
    return load_shared<sharing::acquire>(low_memory[offset]);
}
inline void store_low_byte(std::size_t offset, std::uint8_t value) {
    store_shared<sharing::release>(low_memory[offset], value);
}
