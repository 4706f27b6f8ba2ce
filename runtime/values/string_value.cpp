// SPDX-License-Identifier: GPL-2.0-or-later
// String values live in one of two places. The main area is a single growable buffer in
// which new strings are laid out one after another in the order of its string list, each
// followed by 32 spare bytes so that a variable can grow a little without moving. A
// released string only marks its list slot free; the area is closed up, and doubled when
// it stays more than about half full, only when a new string no longer fits, so making a
// string costs a pointer bump and a record from a stack. The string segment inside
// low_memory holds the permanent constants, each with a 16-bit descriptor (length, offset)
// where a real-mode program would look for it.
//
// Every result of a string operation is registered in the temporary list; a statement
// releases everything made since its base mark in one sweep, newest first, and assigning
// a temporary to a variable hands its bytes over instead of copying them.

#include "runtime/values/string_value.h"
#include "runtime/common/allocation_size.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/values/scratch.h"
#include "runtime/values/string_value_detail.h"

namespace {

constexpr std::uint32_t first_temporary_slot = 1;

constexpr std::uint32_t records_per_block = 65536;
constexpr std::uint32_t initial_record_stack_capacity = 65536;
constexpr std::size_t initial_area_size = 1048576;
constexpr std::uint32_t initial_list_capacity = 65535;
constexpr std::uint32_t initial_temporary_capacity = 65535;
constexpr std::uint32_t spare_bytes = 32;
constexpr std::uint32_t segment_first_string = 256;
constexpr std::int32_t reserved_descriptor_bytes = 8;
constexpr std::int32_t descriptor_bytes = 4;

// The critical "Out of memory" codes of the string pools, one for each structure.
constexpr std::int32_t error_record_stack = 508;
constexpr std::int32_t error_segment_list = 509;
constexpr std::int32_t error_string_list = 510;
constexpr std::int32_t error_temporary_list = 511;
constexpr std::int32_t error_string_area = 512;
constexpr std::int32_t error_segment_full = 513;
constexpr std::int32_t error_descriptor_room = 514;

// An array of record pointers with capacity + 1 slots; slots 0 to count - 1 hold live
// strings or the free-slot marker.
struct string_list {
    string_value** slots;
    std::uint32_t count;
    std::uint32_t capacity;
    std::int32_t grow_error;
};

// The unit's whole state. Routines read the first four themselves, by the names the header
// gives them. The initial values are those at process start: nothing allocated, and a
// used-up record block so that the first record takes a new one.
struct string_pools {
    std::uint32_t temp_next = first_temporary_slot;
    std::uint32_t write_position = 0;
    string_value* empty_string = nullptr;
    string_value* space_string = nullptr;
    // Records come from the newest block, or from the stack of released ones.
    string_value* record_block = nullptr;
    std::uint32_t record_block_used = records_per_block;
    string_value** record_stack = nullptr;
    std::uint32_t record_stack_count = 0;
    std::uint32_t record_stack_capacity = 0;
    // The main area and the strings laid out in it, in order.
    std::uint8_t* area = nullptr;
    std::size_t area_size = 0;
    string_list main_list{nullptr, 0, 0, error_string_list};
    // The strings of the segment and the end of its used part.
    string_list segment_list{nullptr, 0, 0, error_segment_list};
    std::uint32_t segment_used = segment_first_string;
    // The temporary list; temp_next of the header is its next free slot.
    string_value** temp_slots = nullptr;
    std::uint32_t temp_capacity = 0;
    // The pools as an earlier set-up in this process left them (tests only): kept
    // reachable, never freed, as a test's strings may still point into them.
    const string_pools* earlier = nullptr;
};

string_pools pools;

}  // namespace

std::uint32_t& temp_next = pools.temp_next;
std::uint32_t& write_position = pools.write_position;
string_value*& empty_string = pools.empty_string;
string_value*& space_string = pools.space_string;

