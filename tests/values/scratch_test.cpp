// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/values/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/core/errors.h"
#include "tests/support/runtime_fixture.h"

// descriptor_top already reads 65536 before initialise_scratch runs; the scratch block then starts
// empty, with top at base and end 1,048,576 bytes on.
TEST(scratch, start_up_allocates_one_megabyte) {
    EXPECT_EQ(descriptor_top, 65536);
    initialise_scratch();
    EXPECT_EQ(scratch_size, 1048576u);
    EXPECT_NE(scratch_base, nullptr);
    EXPECT_EQ(scratch_top, scratch_base);
    EXPECT_EQ(scratch_end, scratch_base + 1048576);
}

TEST(scratch, alloc_rounds_up_to_8_bytes) {
    initialise_scratch();
    struct case_row {
        std::uint32_t size;
        std::ptrdiff_t advance;
    };
    // Each row pairs a request with how far top moves: sizes round up to the next multiple of 8,
    // so 9 moves 16, and 0 moves nothing while still returning the current top.
    const case_row cases[] = {{4, 8}, {8, 8}, {9, 16}, {1, 8}, {0, 0}, {32, 32}};
    for (const case_row& row : cases) {
        std::uint8_t* before = scratch_top;
        EXPECT_EQ(scratch_alloc(row.size), before) << row.size;
        EXPECT_EQ(scratch_top - before, row.advance) << row.size;
    }
}

// A request of 1,048,560 leaves 16 bytes in the first block, and the next 8 still fit there.
TEST(scratch, an_allocation_ending_at_the_end_takes_a_new_block) {
    initialise_scratch();
    std::uint8_t* first_block = scratch_base;
    scratch_alloc(1048576 - 16);
    void* fits = scratch_alloc(8);
    EXPECT_EQ(fits, first_block + 1048576 - 16);
    EXPECT_EQ(scratch_base, first_block);

    // Full to the last 8 bytes: 8 more would end exactly at the end.
    void* moved = scratch_alloc(8);
    EXPECT_NE(scratch_base, first_block);
    EXPECT_EQ(moved, scratch_base);
    // The new block is the request plus twice the old size: 8 + 2 × 1,048,576 = 2,097,160, with
    // the 8 bytes taken from its start.
    EXPECT_EQ(scratch_size, 2097160u);
    EXPECT_EQ(scratch_top, scratch_base + 8);
    EXPECT_EQ(scratch_end, scratch_base + 2097160);
}

// 2,000,001 rounds up to 2,000,008, and the new block is that plus twice the old 1,048,576.
TEST(scratch, a_large_request_sizes_the_new_block_by_it) {
    initialise_scratch();
    void* block = scratch_alloc(2000001);
    EXPECT_EQ(block, scratch_base);
    EXPECT_EQ(scratch_size, 2000008u + 2 * 1048576u);
    EXPECT_EQ(scratch_top, scratch_base + 2000008);
}

// After top is pushed 8 bytes past the end, 16 more cannot come from the old block, so a fresh
// block is taken and the 16 bytes come from its start.
TEST(scratch, a_failed_direct_advance_falls_back_to_alloc) {
    initialise_scratch();
    scratch_alloc(1048576 - 8);
    // A caller advanced the top past the end itself, then asks scratch_alloc.
    scratch_top += 16;
    std::uint8_t* old_base = scratch_base;
    void* block = scratch_alloc(16);
    EXPECT_NE(scratch_base, old_base);
    EXPECT_EQ(block, scratch_base);
    EXPECT_EQ(scratch_top, scratch_base + 16);
}

// Restoring moves top back to a pointer saved in the current block, up to and including
// scratch_end.
TEST(scratch, restore_puts_the_top_back) {
    initialise_scratch();
    std::uint8_t* saved = scratch_top;
    scratch_alloc(100);
    scratch_alloc(200);
    scratch_restore(saved);
    EXPECT_EQ(scratch_top, saved);

    // The end itself still belongs to the block.
    scratch_restore(scratch_end);
    EXPECT_EQ(scratch_top, scratch_end);
}

// saved points into the first block; once a 1,048,576-byte request has forced a new block of
// 1,048,576 + 2 × 1,048,576 bytes, restoring to it lands at the new block's base instead.
TEST(scratch, restore_after_a_new_block_goes_to_its_start) {
    initialise_scratch();
    scratch_alloc(64);
    std::uint8_t* saved = scratch_top;
    scratch_alloc(1048576);
    EXPECT_EQ(scratch_size, 1048576u + 2 * 1048576u);
    scratch_alloc(24);
    scratch_restore(saved);
    EXPECT_EQ(scratch_top, scratch_base);
}

