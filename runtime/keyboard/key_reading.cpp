// Key reading on the program thread. The key handlers on the main and frame threads only
// ever move the write side of each queue (the tail offset, the write position), so the
// reader needs no lock: it publishes its own side last, after it has copied the entry.
#include "runtime/keyboard/key_reading.h"

#include <atomic>
#include <cstddef>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/core/wakeups.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/platform/sleep.h"
#include "runtime/values/string_value.h"

namespace {

// A program waiting for a key reads the buffer in a loop that does nothing else. Once the
// buffer has been found empty this many times in a row with nothing else done in between,
// an empty read sleeps until a key or an event wakes it, at most key_wait_ms; before that
// (and in a loop that also prints or reads the clock) it naps a millisecond, so such a loop
// runs on at its old pace. Every wake-up costs the processor far more than the read.
constexpr std::int32_t empty_reads_before_waiting = 3;
constexpr std::int64_t key_wait_ms = 50;

std::int32_t empty_reads = 0;
std::uint32_t activity_at_last_read = 0;

void wait_after_empty_read(std::uint32_t generation) {
    const std::uint32_t activity = program_activity();
    empty_reads = activity == activity_at_last_read ? empty_reads + 1 : 1;
    activity_at_last_read = activity;
    // A pending event is handled by the statement's event check, which must come first.
    if (empty_reads >= empty_reads_before_waiting && events_pending.load() == 0) {
        sleep_until_woken(generation, key_wait_ms);
    } else {
        // A plain yield returns at once on Linux when nothing else is runnable, so a loop
        // polling an empty buffer would keep a core busy; give up a real moment then.
        sleep_minimal();
    }
}

}  // namespace

string_value* read_key() {
    if (pending_error != 0) {
        return string_new(0, true);
    }
    // Taken before the buffer is looked at: a key arriving after the look ends the wait.
    const std::uint32_t generation = wake_generation();
    const std::uint8_t head = load_low_byte(key_buffer_head_offset);
    const bool empty = head == load_low_byte(key_buffer_tail_offset);
    if (empty) {
        wait_after_empty_read(generation);
        return string_new(0, true);
    }
    empty_reads = 0;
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
