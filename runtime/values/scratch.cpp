// SPDX-License-Identifier: GPL-2.0-or-later
// The scratch stack hands out memory by bumping a pointer, so a routine's variables cost
// nothing to make and are all released by putting the top back. When a block is used up a
// larger one replaces it and the old one is kept: pointers into it stay valid, and a
// routine that saved a top in the old block restores to the start of the new one.

#include "runtime/values/scratch.h"
#include "runtime/common/allocation_size.h"

#include <cstdint>
#include <cstdlib>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"

namespace {

// The whole string segment is free of descriptors until start-up reserves its top.
constexpr auto initial_descriptor_top = static_cast<std::int32_t>(string_segment_size);

constexpr std::uint32_t initial_scratch_size = 1048576;
constexpr std::uint32_t scope_records_per_block = 10000;
constexpr std::uint32_t initial_scope_stack_capacity = 1000;
constexpr std::int32_t initial_return_capacity = 16384;

// The critical "Out of memory" code of the scratch stack.
constexpr std::int32_t error_scratch_memory = 504;

// The first id handed out is one above this.
constexpr std::uint64_t first_scope_counter = 1073741823;

// The unit's whole state. Routines read and move the first six themselves, by the names the
// header gives them. The initial values are those at process start: no blocks yet, and a
// used-up scope block so that the first record takes a new one.
struct scratch_state {
    std::uint8_t* scratch_base = nullptr;
    std::uint8_t* scratch_top = nullptr;
    std::uint8_t* scratch_end = nullptr;
    std::uint32_t scratch_size = 0;
    std::int32_t descriptor_top = initial_descriptor_top;
    scope_record* current_scope = nullptr;
    // Scope records come from the newest block, or from the stack of released ones.
    scope_record* scope_block = nullptr;
    std::uint32_t scope_block_used = scope_records_per_block;
    scope_record** scope_stack = nullptr;
    std::uint32_t scope_stack_count = 0;
    std::uint32_t scope_stack_capacity = 0;
    std::uint64_t scope_counter = first_scope_counter;
    // Replaced scratch blocks stay allocated, because variables of running routines may
    // still live in them; this list only keeps them reachable for leak checkers.
    std::uint8_t** retired_blocks = nullptr;
    std::uint32_t retired_count = 0;
    std::uint32_t* return_points = nullptr;
    std::int32_t return_count = 0;
    std::int32_t return_capacity = 0;
    // The stack as an earlier set-up in this process left it (tests only): kept
    // reachable, never freed, as a test's variables may still live in its blocks.
    const scratch_state* earlier = nullptr;
};

scratch_state scratch;

}  // namespace

std::uint8_t*& scratch_base = scratch.scratch_base;
std::uint8_t*& scratch_top = scratch.scratch_top;
std::uint8_t*& scratch_end = scratch.scratch_end;
std::uint32_t& scratch_size = scratch.scratch_size;
std::int32_t& descriptor_top = scratch.descriptor_top;
scope_record*& current_scope = scratch.current_scope;

