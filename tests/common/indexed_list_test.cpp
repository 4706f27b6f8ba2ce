// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/indexed_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/common/runtime_mutex.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Each slot is the record plus an 8-byte tag, read by tag_after, so for 80-byte records the stride
// is 88 bytes.
constexpr std::uint32_t record_size = 80;
constexpr std::size_t slot_size = record_size + 8;

// Every size requested through counting_allocator, in order; tests tell blocks from index tables
// by size.
std::vector<std::size_t> allocation_sizes;
// Counts down the allocations still allowed to succeed; at 0, every later request fails.
int allocations_allowed = -1;  // negative: no limit

void* counting_allocator(std::size_t size);

// Installs counting_allocator with no allocation recorded and no limit.
void count_allocations() {
    allocation_sizes.clear();
    allocations_allowed = -1;
    set_list_allocator(counting_allocator);
}

// With allocations_allowed at 1, the first request succeeds and drops it to 0, and the next
// returns nullptr; a granted request is zero-filled and its size recorded.
void* counting_allocator(std::size_t size) {
    if (allocations_allowed == 0) {
        return nullptr;
    }
    if (allocations_allowed > 0) {
        --allocations_allowed;
    }
    allocation_sizes.push_back(size);
    return std::calloc(1, size);
}

// memcpy reads the tag without assuming the address after the record is aligned for a 64-bit load.
std::uint64_t tag_after(const void* record, std::uint32_t size) {
    std::uint64_t tag = 0;
    std::memcpy(&tag, static_cast<const std::uint8_t*>(record) + size, sizeof tag);
    return tag;
}

// Lists live as long as the process; keeping them reachable tells the leak checker so.
// A plain array: a vector would release its storage at exit before the check runs.
// Room for every list that all the tests of the program make in one process.
indexed_list* lists[64];
std::size_t list_count = 0;

// When the array is full, the test is marked failed but still gets a working list, so it can run
// on.
indexed_list* make_list(std::uint32_t size, bool locked) {
    if (list_count == std::size(lists)) {
        ADD_FAILURE() << "more lists than the test keeps";
        return create_list(size, locked);
    }
    lists[list_count] = create_list(size, locked);
    return lists[list_count++];
}

std::uintptr_t address(indexed_list* list, std::uint32_t index) {
    return reinterpret_cast<std::uintptr_t>(list_get(list, index));
}

}  // namespace

// Indexes start at 1; 0 is what list_add returns when it cannot allocate.
TEST(indexed_list, issues_indexes_from_one_in_order) {
    indexed_list* list = make_list(record_size, false);
    for (std::uint32_t expected = 1; expected <= 40; ++expected) {
        EXPECT_EQ(list_add(list), expected);
    }
}

// 26 records fill blocks of 1, 3, 7 and 15 slots exactly (1+3+7+15 = 26). Only sizes that are
// multiples of 88 count as blocks; the tables of 8, 24, 56 and 120 bytes are not.
TEST(indexed_list, blocks_hold_one_three_seven_fifteen_records) {
    count_allocations();
    indexed_list* list = make_list(record_size, false);
    for (int i = 0; i < 26; ++i) {
        list_add(list);
    }
    std::vector<std::size_t> block_sizes;
    for (std::size_t size : allocation_sizes) {
        if (size % slot_size == 0) {
            block_sizes.push_back(size / slot_size);
        }
    }
    EXPECT_EQ(block_sizes, (std::vector<std::size_t>{1, 3, 7, 15}));

    // Within a block the records follow each other at the slot stride.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks{{2, 4}, {5, 11}, {12, 26}};
    for (auto [first, last] : blocks) {
        for (std::uint32_t index = first; index < last; ++index) {
            EXPECT_EQ(address(list, index + 1) - address(list, index), slot_size) << index;
        }
    }
}

// The 16th index no longer fits a 15-entry table, so a fifth table of 31 pointers is made (each n
// becomes 2n + 1); none of these sizes is a multiple of 88.
TEST(indexed_list, index_table_grows_to_twice_plus_one) {
    count_allocations();
    indexed_list* list = make_list(record_size, false);
    for (int i = 0; i < 16; ++i) {
        list_add(list);
    }
    std::vector<std::size_t> table_sizes;
    for (std::size_t size : allocation_sizes) {
        if (size % slot_size != 0) {
            table_sizes.push_back(size / sizeof(void*));
        }
    }
    EXPECT_EQ(table_sizes, (std::vector<std::size_t>{1, 3, 7, 15, 31}));
}

