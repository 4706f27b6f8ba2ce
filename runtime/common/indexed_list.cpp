// SPDX-License-Identifier: GPL-2.0-or-later
// Records live in blocks of 1, 3, 7, 15, ... slots that never move while the list exists,
// so a record pointer stays good for as long as its index is in use and list_get can run
// on another thread without a lock. The table from indexes to records is replaced when it
// grows; the table it replaces is kept until the next growth, so a reader that fetched it
// just before is not left holding freed memory. Each slot carries its index in a trailing
// tag, 0 while free: that tag, not the table, tells a live index from a released one.
#include "runtime/common/indexed_list.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/common/alert.h"
#include "runtime/common/runtime_mutex.h"
#include "runtime/common/shared_access.h"

namespace {

constexpr std::size_t max_blocks = 62;
constexpr std::size_t tag_size = 8;

// The test seam's allocator; nullptr for calloc. Read by any thread that adds to a list.
struct indexed_list_state {
    std::atomic<void* (*)(std::size_t)> list_allocator;
};
indexed_list_state indexed_lists{};

void* allocate_zeroed(std::size_t size) {
    auto* allocate = indexed_lists.list_allocator.load();
    if (allocate != nullptr) {
        return allocate(size);
    }
    return std::calloc(1, size);
}

std::uint32_t grown_capacity(std::uint32_t capacity) {
    return capacity * 2 + 1;
}

}  // namespace

struct indexed_list {
    std::uint32_t record_size = 0;
    // The tag sits at the next multiple of 8 after the record so that it can be read as one
    // aligned word while another thread writes it.
    std::size_t tag_offset = 0;
    std::size_t slot_size = 0;

    std::array<std::uint8_t*, max_blocks> blocks{};
    std::array<std::uint32_t, max_blocks> block_capacity{};
    std::uint32_t block_count = 0;
    std::uint32_t used_in_last_block = 0;

    // Entry index - 1 points at the record of index. list_get reads the table without a lock
    // while list_add may replace it, so the replaced table lives on until the next growth.
    std::atomic<std::uint8_t**> table{nullptr};
    std::uint8_t** retired_table = nullptr;
    std::uint32_t table_capacity = 0;
    std::atomic<std::uint32_t> issued{0};

    std::uint32_t* released = nullptr;
    std::uint32_t released_capacity = 0;
    std::uint32_t released_count = 0;

    runtime_mutex* add_mutex = nullptr;
    runtime_mutex* release_mutex = nullptr;
};

