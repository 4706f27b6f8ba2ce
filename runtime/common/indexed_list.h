// SPDX-License-Identifier: GPL-2.0-or-later
// A growable table of fixed-size records addressed by a positive index (1 is the first,
// 0 means none). Records never move while the list exists, so a pointer to a record stays
// valid until its index is removed.
#pragma once

#include <cstddef>
#include <cstdint>

struct indexed_list;

// Returns an empty list of records of record_size bytes; locked lists guard list_add and
// list_remove with two mutexes so that several threads may use them. Any thread.
indexed_list* create_list(std::uint32_t record_size, bool locked);
// Returns the index of a zero-filled record (a released index first, last released first
// out). When storage cannot be had it shows two alerts and returns 0.
std::uint32_t list_add(indexed_list* list);
// Releases index; returns -1 when it was in use, else 0.
std::int32_t list_remove(indexed_list* list, std::uint32_t index);
// Returns the record of an in-use index, else nullptr. Takes no lock.
void* list_get(indexed_list* list, std::uint32_t index);
// Returns the index held in the tag after a record of list (0 once it has been removed).
std::uint32_t list_index_of(const indexed_list* list, const void* record);

// Test seam: the allocator for record blocks, index tables and the released-index stack.
// It returns zero-filled memory that std::free releases, or nullptr; nullptr as allocate
// restores calloc.
void set_list_allocator(void* (*allocate)(std::size_t size));

// Test seam: the real allocator again.
void reset_indexed_list_for_tests();