// The sizes include 8, the smallest record, whose tag immediately follows its 8 bytes.
TEST(indexed_list, tag_after_record_holds_index_while_in_use) {
    const std::uint32_t sizes[] = {80, 112, 32, 8};
    for (std::uint32_t size : sizes) {
        indexed_list* list = make_list(size, false);
        for (std::uint32_t index = 1; index <= 5; ++index) {
            ASSERT_EQ(list_add(list), index);
            void* record = list_get(list, index);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(tag_after(record, size), index) << size;
            EXPECT_EQ(list_index_of(list, record), index) << size;
        }
        void* third = list_get(list, 3);
        // list_remove gives -1 for an index that was in use; afterwards the tag reads 0, and
        // list_index_of returns 0 for that record's address.
        EXPECT_EQ(list_remove(list, 3), -1);
        EXPECT_EQ(tag_after(third, size), 0u) << size;
        EXPECT_EQ(list_index_of(list, third), 0u) << size;
    }
}

TEST(indexed_list, new_records_are_zero_filled) {
    indexed_list* list = make_list(record_size, false);
    for (std::uint32_t index = 1; index <= 12; ++index) {
        ASSERT_EQ(list_add(list), index);
        auto* bytes = static_cast<std::uint8_t*>(list_get(list, index));
        for (std::uint32_t i = 0; i < record_size; ++i) {
            ASSERT_EQ(bytes[i], 0) << index;
        }
    }
}

TEST(indexed_list, get_returns_nothing_for_unused_indexes) {
    indexed_list* list = make_list(record_size, false);
    // Index 0 is never issued, and 0xFFFFFFFF lies beyond any table.
    EXPECT_EQ(list_get(list, 0), nullptr);
    EXPECT_EQ(list_get(list, 1), nullptr);
    list_add(list);
    list_add(list);
    EXPECT_NE(list_get(list, 1), nullptr);
    EXPECT_EQ(list_get(list, 3), nullptr);
    EXPECT_EQ(list_get(list, 0xFFFFFFFFu), nullptr);
    list_remove(list, 2);
    EXPECT_EQ(list_get(list, 2), nullptr);
}

TEST(indexed_list, remove_reports_whether_index_was_in_use) {
    indexed_list* list = make_list(record_size, false);
    list_add(list);
    list_add(list);
    struct remove_case {
        std::uint32_t index;
        std::int32_t result;
    };
    // Traced with indexes 1 and 2 in use: 2 gives -1, then 0 when repeated; 0, 3 and 1000 were
    // never issued and give 0; 1 gives -1, then 0.
    const remove_case cases[] = {{2, -1}, {2, 0}, {0, 0}, {3, 0}, {1000, 0}, {1, -1}, {1, 0}};
    for (const remove_case& c : cases) {
        EXPECT_EQ(list_remove(list, c.index), c.result) << c.index;
    }
}

TEST(indexed_list, released_indexes_are_reused_last_in_first_out) {
    indexed_list* list = make_list(record_size, false);
    for (int i = 0; i < 6; ++i) {
        list_add(list);
    }
    std::uintptr_t second = address(list, 2);
    std::uintptr_t fifth = address(list, 5);
    std::memset(list_get(list, 2), 0xAB, record_size);
    std::memset(list_get(list, 5), 0xCD, record_size);
    // Released in the order 2, 5, 4, so they are handed back as 4, 5, 2, and only then does 7 come
    // fresh. Reused records keep their addresses, are zeroed again and carry their index in the
    // tag.
    list_remove(list, 2);
    list_remove(list, 5);
    list_remove(list, 4);
    EXPECT_EQ(list_add(list), 4u);
    EXPECT_EQ(list_add(list), 5u);
    EXPECT_EQ(list_add(list), 2u);
    EXPECT_EQ(list_add(list), 7u);
    EXPECT_EQ(address(list, 2), second);
    EXPECT_EQ(address(list, 5), fifth);
    for (std::uint32_t index : {2u, 5u}) {
        auto* bytes = static_cast<std::uint8_t*>(list_get(list, index));
        for (std::uint32_t i = 0; i < record_size; ++i) {
            ASSERT_EQ(bytes[i], 0) << index;
        }
        EXPECT_EQ(tag_after(bytes, record_size), index);
    }
}

TEST(indexed_list, released_stack_keeps_many_indexes) {
    indexed_list* list = make_list(record_size, false);
    for (int i = 0; i < 100; ++i) {
        list_add(list);
    }
    // Released from 1 up to 100, so reuse hands them back from 100 down to 1 before 101 is issued.
    for (std::uint32_t index = 1; index <= 100; ++index) {
        ASSERT_EQ(list_remove(list, index), -1);
    }
    for (std::uint32_t expected = 100; expected >= 1; --expected) {
        ASSERT_EQ(list_add(list), expected);
    }
    EXPECT_EQ(list_add(list), 101u);
}

