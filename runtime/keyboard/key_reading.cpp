// SPDX-License-Identifier: GPL-2.0-or-later
// Key reading on the program thread. The key handlers on the main and frame threads only
// ever move the write side of each queue (the tail offset, the write position), so the
// reader needs no lock: it publishes its own side last, after it has copied the entry.
#include "runtime/keyboard/key_reading.h"

#include <atomic>
#include <cstddef>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/core/wakeups.h"
#include "runtime/keyboard/key_hit_queue.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/platform/sleep.h"
#include "runtime/values/string_value.h"

namespace {

// A program waiting for a key reads the buffer in a loop that does nothing else; every
// wake-up costs the processor far more than the read, so such a loop sleeps. But a reader
// that is taking keys, or has keys waiting, must not: the turn screen's discard of typed-ahead
// keys alternates key hits and keystroke reads, and a sleep there delays the countdown and
// throws away the keys that arrive meanwhile. So an empty read only yields unless it is one
// of a run of quiet reads: both queues found empty (or the key hits untouched, as on a screen
// that reads only keystrokes), nothing taken from either queue and nothing else done since
// the previous read. The first quiet reads still yield, which covers the end of a discard;
// later ones sleep until a key or an event wakes them, and nap a millisecond while an event
// is pending (the statement's event check must come first). Every key, event, close and
// stop wakes the sleep, so its timeout only bounds a wake-up that went missing: the frame
// thread rests while the program sleeps here (core/wakeups.h), and a short timeout would
// wake both of them for nothing.
constexpr std::int32_t quiet_reads_that_yield = 3;
constexpr std::int64_t key_wait_ms = 1000;

constexpr std::int32_t enter_key = 13;

struct read_state {
    std::int32_t quiet_reads = 0;
    std::uint32_t activity = 0;
    std::int32_t hit_read_position = 0;
    std::int32_t hit_write_position = 0;
    // Written by the program thread alone, read by others: a store after a relaxed load
    // costs a read of the keyboard nothing worth counting.
    std::atomic<std::uint32_t> polls{0};
    std::atomic<std::uint32_t> hits_taken{0};
    std::atomic<std::uint32_t> enters_taken{0};
    std::atomic<std::uint32_t> keystrokes_taken{0};
};

read_state reading;

void count(std::atomic<std::uint32_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// Whether anything happened since the previous read that makes this one not quiet; takes
// note of the state for the next read.
bool keys_moved_since_last_read() {
    const std::uint32_t activity = program_activity();
    const std::int32_t read_position = key_hit_queue.read_position.load();
    const std::int32_t write_position = key_hit_queue.write_position.load();
    const bool moved = activity != reading.activity || read_position != reading.hit_read_position ||
                       write_position != reading.hit_write_position;
    reading.activity = activity;
    reading.hit_read_position = read_position;
    reading.hit_write_position = write_position;
    return moved;
}

void wait_after_empty_read(std::uint32_t generation) {
    reading.quiet_reads = keys_moved_since_last_read() ? 0 : reading.quiet_reads + 1;
    if (reading.quiet_reads <= quiet_reads_that_yield) {
        sleep_ms(0);
    } else if (events_pending.load() == 0) {
        begin_key_wait();
        end_key_wait(sleep_until_woken(generation, key_wait_ms));
    } else {
        // A plain yield returns at once on Linux when nothing else is runnable, so a loop
        // polling through a pending event would keep a core busy; give up a real moment.
        sleep_minimal();
    }
}

}  // namespace

string_value* read_key() {
    if (pending_error != 0) {
        return string_new(0, true);
    }
    count(reading.polls);
    // Taken before the buffer is looked at: a key arriving after the look ends the wait.
    const std::uint32_t generation = wake_generation();
    const std::uint8_t head = load_low_byte(key_buffer_head_offset);
    const bool empty = head == load_low_byte(key_buffer_tail_offset);
    if (empty) {
        wait_after_empty_read(generation);
        return string_new(0, true);
    }
    reading.quiet_reads = 0;
    count(reading.keystrokes_taken);
    sleep_ms(0);

    const std::size_t slot = bios_data_offset + head;
    const std::uint8_t character = load_low_byte(slot);
    const std::uint8_t scan_code = load_low_byte(slot + 1);
    string_value* key = nullptr;
    if (character != 0 || scan_code == 0) {
        key = string_new(1, true);
        key->data[0] = character;
    } else {
        key = string_new(2, true);
        key->data[0] = 0;
        key->data[1] = scan_code;
    }

    std::uint8_t next = static_cast<std::uint8_t>(head + 2);
    if (next == key_buffer_end) {
        next = key_buffer_first_slot;
    }
    store_low_byte(key_buffer_head_offset, next);
    return key;
}

std::int32_t next_key_hit() {
    count(reading.polls);
    std::int32_t read = key_hit_queue.read_position.load(std::memory_order_acquire);
    for (;;) {
        if (read == key_hit_queue.write_position.load(std::memory_order_acquire)) {
            return 0;
        }
        const std::int32_t entry =
            key_hit_queue.entries[static_cast<std::size_t>(read)].load(std::memory_order_relaxed);
        // A full queue's writer may have dropped this entry meanwhile; then read the new
        // oldest one instead of moving the read position back over it.
        if (key_hit_queue.read_position.compare_exchange_weak(read, (read + 1) % key_hit_queue_size,
                                                              std::memory_order_acq_rel)) {
            if (entry != 0) {
                count(reading.hits_taken);
            }
            if (entry == enter_key) {
                count(reading.enters_taken);
            }
            return entry;
        }
    }
}

std::int32_t key_down_query(std::int32_t code) {
    if (code <= 0) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    return key_is_down(code) != 0 ? -1 : 0;
}

std::uint32_t keyboard_polls() {
    return reading.polls.load(std::memory_order_acquire);
}

std::uint32_t key_hits_taken() {
    return reading.hits_taken.load(std::memory_order_acquire);
}

std::uint32_t enter_hits_taken() {
    return reading.enters_taken.load(std::memory_order_acquire);
}

std::uint32_t keystrokes_taken() {
    return reading.keystrokes_taken.load(std::memory_order_acquire);
}

void reset_key_reading_for_tests() {
    reading.quiet_reads = 0;
    reading.activity = 0;
    reading.hit_read_position = 0;
    reading.hit_write_position = 0;
    reading.polls.store(0);
    reading.hits_taken.store(0);
    reading.enters_taken.store(0);
    reading.keystrokes_taken.store(0);
}
