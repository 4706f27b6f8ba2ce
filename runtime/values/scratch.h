// SPDX-License-Identifier: GPL-2.0-or-later
// Scratch memory and procedure frames: the bump-allocated stack that holds the variables of
// routines, the string-segment descriptor stack that frames save and restore, the scope
// records of routines and arrays, and the return stack of subroutine returns.
// Program thread only (start-up initialises them before the program thread starts).
#pragma once

#include <cstdint>

// The current block of the scratch stack: its start, the next free byte, its end and its
// size in bytes. Callers may advance scratch_top themselves while it stays below the end.
extern std::uint8_t*& scratch_base;
extern std::uint8_t*& scratch_top;
extern std::uint8_t*& scratch_end;
extern std::uint32_t& scratch_size;

// Offset within the string segment below which the next descriptor of a permanent
// segment string goes (4 bytes each). 65,536 until initialise_strings reserves the
// highest 8 bytes; routines save it on entry and put it back on exit.
extern std::int32_t& descriptor_top;

// The kinds of scope record.
inline constexpr std::int32_t scope_owned_memory = 1;  // scope_memory is released with it
inline constexpr std::int32_t scope_routine = 3;
inline constexpr std::int32_t scope_array = 4;

struct scope_record {
    std::uint64_t scope_id;   // 0 once released
    std::int32_t scope_kind;  // one of the kinds above
    void* scope_memory;       // owned memory of a scope_owned_memory record
};

// The scope made by the latest scope_enter.
extern scope_record*& current_scope;

// Start-up: the first scratch block, the scope-record pool and the return stack. Raises
// the critical error 504 (scratch), 256 (return stack) or 257 (scope records) when memory
// cannot be had.
void initialise_scratch();

// Returns size bytes (rounded up to 8), not cleared. Raises the critical error 504 when a
// new block cannot be allocated.
void* scratch_alloc(std::uint32_t size);
// Puts scratch_top back to saved, or to the current block's start when saved belongs to a
// block that has been replaced since.
void scratch_restore(void* saved);

// A fresh scope record with the next id that becomes current_scope; the caller sets
// scope_kind. Raises the critical error 257 only when a block of records cannot be had.
scope_record* scope_enter();
// Releases record (and its memory, with std::free, for scope_owned_memory). Never fails: a
// record that cannot be kept for reuse is simply not reused.
void scope_leave(scope_record* record);

// Pushes a return point. Raises the critical error 256 when the stack cannot grow.
void return_push(std::uint32_t point);
// Pops the latest return point; raises error 3 and returns 0 when the stack is empty.
std::uint32_t return_pop();

// Test seam: the scratch stack, the scope records and the return stack as at process start
// (no blocks; the blocks of before stay allocated, as a running program's would).
void reset_scratch_for_tests();