TEST(indexed_list, records_stay_put_while_the_list_grows) {
    indexed_list* list = make_list(record_size, false);
    list_add(list);
    void* first = list_get(list, 1);
    std::memset(first, 0x5A, record_size);
    std::vector<void*> earlier{first};
    // Writing each index into its record checks that no two of the 5000 records overlap; the
    // earlier addresses must stay the same as the table grows.
    for (std::uint32_t index = 2; index <= 5000; ++index) {
        ASSERT_EQ(list_add(list), index);
        earlier.push_back(list_get(list, index));
        *static_cast<std::uint32_t*>(earlier.back()) = index;
    }
    EXPECT_EQ(list_get(list, 1), first);
    EXPECT_EQ(static_cast<std::uint8_t*>(first)[record_size - 1], 0x5A);
    for (std::uint32_t index = 2; index <= 5000; ++index) {
        ASSERT_EQ(list_get(list, index), earlier[index - 1]);
        ASSERT_EQ(*static_cast<std::uint32_t*>(earlier[index - 1]), index);
    }
}

TEST(indexed_list, failed_block_allocation_shows_two_alerts) {
    record_message_boxes();
    count_allocations();
    indexed_list* list = make_list(record_size, false);
    list_add(list);
    // The second index needs a larger table first, then a new block.
    allocations_allowed = 1;
    EXPECT_EQ(list_add(list), 0u);
    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // Two alerts are shown: the message, then the record size as a number.
    EXPECT_EQ(boxes[0].text, "list_add: failed to allocate new buffer, structure size:");
    EXPECT_EQ(boxes[0].caption, "Alert");
    EXPECT_EQ(boxes[0].type, box_ok);
    EXPECT_EQ(boxes[1].text, "80");
    EXPECT_EQ(boxes[1].caption, "Alert");
    EXPECT_EQ(boxes[1].type, box_ok);

    // Nothing was issued, so once memory is back the list goes on where it stopped.
    allocations_allowed = -1;
    // The failed add issued nothing, so index 2 is still unused and becomes the next one issued.
    EXPECT_EQ(list_get(list, 2), nullptr);
    EXPECT_EQ(list_add(list), 2u);
    EXPECT_NE(list_get(list, 2), nullptr);
    EXPECT_EQ(list_add(list), 3u);
}

TEST(indexed_list, failed_first_allocation_issues_nothing) {
    record_message_boxes();
    count_allocations();
    // Even the first allocation fails; the list is made locked, at the size whose alert text is
    // checked below.
    allocations_allowed = 0;
    indexed_list* list = make_list(112, true);
    EXPECT_EQ(list_add(list), 0u);
    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "112");
    EXPECT_EQ(list_get(list, 1), nullptr);
    // The locks were given back: the list still works.
    allocations_allowed = -1;
    EXPECT_EQ(list_add(list), 1u);
}

TEST(indexed_list, locked_list_serves_two_threads) {
    indexed_list* list = make_list(record_size, true);
    constexpr int rounds = 20000;
    std::atomic<bool> clash{false};
    auto worker = [&](std::uint32_t mark) {
        std::vector<std::uint32_t> held;
        for (int round = 0; round < rounds; ++round) {
            std::uint32_t index = list_add(list);
            auto* record = static_cast<std::uint32_t*>(list_get(list, index));
            // A record that is not zero when handed out would mean it was given to this thread
            // while it still held the other thread's mark.
            if (index == 0 || record == nullptr || *record != 0) {
                clash = true;
                return;
            }
            *record = mark;
            held.push_back(index);
            if (held.size() == 8) {
                for (std::uint32_t h : held) {
                    // Each held record must still carry this thread's own mark and still be in use
                    // when removed.
                    if (*static_cast<std::uint32_t*>(list_get(list, h)) != mark ||
                        list_remove(list, h) != -1) {
                        clash = true;
                    }
                }
                held.clear();
            }
        }
    };
    std::thread first(worker, 1u);
    std::thread second(worker, 2u);
    first.join();
    second.join();
    EXPECT_FALSE(clash.load());
    // Each thread held at most 8 records at a time, so reuse kept the list small.
    std::uint32_t next = list_add(list);
    EXPECT_LE(next, 16u);
}