namespace {

string_value* free_slot() {
    return string_detail::free_slot_marker();
}

std::uint8_t* segment() {
    return low_memory + string_segment_offset;
}

// Whether need more bytes fit between the segment's used mark and its descriptor stack.
bool segment_has_room(std::uint64_t need) {
    return need + pools.segment_used <= static_cast<std::uint64_t>(std::max(descriptor_top, 0));
}

// Marks a slot of the segment list free; the list shrinks only when it was the last.
void free_segment_slot(std::uint32_t index) {
    pools.segment_list.slots[index] = free_slot();
    if (index + 1 == pools.segment_list.count) {
        pools.segment_list.count -= 1;
    }
}

std::uint64_t area_offset(const std::uint8_t* pointer) {
    return static_cast<std::uint64_t>(pointer - pools.area);
}

// memmove/memcpy must not see a null pointer even for no bytes (a string of length 0
// made from a null text has none).
void move_bytes(std::uint8_t* destination, const std::uint8_t* source, std::int32_t length) {
    if (length > 0) {
        std::memmove(destination, source, static_cast<std::size_t>(length));
    }
}

string_value** allocate_slots(std::uint32_t capacity) {
    return static_cast<string_value**>(
        std::malloc((std::size_t{capacity} + 1) * sizeof(string_value*)));
}

// Doubles capacity and reallocates slots to capacity + 1 entries; false when that fails.
bool double_slots(string_value**& slots, std::uint32_t& capacity) {
    const std::uint64_t doubled = 2 * std::uint64_t{capacity};
    if (doubled >= UINT32_MAX) {
        return false;
    }
    void* grown = std::realloc(slots, allocation_size((doubled + 1) * sizeof(string_value*)));
    if (grown == nullptr) {
        return false;
    }
    slots = static_cast<string_value**>(grown);
    capacity = static_cast<std::uint32_t>(doubled);
    return true;
}

void take_record_block() {
    void* block = std::calloc(records_per_block, sizeof(string_value));
    if (block == nullptr) {
        raise_critical(error_critical_out_of_memory);
    }
    pools.record_block = static_cast<string_value*>(block);
    pools.record_block_used = 0;
}

string_value* take_record() {
    if (pools.record_stack_count > 0) {
        pools.record_stack_count -= 1;
        string_value* record = pools.record_stack[pools.record_stack_count];
        *record = string_value{};
        return record;
    }
    if (pools.record_block_used == records_per_block) {
        take_record_block();
    }
    string_value* record = &pools.record_block[pools.record_block_used];
    pools.record_block_used += 1;
    return record;
}

void release_record(string_value* record) {
    if (pools.record_stack_count == pools.record_stack_capacity) {
        const std::uint64_t doubled = 2 * std::uint64_t{pools.record_stack_capacity};
        void* grown = doubled > UINT32_MAX
                          ? nullptr
                          : std::realloc(pools.record_stack,
                                         allocation_size(doubled * sizeof(string_value*)));
        if (grown == nullptr) {
            raise_critical(error_record_stack);
        }
        pools.record_stack = static_cast<string_value**>(grown);
        pools.record_stack_capacity = static_cast<std::uint32_t>(doubled);
    }
    pools.record_stack[pools.record_stack_count] = record;
    pools.record_stack_count += 1;
}

void grow_temporary_list() {
    if (std::uint64_t{temp_next} * 2 < pools.temp_capacity) {
        return;
    }
    if (!double_slots(pools.temp_slots, pools.temp_capacity)) {
        raise_critical(error_temporary_list);
    }
}

void register_temporary(string_value* string) {
    if (temp_next > pools.temp_capacity) {
        grow_temporary_list();
    }
    string->temp_index = temp_next;
    pools.temp_slots[temp_next] = string;
    temp_next += 1;
    string->temporary = 1;
}

// Closes up the free slots in order; doubles the capacity when at least half of it is
// still in use.
void compact_list(string_list& list) {
    std::uint32_t live = 0;
    for (std::uint32_t index = 0; index < list.count; ++index) {
        string_value* string = list.slots[index];
        if (string != free_slot()) {
            list.slots[live] = string;
            string->list_index = live;
            live += 1;
        }
    }
    list.count = live;
    if (std::uint64_t{live} * 2 >= list.capacity) {
        if (!double_slots(list.slots, list.capacity)) {
            raise_critical(list.grow_error);
        }
    }
}

void append_to_list(string_list& list, string_value* string) {
    if (list.count > list.capacity) {
        compact_list(list);
    }
    string->list_index = list.count;
    list.slots[list.count] = string;
    list.count += 1;
}

string_list& list_of(const string_value* string) {
    return string->in_low_memory ? pools.segment_list : pools.main_list;
}

// Moves down only strings that lie more than their 32 spare bytes above the previous
// one, so a freshly laid-out area is left alone; grows the buffer to need + 2 x size when
// more than about half of it stays in use.
void compact_area(std::uint64_t need) {
    std::uint8_t* cursor = pools.area;
    for (std::uint32_t index = 0; index < pools.main_list.count; ++index) {
        string_value* string = pools.main_list.slots[index];
        if (string == free_slot()) {
            continue;
        }
        if (string->data - cursor > static_cast<std::ptrdiff_t>(spare_bytes)) {
            move_bytes(cursor, string->data, string->length);
            string->data = cursor;
        }
        cursor = string->data + string->length;
    }
    write_position = static_cast<std::uint32_t>(cursor - pools.area);
    if (need + 2 * std::uint64_t{write_position} + spare_bytes < pools.area_size) {
        return;
    }
    // Offsets in the area are 32-bit (write_position); a larger area is as unobtainable
    // as one the allocator refuses.
    const std::uint64_t new_size = need + 2 * std::uint64_t{pools.area_size};
    if (new_size > UINT32_MAX) {
        raise_critical(error_string_area);
    }
    const std::uintptr_t old_start = reinterpret_cast<std::uintptr_t>(pools.area);
    void* grown = std::realloc(pools.area, allocation_size(new_size));
    if (grown == nullptr) {
        raise_critical(error_string_area);
    }
    pools.area = static_cast<std::uint8_t*>(grown);
    pools.area_size = allocation_size(new_size);
    for (std::uint32_t index = 0; index < pools.main_list.count; ++index) {
        string_value* string = pools.main_list.slots[index];
        if (string != free_slot()) {
            string->data =
                pools.area + (reinterpret_cast<std::uintptr_t>(string->data) - old_start);
        }
    }
}

void write_descriptor(const string_value* string) {
    std::uint8_t* descriptor = string->low_memory_descriptor;
    if (descriptor == nullptr) {
        return;
    }
    // Two little-endian 16-bit words, as a real-mode program reads them.
    const auto length = static_cast<std::uint32_t>(string->length);
    const auto offset = static_cast<std::uint32_t>(string->data - segment());
    descriptor[0] = static_cast<std::uint8_t>(length & 0xFF);
    descriptor[1] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
    descriptor[2] = static_cast<std::uint8_t>(offset & 0xFF);
    descriptor[3] = static_cast<std::uint8_t>((offset >> 8) & 0xFF);
}

// Closes up the live segment strings from offset 256 upward and rewrites their
// descriptors; raises 513 when need still does not fit below the descriptor stack.
void pack_segment(std::uint64_t need) {
    std::uint32_t cursor = segment_first_string;
    for (std::uint32_t index = 0; index < pools.segment_list.count; ++index) {
        string_value* string = pools.segment_list.slots[index];
        if (string == free_slot()) {
            continue;
        }
        std::uint8_t* place = segment() + cursor;
        if (string->data != place) {
            move_bytes(place, string->data, string->length);
            string->data = place;
            write_descriptor(string);
        }
        cursor += static_cast<std::uint32_t>(string->length);
    }
    pools.segment_used = cursor;
    if (!segment_has_room(need)) {
        raise_critical(error_segment_full);
    }
}

// Hands the temporary source's bytes, list slot and length to destination; the source
// record is released without touching the bytes.
void adopt(string_value* destination, string_value* source) {
    string_list& list = list_of(destination);
    list.slots[destination->list_index] = free_slot();
    list.slots[source->list_index] = destination;
    destination->list_index = source->list_index;
    pools.temp_slots[source->temp_index] = free_slot();
    if (temp_next == source->temp_index + 1) {
        temp_next = source->temp_index;
    }
    destination->data = source->data;
    destination->length = source->length;
    release_record(source);
}

// Moves destination to write_position with the source's bytes (no spare bytes).
void relocate(string_value* destination, const string_value* source) {
    const std::uint32_t length = static_cast<std::uint32_t>(source->length);
    pools.main_list.slots[destination->list_index] = free_slot();
    if (std::uint64_t{length} + write_position > pools.area_size) {
        compact_area(length);
    }
    append_to_list(pools.main_list, destination);
    destination->data = pools.area + write_position;
    destination->length = source->length;
    write_position += length;
    move_bytes(destination->data, source->data, source->length);
}

// Growing a segment string: it moves to the used mark (only the constants live there and
// they are never assigned to, so nothing is gained by growing in place).
void grow_in_segment(string_value* destination, const string_value* source) {
    const std::uint32_t length = static_cast<std::uint32_t>(source->length);
    free_segment_slot(destination->list_index);
    if (!segment_has_room(length)) {
        pack_segment(length);
    }
    append_to_list(pools.segment_list, destination);
    destination->data = segment() + pools.segment_used;
    destination->length = source->length;
    pools.segment_used += length;
    move_bytes(destination->data, source->data, source->length);
}

void grow(string_value* destination, const string_value* source) {
    if (destination->in_low_memory) {
        grow_in_segment(destination, source);
        return;
    }
    const std::uint64_t length = static_cast<std::uint32_t>(source->length);
    const std::uint32_t index = destination->list_index;
    if (index + 1 != pools.main_list.count) {
        for (std::uint32_t next = index + 1; next < pools.main_list.count; ++next) {
            const string_value* string = pools.main_list.slots[next];
            if (string == free_slot() || (string == source && source->temporary)) {
                continue;
            }
            if (area_offset(string->data) < area_offset(destination->data) + length) {
                relocate(destination, source);
            } else {
                move_bytes(destination->data, source->data, source->length);
                destination->length = source->length;
            }
            return;
        }
        pools.main_list.count = index + 1;
    }
    if (area_offset(destination->data) + length > pools.area_size) {
        relocate(destination, source);
        return;
    }
    // The temporary source may lie just after the destination: the copy overlaps.
    move_bytes(destination->data, source->data, source->length);
    destination->length = source->length;
    write_position = static_cast<std::uint32_t>(area_offset(destination->data) + length);
}

}  // namespace

