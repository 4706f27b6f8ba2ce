// Key reading on the program thread. The key handlers on the main and frame threads only
// ever move the write side of each queue (the tail offset, the write position), so the
// reader needs no lock: it publishes its own side last, after it has copied the entry.
#include "runtime/keyboard/key_reading.h"

#include <atomic>
#include <cstddef>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/platform/sleep.h"
#include "runtime/values/string_value.h"

string_value* read_key() {
    if (pending_error != 0) {
        return string_new(0, true);
    }
    const std::uint8_t head = load_low_byte(key_buffer_head_offset);
    const bool empty = head == load_low_byte(key_buffer_tail_offset);
    // A plain yield returns at once on Linux when nothing else is runnable, so a pause
    // screen polling an empty buffer would keep a core busy; give up a real moment then.
    if (empty) {
        sleep_minimal();
        return string_new(0, true);
    }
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