// Scope ids start at 1,073,741,824 and rise by one per scope_enter, and current_scope follows the
// newest record.
TEST(scratch, the_first_scope_id_is_1073741824) {
    initialise_scratch();
    scope_record* first = scope_enter();
    EXPECT_EQ(first->scope_id, 1073741824u);
    EXPECT_EQ(current_scope, first);
    first->scope_kind = scope_routine;
    scope_record* second = scope_enter();
    EXPECT_EQ(second->scope_id, 1073741825u);
    EXPECT_EQ(current_scope, second);
    EXPECT_NE(second, first);
}

// Leaving zeroes a record's id; released records come back newest-released first, and each reuse
// takes the next id rather than its old one.
TEST(scratch, released_scopes_are_reused_last_first_with_new_ids) {
    initialise_scratch();
    scope_record* first = scope_enter();
    scope_record* second = scope_enter();
    scope_leave(first);
    EXPECT_EQ(first->scope_id, 0u);
    scope_leave(second);
    scope_record* again = scope_enter();
    EXPECT_EQ(again, second);
    EXPECT_EQ(again->scope_id, 1073741826u);
    EXPECT_EQ(scope_enter(), first);
}

// Only scope_owned_memory records have their memory released and the pointer cleared on leave; the
// id is zeroed for every kind.
TEST(scratch, leaving_a_kind_1_scope_releases_its_memory) {
    initialise_scratch();
    scope_record* owner = scope_enter();
    owner->scope_kind = scope_owned_memory;
    owner->scope_memory = std::malloc(64);
    scope_leave(owner);
    EXPECT_EQ(owner->scope_memory, nullptr);
    EXPECT_EQ(owner->scope_id, 0u);

    // Other kinds leave their memory pointer to its owner.
    int array_storage[4];
    scope_record* array = scope_enter();
    array->scope_kind = scope_array;
    array->scope_memory = array_storage;
    scope_leave(array);
    EXPECT_EQ(array->scope_memory, array_storage);
}

// Ids stay consecutive across 25,000 records; leaving them in creation order makes scope_enter
// hand them back in reverse.
TEST(scratch, scopes_outgrow_their_block_and_free_stack) {
    initialise_scratch();
    std::vector<scope_record*> records;
    for (int index = 0; index < 25000; ++index) {
        records.push_back(scope_enter());
    }
    for (std::size_t index = 1; index < records.size(); ++index) {
        ASSERT_EQ(records[index]->scope_id, records[index - 1]->scope_id + 1);
    }
    for (scope_record* record : records) {
        scope_leave(record);
    }
    for (std::size_t index = records.size(); index > 0; --index) {
        ASSERT_EQ(scope_enter(), records[index - 1]);
    }
}

// Pops return values in reverse push order even with a push between pops, and a balanced sequence
// leaves pending_error at 0.
TEST(scratch, the_return_stack_is_last_in_first_out) {
    initialise_scratch();
    return_push(10);
    return_push(20);
    return_push(30);
    EXPECT_EQ(return_pop(), 30u);
    EXPECT_EQ(return_pop(), 20u);
    return_push(40);
    EXPECT_EQ(return_pop(), 40u);
    EXPECT_EQ(return_pop(), 10u);
    EXPECT_EQ(pending_error, 0u);
}

// Each value is its index times 3, so an entry lost or misplaced while the stack grows shows as a
// wrong value.
TEST(scratch, the_return_stack_grows_past_16384_entries) {
    initialise_scratch();
    const std::uint32_t count = 40000;
    for (std::uint32_t point = 0; point < count; ++point) {
        return_push(point * 3);
    }
    for (std::uint32_t point = count; point > 0; --point) {
        ASSERT_EQ(return_pop(), (point - 1) * 3);
    }
    EXPECT_EQ(pending_error, 0u);
}

// Popping an empty stack returns 0, sets pending_error to 3 and flags events_pending.
TEST(scratch, returning_with_nothing_pushed_raises_error_3) {
    initialise_scratch();
    EXPECT_EQ(return_pop(), 0u);
    EXPECT_EQ(pending_error, 3u);
    EXPECT_NE(events_pending.load(), 0);
}

// The 0xFFFFFFF0-byte request runs in a child process that must exit with code 0; the regex, with
// brackets and bars escaped, must match the child's standard error, where printing_box sends the
// box text.
TEST(scratch_death, a_block_past_32_bits_is_critical_error_4) {
    EXPECT_EXIT(
        {
            initialise_scratch();
            set_message_box_handler(printing_box);
            scratch_alloc(0xFFFFFFF0u);
        },
        testing::ExitedWithCode(0), "\\[Critical Error #4\\|Out of memory\\|");
}