void initialise_strings() {
    take_record_block();
    pools.record_stack = static_cast<string_value**>(
        std::malloc(initial_record_stack_capacity * sizeof(string_value*)));
    if (pools.record_stack == nullptr) {
        raise_critical(error_record_stack);
    }
    pools.record_stack_capacity = initial_record_stack_capacity;
    pools.record_stack_count = 0;

    pools.area = static_cast<std::uint8_t*>(std::malloc(initial_area_size));
    if (pools.area == nullptr) {
        raise_critical(error_string_area);
    }
    pools.area_size = initial_area_size;
    write_position = 0;

    pools.main_list = {allocate_slots(initial_list_capacity), 0, initial_list_capacity,
                       error_string_list};
    if (pools.main_list.slots == nullptr) {
        raise_critical(error_string_list);
    }
    pools.segment_list = {allocate_slots(initial_list_capacity), 0, initial_list_capacity,
                          error_segment_list};
    if (pools.segment_list.slots == nullptr) {
        raise_critical(error_segment_list);
    }

    pools.temp_slots = allocate_slots(initial_temporary_capacity);
    if (pools.temp_slots == nullptr) {
        raise_critical(error_temporary_list);
    }
    pools.temp_capacity = initial_temporary_capacity;
    pools.temp_slots[0] = nullptr;
    temp_next = 1;

    pools.segment_used = segment_first_string;
    descriptor_top = static_cast<std::int32_t>(string_segment_size) - reserved_descriptor_bytes;
    std::memset(segment() + descriptor_top, 0, reserved_descriptor_bytes);

    empty_string = string_new_low(0, false);
    space_string = string_new_low(1, false);
    space_string->data[0] = ' ';
}