TEST(indexed_list, locked_list_takes_removals_from_another_thread) {
    indexed_list* list = make_list(record_size, true);
    std::atomic<std::uint32_t> handed{0};
    std::atomic<bool> done{false};
    std::set<std::uint32_t> removed;
    std::thread remover([&] {
        while (!done.load() || handed.load() != 0) {
            // handed acts as a one-index mailbox; exchange takes the index and empties the slot in
            // one step, and removed is read only after the join.
            std::uint32_t index = handed.exchange(0);
            if (index != 0) {
                EXPECT_EQ(list_remove(list, index), -1);
                removed.insert(index);
            }
        }
    });
    for (int i = 0; i < 5000; ++i) {
        std::uint32_t index = list_add(list);
        ASSERT_NE(index, 0u);
        // The adder waits until the mailbox is empty before storing, so only a few records are in
        // use at once and reuse keeps the distinct indexes to at most three.
        while (handed.load() != 0) {
            std::this_thread::yield();
        }
        handed = index;
    }
    done = true;
    remover.join();
    EXPECT_LE(removed.size(), 3u);
}

TEST(runtime_mutex, may_be_released_by_another_thread) {
    // A mutex locked on this thread and unlocked on another must count as released.
    static runtime_mutex* mutex = create_runtime_mutex();
    mutex_lock(mutex);
    std::thread releaser([] { mutex_unlock(mutex); });
    releaser.join();
    mutex_lock(mutex);  // would wait for ever if the release had not counted
    mutex_unlock(mutex);
}

TEST(runtime_mutex, wakes_a_waiter_on_every_hand_off_between_threads) {
    // Rounds of hand-offs: two takers race for the free lock and never release it
    // themselves; a third thread releases it for each of them in turn, and the release
    // must wake the taker that lost the race. A lost wake-up stops the rounds for good.
    // The state is static so that the test can then report it and leave the stuck threads
    // behind.
    constexpr int rounds = 10000;
    // Both takers lock once per round, so the releaser makes two releases per round.
    constexpr int hand_offs = 2 * rounds;
    constexpr auto stall_limit = std::chrono::seconds(30);
    static runtime_mutex* mutex = create_runtime_mutex();
    static std::atomic<int> released{0};
    static std::atomic<bool> held{false};
    static std::atomic<bool> clash{false};
    static std::atomic<int> finished{0};
    released = 0;
    finished = 0;
    const auto take = [] {
        for (int round = 1; round <= rounds; ++round) {
            mutex_lock(mutex);
            // held is true while a taker owns the lock; finding it already true means two takers
            // held the lock at once.
            if (held.exchange(true)) {
                clash = true;
            }
            // A taker locks again only after both locks of its round have been released (2 ×
            // round), so no taker gets more than one round ahead.
            while (released.load() < 2 * round) {
                std::this_thread::yield();
            }
        }
        finished += 1;
    };
    std::thread first_taker(take);
    std::thread second_taker(take);
    std::thread releaser([] {
        for (int i = 1; i <= hand_offs; ++i) {
            while (!held.load()) {
                std::this_thread::yield();
            }
            // held is cleared before the unlock, so the taker that wins next finds it false.
            held = false;
            mutex_unlock(mutex);
            released = i;
        }
        finished += 1;
    });
    // A watchdog rather than a plain join: a lost wake-up shows as a failure, not a hang.
    const auto progress = [] { return released.load() + finished.load(); };
    int seen = 0;
    auto last_progress = std::chrono::steady_clock::now();
    while (finished.load() < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = std::chrono::steady_clock::now();
        // Any rise in released or finished restarts the stall timer; 30 seconds with no change
        // ends the wait.
        if (progress() != seen) {
            seen = progress();
            last_progress = now;
        } else if (now - last_progress > stall_limit) {
            break;
        }
    }
    if (finished.load() < 3) {
        ADD_FAILURE() << "a taker slept through a release: stuck after " << released.load()
                      << " of " << hand_offs << " hand-offs";
        // Stuck threads cannot be joined; they are detached, and the static state they use
        // outlives the test.
        first_taker.detach();
        second_taker.detach();
        releaser.detach();
        return;
    }
    first_taker.join();
    second_taker.join();
    releaser.join();
    EXPECT_FALSE(clash.load());
    mutex_lock(mutex);  // the lock ended free
    mutex_unlock(mutex);
}

TEST(runtime_mutex, empty_cell_does_nothing) {
    // A null mutex is ignored: locking it twice does not block, and unlocking it does nothing.
    mutex_lock(nullptr);
    mutex_lock(nullptr);
    mutex_unlock(nullptr);
}