namespace {

std::uintptr_t address(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

void take_scope_block() {
    void* block = std::calloc(scope_records_per_block, sizeof(scope_record));
    if (block == nullptr) {
        raise_critical(error_critical_out_of_memory);
    }
    scratch.scope_block = static_cast<scope_record*>(block);
    scratch.scope_block_used = 0;
}

}  // namespace

void initialise_scratch() {
    void* block = std::malloc(initial_scratch_size);
    if (block == nullptr) {
        raise_critical(error_scratch_memory);
    }
    scratch_size = initial_scratch_size;
    scratch_base = static_cast<std::uint8_t*>(block);
    scratch_top = scratch_base;
    scratch_end = scratch_base + scratch_size;

    take_scope_block();
    scratch.scope_counter = first_scope_counter;
    scratch.scope_stack = static_cast<scope_record**>(
        std::malloc(initial_scope_stack_capacity * sizeof(scope_record*)));
    if (scratch.scope_stack == nullptr) {
        raise_critical(error_critical_out_of_memory);
    }
    scratch.scope_stack_capacity = initial_scope_stack_capacity;
    scratch.scope_stack_count = 0;

    scratch.return_points = static_cast<std::uint32_t*>(
        std::malloc(static_cast<std::size_t>(initial_return_capacity) * sizeof(std::uint32_t)));
    if (scratch.return_points == nullptr) {
        raise_critical(error_out_of_stack_space);
    }
    scratch.return_capacity = initial_return_capacity;
    scratch.return_count = 0;
}

void* scratch_alloc(std::uint32_t size) {
    const std::uint64_t rounded = (std::uint64_t{size} + 7) & ~std::uint64_t{7};
    // The top may already lie past the end: callers advance it themselves and come here
    // only when that advance failed.
    const std::uint64_t used = address(scratch_top) - address(scratch_base);
    if (used + rounded < scratch_size) {
        std::uint8_t* result = scratch_top;
        scratch_top += rounded;
        return result;
    }
    // The size is 32 bits wide; a block it cannot describe is as unobtainable as one
    // the allocator refuses.
    const std::uint64_t new_size = rounded + 2 * std::uint64_t{scratch_size};
    if (new_size > UINT32_MAX) {
        raise_critical(error_scratch_memory);
    }
    void* block = std::malloc(allocation_size(new_size));
    if (block == nullptr) {
        raise_critical(error_scratch_memory);
    }
    // A block left off the list is still never released, so a failed note is no error.
    void* notes =
        std::realloc(scratch.retired_blocks, (scratch.retired_count + 1) * sizeof(std::uint8_t*));
    if (notes != nullptr) {
        scratch.retired_blocks = static_cast<std::uint8_t**>(notes);
        scratch.retired_blocks[scratch.retired_count] = scratch_base;
        scratch.retired_count += 1;
    }
    scratch_size = static_cast<std::uint32_t>(new_size);
    scratch_base = static_cast<std::uint8_t*>(block);
    scratch_top = scratch_base + rounded;
    scratch_end = scratch_base + scratch_size;
    return scratch_base;
}

void scratch_restore(void* saved) {
    if (address(saved) >= address(scratch_base) && address(saved) <= address(scratch_end)) {
        scratch_top = static_cast<std::uint8_t*>(saved);
    } else {
        scratch_top = scratch_base;
    }
}

scope_record* scope_enter() {
    scope_record* record;
    if (scratch.scope_stack_count > 0) {
        scratch.scope_stack_count -= 1;
        record = scratch.scope_stack[scratch.scope_stack_count];
    } else {
        if (scratch.scope_block_used == scope_records_per_block) {
            take_scope_block();
        }
        record = &scratch.scope_block[scratch.scope_block_used];
        scratch.scope_block_used += 1;
    }
    scratch.scope_counter += 1;
    record->scope_id = scratch.scope_counter;
    record->scope_kind = 0;
    record->scope_memory = nullptr;
    current_scope = record;
    return record;
}

void scope_leave(scope_record* record) {
    record->scope_id = 0;
    if (record->scope_kind == scope_owned_memory) {
        std::free(record->scope_memory);
        record->scope_memory = nullptr;
    }
    if (scratch.scope_stack_count == scratch.scope_stack_capacity) {
        const std::uint64_t capacity = 2 * std::uint64_t{scratch.scope_stack_capacity};
        void* grown =
            capacity > UINT32_MAX
                ? nullptr
                : std::realloc(scratch.scope_stack, allocation_size(capacity * sizeof(void*)));
        if (grown == nullptr) {
            return;
        }
        scratch.scope_stack = static_cast<scope_record**>(grown);
        scratch.scope_stack_capacity = static_cast<std::uint32_t>(capacity);
    }
    scratch.scope_stack[scratch.scope_stack_count] = record;
    scratch.scope_stack_count += 1;
}

void return_push(std::uint32_t point) {
    scratch.return_points[scratch.return_count] = point;
    scratch.return_count += 1;
    if (scratch.return_count == scratch.return_capacity) {
        // Doubling past the 32-bit count is the overflow the negative capacity stood for.
        if (scratch.return_capacity < 0 || scratch.return_capacity > INT32_MAX / 2) {
            raise_critical(error_out_of_stack_space);
        }
        const std::int32_t capacity = scratch.return_capacity * 2;
        void* grown = std::realloc(scratch.return_points,
                                   static_cast<std::size_t>(capacity) * sizeof(std::uint32_t));
        if (grown == nullptr) {
            raise_critical(error_out_of_stack_space);
        }
        scratch.return_points = static_cast<std::uint32_t*>(grown);
        scratch.return_capacity = capacity;
    }
}

std::uint32_t return_pop() {
    if (scratch.return_count == 0) {
        raise_error(error_return_without_gosub);
        return 0;
    }
    scratch.return_count -= 1;
    return scratch.return_points[scratch.return_count];
}

void reset_scratch_for_tests() {
    const scratch_state* earlier = new scratch_state(scratch);
    scratch = scratch_state{};
    scratch.earlier = earlier;
}