string_value* string_new(std::uint32_t length, bool temporary) {
    if (std::uint64_t{length} + write_position + spare_bytes > pools.area_size) {
        compact_area(std::uint64_t{length} + spare_bytes);
    }
    string_value* string = take_record();
    string->length = static_cast<std::int32_t>(length);
    string->data = pools.area + write_position;
    write_position += length + spare_bytes;
    append_to_list(pools.main_list, string);
    if (temporary) {
        register_temporary(string);
    }
    return string;
}

string_value* string_from_text(const void* text, std::uint32_t length) {
    string_value* string = take_record();
    string->length = static_cast<std::int32_t>(length);
    // Never written through: the string is read-only.
    string->data = const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(text));
    register_temporary(string);
    string->read_only = 1;
    return string;
}

string_value* string_from_cstring(const char* text) {
    const std::size_t length = text == nullptr ? 0 : std::strlen(text);
    return string_from_text(text, static_cast<std::uint32_t>(length));
}

string_value* string_new_low(std::uint32_t length, bool temporary) {
    if (!segment_has_room(length)) {
        pack_segment(length);
    }
    string_value* string = take_record();
    string->length = static_cast<std::int32_t>(length);
    string->data = segment() + pools.segment_used;
    pools.segment_used += length;
    string->in_low_memory = 1;
    append_to_list(pools.segment_list, string);
    if (temporary) {
        register_temporary(string);
        return string;
    }
    descriptor_top -= descriptor_bytes;
    if (descriptor_top < static_cast<std::int64_t>(pools.segment_used)) {
        raise_critical(error_descriptor_room);
    }
    string->low_memory_descriptor = segment() + descriptor_top;
    string->descriptor_offset = static_cast<std::uint32_t>(descriptor_top);
    write_descriptor(string);
    return string;
}

