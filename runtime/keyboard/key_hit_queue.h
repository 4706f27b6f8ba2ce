// SPDX-License-Identifier: GPL-2.0-or-later
// The key-hit queue: +code for a press, -code for a release, in the order the keys came.
// One writing side (key intake, serialised by its own lock) appends and, when the ring is
// full, moves read_position past the oldest entry; the program thread reads and moves
// read_position (key_reading.h). Neither side takes a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

inline constexpr std::int32_t key_hit_queue_size = 8192;
struct key_hit_ring {
    std::array<std::atomic<std::int32_t>, key_hit_queue_size> entries;
    std::atomic<std::int32_t> write_position;
    std::atomic<std::int32_t> read_position;
};
extern key_hit_ring key_hit_queue;

// Queues value; a full ring loses its oldest entry. The writing side only.
void append_key_hit(std::int32_t value);

// Drops every queued hit. The writing side only.
void drop_key_hits();

// Test seam: an empty ring of zero entries, as at process start.
void reset_key_hit_queue_for_tests();