namespace {

std::uint64_t read_tag(const indexed_list* list, const void* record) {
    auto* tag = reinterpret_cast<std::uint64_t*>(
        static_cast<std::uint8_t*>(const_cast<void*>(record)) + list->tag_offset);
    return load_shared<sharing::ordered>(*tag);
}

void write_tag(const indexed_list* list, std::uint8_t* record, std::uint64_t value) {
    auto* tag = reinterpret_cast<std::uint64_t*>(record + list->tag_offset);
    store_shared<sharing::ordered>(*tag, value);
}

std::uint8_t* table_entry(indexed_list* list, std::uint32_t index) {
    std::uint8_t** table = list->table.load();
    return load_shared<sharing::ordered>(table[index - 1]);
}

void report_allocation_failure(const indexed_list* list) {
    show_alert("list_add: failed to allocate new buffer, structure size:");
    show_alert_number(static_cast<std::int32_t>(list->record_size));
}

// Makes room for one more index in the table; false when the memory cannot be had.
bool grow_table(indexed_list* list) {
    std::uint32_t capacity = grown_capacity(list->table_capacity);
    auto** grown = static_cast<std::uint8_t**>(allocate_zeroed(capacity * sizeof(std::uint8_t*)));
    if (grown == nullptr) {
        return false;
    }
    std::uint8_t** current = list->table.load();
    for (std::uint32_t i = 0; i < list->issued.load(); ++i) {
        grown[i] = load_shared<sharing::ordered>(current[i]);
    }
    std::free(list->retired_table);
    list->retired_table = current;
    list->table.store(grown);
    list->table_capacity = capacity;
    return true;
}

// Returns a fresh zero-filled slot, opening a new block when the last one is full.
std::uint8_t* new_slot(indexed_list* list) {
    if (list->block_count == 0 ||
        list->used_in_last_block == list->block_capacity[list->block_count - 1]) {
        if (list->block_count == max_blocks) {
            return nullptr;
        }
        std::uint32_t capacity = list->block_count == 0
                                     ? 1
                                     : grown_capacity(list->block_capacity[list->block_count - 1]);
        auto* block = static_cast<std::uint8_t*>(allocate_zeroed(capacity * list->slot_size));
        if (block == nullptr) {
            return nullptr;
        }
        list->blocks[list->block_count] = block;
        list->block_capacity[list->block_count] = capacity;
        ++list->block_count;
        list->used_in_last_block = 0;
    }
    std::uint8_t* slot =
        list->blocks[list->block_count - 1] + list->used_in_last_block * list->slot_size;
    ++list->used_in_last_block;
    return slot;
}

// Returns the last released index, 0 when none waits.
std::uint32_t pop_released(indexed_list* list) {
    mutex_lock(list->release_mutex);
    std::uint32_t index = 0;
    if (list->released_count > 0) {
        index = list->released[--list->released_count];
    }
    mutex_unlock(list->release_mutex);
    return index;
}

// Stacks a released index for reuse; the caller holds the release mutex. When the stack
// cannot grow, the index is simply never issued again.
void push_released(indexed_list* list, std::uint32_t index) {
    if (list->released_count == list->released_capacity) {
        std::uint32_t capacity = grown_capacity(list->released_capacity);
        auto* grown =
            static_cast<std::uint32_t*>(allocate_zeroed(capacity * sizeof(std::uint32_t)));
        if (grown != nullptr) {
            std::copy_n(list->released, list->released_count, grown);
            std::free(list->released);
            list->released = grown;
            list->released_capacity = capacity;
        }
    }
    if (list->released_count < list->released_capacity) {
        list->released[list->released_count++] = index;
    }
}

std::uint32_t add_record(indexed_list* list) {
    std::uint32_t index = pop_released(list);
    if (index != 0) {
        std::uint8_t* record = table_entry(list, index);
        std::memset(record, 0, list->record_size);
        write_tag(list, record, index);
        return index;
    }
    std::uint32_t issued = list->issued.load();
    if (issued == UINT32_MAX) {
        return 0;
    }
    if (issued == list->table_capacity && !grow_table(list)) {
        report_allocation_failure(list);
        return 0;
    }
    std::uint8_t* record = new_slot(list);
    if (record == nullptr) {
        report_allocation_failure(list);
        return 0;
    }
    index = issued + 1;
    write_tag(list, record, index);
    store_shared<sharing::ordered>(list->table.load()[issued], record);
    list->issued.store(index);
    return index;
}

}  // namespace

void set_list_allocator(void* (*allocate)(std::size_t size)) {
    indexed_lists.list_allocator.store(allocate);
}

indexed_list* create_list(std::uint32_t record_size, bool locked) {
    auto* list = new indexed_list;
    list->record_size = record_size;
    list->tag_offset = (static_cast<std::size_t>(record_size) + tag_size - 1) / tag_size * tag_size;
    list->slot_size = list->tag_offset + tag_size;
    if (locked) {
        list->add_mutex = create_runtime_mutex();
        list->release_mutex = create_runtime_mutex();
    }
    return list;
}

std::uint32_t list_add(indexed_list* list) {
    mutex_lock(list->add_mutex);
    std::uint32_t index = add_record(list);
    mutex_unlock(list->add_mutex);
    return index;
}

std::int32_t list_remove(indexed_list* list, std::uint32_t index) {
    std::int32_t result = 0;
    mutex_lock(list->release_mutex);
    if (index != 0 && index <= list->issued.load()) {
        std::uint8_t* record = table_entry(list, index);
        if (read_tag(list, record) == index) {
            write_tag(list, record, 0);
            push_released(list, index);
            result = -1;
        }
    }
    mutex_unlock(list->release_mutex);
    return result;
}

void* list_get(indexed_list* list, std::uint32_t index) {
    if (index == 0 || index > list->issued.load()) {
        return nullptr;
    }
    std::uint8_t* record = table_entry(list, index);
    if (read_tag(list, record) != index) {
        return nullptr;
    }
    return record;
}

std::uint32_t list_index_of(const indexed_list* list, const void* record) {
    return static_cast<std::uint32_t>(read_tag(list, record));
}

void reset_indexed_list_for_tests() {
    indexed_lists.list_allocator.store(nullptr);
}