string_value* string_assign(string_value* destination, string_value* source) {
    if (destination->fixed_length) {
        const std::int32_t copied = std::min(destination->length, source->length);
        move_bytes(destination->data, source->data, copied);
        if (copied < destination->length) {
            std::memset(destination->data + copied, ' ',
                        static_cast<std::size_t>(destination->length - copied));
        }
    } else if (source->temporary && !source->fixed_length && !source->read_only &&
               source->in_low_memory == destination->in_low_memory) {
        adopt(destination, source);
        write_descriptor(destination);
        return destination;
    } else if (source->length <= destination->length) {
        move_bytes(destination->data, source->data, source->length);
        destination->length = source->length;
    } else {
        grow(destination, source);
    }
    if (source->temporary) {
        string_free(source);
    }
    write_descriptor(destination);
    return destination;
}

void string_free(string_value* string) {
    // A binding to a file record buffer would be detached here; nothing makes one.
    string->field_binding = nullptr;
    if (string->temp_index != 0) {
        pools.temp_slots[string->temp_index] = free_slot();
        while (pools.temp_slots[temp_next - 1] == free_slot()) {
            temp_next -= 1;
        }
    }
    if (!string->fixed_length && !string->read_only) {
        const std::uint32_t index = string->list_index;
        if (string->in_low_memory) {
            free_segment_slot(index);
        } else {
            pools.main_list.slots[index] = free_slot();
            while (pools.main_list.count > 0 &&
                   pools.main_list.slots[pools.main_list.count - 1] == free_slot()) {
                pools.main_list.count -= 1;
            }
            if (pools.main_list.count == 0) {
                write_position = 0;
            } else {
                const string_value* last = pools.main_list.slots[pools.main_list.count - 1];
                const std::uint64_t end = area_offset(last->data) +
                                          static_cast<std::uint64_t>(last->length) + spare_bytes;
                write_position =
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(end, pools.area_size));
            }
        }
    }
    release_record(string);
}

void string_make_temporary(string_value* string) {
    register_temporary(string);
}

std::int32_t string_cleanup(std::uint32_t base, std::int32_t value) {
    while (temp_next > base) {
        temp_next -= 1;
        string_value* string = pools.temp_slots[temp_next];
        if (string != free_slot()) {
            string_free(string);
        }
    }
    return value;
}

bool string_owns_bytes(const string_value* string) {
    return string->temporary && !string->read_only && !string->fixed_length &&
           !string->in_low_memory;
}

namespace string_detail {

std::uint8_t* area_start() {
    return pools.area;
}
std::size_t area_size() {
    return pools.area_size;
}
std::uint32_t list_count() {
    return pools.main_list.count;
}
std::uint32_t list_capacity() {
    return pools.main_list.capacity;
}
string_value* list_slot(std::uint32_t index) {
    return pools.main_list.slots[index];
}
std::uint32_t segment_used() {
    return pools.segment_used;
}
std::uint32_t segment_list_count() {
    return pools.segment_list.count;
}
std::uint32_t segment_list_capacity() {
    return pools.segment_list.capacity;
}
string_value* segment_list_slot(std::uint32_t index) {
    return pools.segment_list.slots[index];
}
std::uint8_t* segment_start() {
    return segment();
}
std::uint32_t temporary_capacity() {
    return pools.temp_capacity;
}
string_value* temporary_slot(std::uint32_t index) {
    return pools.temp_slots[index];
}
std::uint32_t free_record_count() {
    return pools.record_stack_count;
}
std::uint32_t free_record_capacity() {
    return pools.record_stack_capacity;
}

}  // namespace string_detail

void reset_string_value_for_tests() {
    const string_pools* earlier = new string_pools(pools);
    pools = string_pools{};
    pools.earlier = earlier;
}
