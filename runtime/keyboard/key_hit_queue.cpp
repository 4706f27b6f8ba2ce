// SPDX-License-Identifier: GPL-2.0-or-later
// The key-hit queue on its own: the one structure that key intake writes and the program
// thread reads without a lock, so its two sides are kept together where their atomics can
// be read side by side.
#include "runtime/keyboard/key_hit_queue.h"

#include <cstddef>

key_hit_ring key_hit_queue{};

void append_key_hit(std::int32_t value) {
    const std::int32_t write = key_hit_queue.write_position.load(std::memory_order_relaxed);
    const std::int32_t next = (write + 1) % key_hit_queue_size;
    // A full ring loses its oldest entry. The reader may be advancing the same position, so
    // only move it when it still points at that entry.
    std::int32_t read = next;
    key_hit_queue.read_position.compare_exchange_strong(read, (next + 1) % key_hit_queue_size,
                                                        std::memory_order_acq_rel);
    key_hit_queue.entries[static_cast<std::size_t>(write)].store(value, std::memory_order_relaxed);
    key_hit_queue.write_position.store(next, std::memory_order_release);
}

void drop_key_hits() {
    key_hit_queue.read_position.store(key_hit_queue.write_position.load());
}

void reset_key_hit_queue_for_tests() {
    for (std::atomic<std::int32_t>& entry : key_hit_queue.entries) {
        entry.store(0);
    }
    key_hit_queue.write_position.store(0);
    key_hit_queue.read_position.store(0);
}
