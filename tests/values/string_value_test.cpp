// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/values/string_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/values/scratch.h"
#include "runtime/values/string_value_detail.h"
#include "tests/support/runtime_fixture.h"

namespace {

using string_detail::area_start;
using string_detail::free_slot_marker;

// Byte offset of a string's data from the start of the main string area; meaningful only for
// strings whose bytes lie in that area.
std::ptrdiff_t offset_of(const string_value* string) {
    return string->data - area_start();
}

// Reads a 16-bit little-endian word, the layout of the segment's descriptor fields.
std::uint16_t word_at(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

TEST(string_value, start_up_makes_the_constants_in_the_string_segment) {
    start_headless_strings();
    // temp_next starts at 1 because slot 0 is never given to a temporary and stays null.
    EXPECT_EQ(temp_next, 1u);
    EXPECT_EQ(write_position, 0u);
    EXPECT_EQ(string_detail::area_size(), 1048576u);
    EXPECT_EQ(string_detail::list_capacity(), 65535u);
    EXPECT_EQ(string_detail::temporary_capacity(), 65535u);
    EXPECT_EQ(string_detail::temporary_slot(0), nullptr);
    // The free-record pool starts one larger than the list and temporary capacities: 65,536
    // against 65,535.
    EXPECT_EQ(string_detail::free_record_capacity(), 65536u);

    std::uint8_t* segment = string_detail::segment_start();
    EXPECT_EQ(segment, low_memory + 0x500);
    // 257 bytes used: strings begin at offset 256, the empty constant takes none and the space
    // constant one.
    EXPECT_EQ(string_detail::segment_used(), 257u);
    EXPECT_EQ(string_detail::segment_list_count(), 2u);
    // The highest 8 bytes are reserved and zero, then one descriptor per constant.
    EXPECT_EQ(descriptor_top, 65520);
    // These are the reserved bytes 65528 to 65535; descriptors below them take 4 bytes each, the
    // empty constant's at 65524 and the space constant's at 65520.
    for (std::size_t offset = 65528; offset < 65536; ++offset) {
        EXPECT_EQ(segment[offset], 0) << offset;
    }

    struct constant_row {
        const char* name;
        const string_value* string;
        const char* text;
        std::uint32_t descriptor_offset;
    };
    const constant_row constants[] = {
        {"empty_string", empty_string, "", 65524},
        {"space_string", space_string, " ", 65520},
    };
    // Each constant is permanent, flagged as in low memory, and carries both its descriptor's
    // offset and a pointer to that descriptor.
    for (const constant_row& row : constants) {
        ASSERT_NE(row.string, nullptr) << row.name;
        EXPECT_EQ(text_of(row.string), row.text) << row.name;
        EXPECT_EQ(row.string->in_low_memory, 1) << row.name;
        EXPECT_EQ(row.string->temporary, 0) << row.name;
        // Both start at the segment's first string: the empty one takes no byte.
        EXPECT_EQ(row.string->data, segment + 256) << row.name;
        EXPECT_EQ(row.string->descriptor_offset, row.descriptor_offset) << row.name;
        EXPECT_EQ(row.string->low_memory_descriptor, segment + row.descriptor_offset) << row.name;
        // The descriptor: the length, then the offset in the segment.
        EXPECT_EQ(word_at(segment + row.descriptor_offset), std::strlen(row.text)) << row.name;
        // Both descriptors give offset 256 because the empty string shares the space string's
        // start.
        EXPECT_EQ(word_at(segment + row.descriptor_offset + 2), 256) << row.name;
    }
}

// Each string takes its length plus 32 spare bytes: 10 at 0 reaches 42, the empty one at 42
// reaches 74, and 5 at 74 reaches 111, which is write_position.
TEST(string_value, new_strings_are_laid_out_with_32_spare_bytes) {
    start_headless_strings();
    string_value* first = string_new(10, false);
    string_value* empty = string_new(0, false);
    string_value* third = string_new(5, false);
    EXPECT_EQ(offset_of(first), 0);
    EXPECT_EQ(offset_of(empty), 42);
    EXPECT_EQ(offset_of(third), 74);
    EXPECT_EQ(write_position, 111u);
    EXPECT_EQ(empty->length, 0);
    // The list holds strings in creation order and each knows its own slot; permanent strings take
    // no temporary slot, so temp_next stays 1.
    ASSERT_EQ(string_detail::list_count(), 3u);
    EXPECT_EQ(string_detail::list_slot(0), first);
    EXPECT_EQ(string_detail::list_slot(1), empty);
    EXPECT_EQ(string_detail::list_slot(2), third);
    EXPECT_EQ(empty->list_index, 1u);
    EXPECT_EQ(first->temporary, 0);
    EXPECT_EQ(first->temp_index, 0u);
    EXPECT_EQ(temp_next, 1u);
}

// Temporaries fill slots from 1 upward and temp_next stays one past the newest.
TEST(string_value, temporaries_are_registered_from_slot_1) {
    start_headless_strings();
    string_value* first = string_new(3, true);
    string_value* second = string_new(3, true);
    EXPECT_EQ(first->temporary, 1);
    EXPECT_EQ(first->temp_index, 1u);
    EXPECT_EQ(second->temp_index, 2u);
    EXPECT_EQ(string_detail::temporary_slot(1), first);
    EXPECT_EQ(string_detail::temporary_slot(2), second);
    EXPECT_EQ(temp_next, 3u);
}

// string_from_text neither copies nor writes the area: the record points at the caller's bytes, is
// read-only and temporary, and adds no list entry.
TEST(string_value, text_strings_point_at_the_text_itself) {
    start_headless_strings();
    static const char text[] = "GO NORTH";
    string_value* string = string_from_text(text, 8);
    EXPECT_EQ(string->data, reinterpret_cast<const std::uint8_t*>(text));
    EXPECT_EQ(string->length, 8);
    EXPECT_EQ(string->read_only, 1);
    EXPECT_EQ(string->temporary, 1);
    EXPECT_EQ(string->temp_index, 1u);
    EXPECT_EQ(string_detail::list_count(), 0u);
    EXPECT_EQ(write_position, 0u);

    string_value* from_cstring = string_from_cstring(text);
    EXPECT_EQ(from_cstring->length, 8);
    EXPECT_EQ(from_cstring->data, reinterpret_cast<const std::uint8_t*>(text));
    EXPECT_EQ(from_cstring->read_only, 1);
    // A null C string gives an empty string rather than failing.
    EXPECT_EQ(string_from_cstring(nullptr)->length, 0);
    // Three temporaries are registered in slots 1 to 3, so temp_next is 4.
    EXPECT_EQ(temp_next, 4u);

    // Releasing a read-only string touches no list and no byte.
    string_free(string);
    EXPECT_EQ(std::string(text), "GO NORTH");
    EXPECT_EQ(string_detail::list_count(), 0u);
}

// Only a plain temporary whose bytes are in the main area can hand its bytes over; a permanent, a
// read-only, a segment or a fixed-length string cannot, each checked in the table.
TEST(string_value, owning_bytes_needs_a_plain_temporary_in_the_main_area) {
    start_headless_strings();
    string_value* temporary = string_new(4, true);
    string_value* permanent = string_new(4, false);
    string_value* literal = string_from_cstring("TEXT");
    string_value* low = string_new_low(4, true);
    // fixed is temporary yet fixed-length, and must not count as owning its bytes.
    string_value fixed{};
    fixed.temporary = 1;
    fixed.fixed_length = 1;
    struct case_row {
        const char* name;
        const string_value* string;
        bool owns;
    };
    const case_row cases[] = {
        {"temporary", temporary, true},  {"permanent", permanent, false},
        {"read-only", literal, false},   {"in the segment", low, false},
        {"fixed-length", &fixed, false},
    };
    for (const case_row& row : cases) {
        EXPECT_EQ(string_owns_bytes(row.string), row.owns) << row.name;
    }
}

// Adoption moves bytes instead of copying: name takes the temporary's data, length and list slot,
// its own old slot is freed, and the temporary's slot 1 is freed so temp_next falls back to 1.
TEST(string_value, assigning_a_temporary_adopts_its_bytes) {
    start_headless_strings();
    string_value* name = string_variable("OLD");
    const std::uint32_t old_index = name->list_index;
    string_value* temporary = string_new(100, true);
    std::memset(temporary->data, 'x', 100);
    std::uint8_t* bytes = temporary->data;
    const std::uint32_t temporary_index = temporary->list_index;
    const std::uint32_t position = write_position;

    EXPECT_EQ(string_assign(name, temporary), name);
    EXPECT_EQ(name->data, bytes);
    EXPECT_EQ(name->length, 100);
    EXPECT_EQ(name->list_index, temporary_index);
    EXPECT_EQ(string_detail::list_slot(temporary_index), name);
    EXPECT_EQ(string_detail::list_slot(old_index), free_slot_marker());
    EXPECT_EQ(string_detail::temporary_slot(1), free_slot_marker());
    EXPECT_EQ(temp_next, 1u);
    // No bytes were written, so write_position is unchanged, and name stays permanent although its
    // bytes came from a temporary.
    EXPECT_EQ(write_position, position);
    EXPECT_EQ(name->temporary, 0);

    // The temporary's record comes straight back from the next string made.
    EXPECT_EQ(string_new(5, false), temporary);
}

// Freeing slot 1 while slot 2 is live leaves temp_next at 3; it moves back only when the top slot
// is freed.
TEST(string_value, adoption_moves_temp_next_back_only_for_the_last_slot) {
    start_headless_strings();
    string_value* name = string_variable("A");
    string_value* first = string_new(3, true);
    string_value* second = string_new(3, true);
    string_assign(name, first);
    EXPECT_EQ(temp_next, 3u);
    EXPECT_EQ(string_detail::temporary_slot(1), free_slot_marker());
    EXPECT_EQ(string_detail::temporary_slot(2), second);
}

// Read-only text cannot be adopted, so it is copied into the area and the source temporary
// released, bringing temp_next back to 1.
TEST(string_value, assigning_text_copies_it_into_the_area) {
    start_headless_strings();
    char text[] = "LITERAL";
    string_value* name = string_variable("AB");
    string_assign(name, string_from_cstring(text));
    EXPECT_EQ(text_of(name), "LITERAL");
    EXPECT_NE(name->data, reinterpret_cast<std::uint8_t*>(text));
    EXPECT_GE(name->data, area_start());
    EXPECT_LT(name->data, area_start() + string_detail::area_size());
    EXPECT_EQ(std::string(text), "LITERAL");
    EXPECT_EQ(temp_next, 1u);
}

// A fixed-length destination keeps its own buffer and length 5: shorter sources are padded with
// spaces and longer ones cut.
TEST(string_value, fixed_length_destinations_are_padded_or_cut) {
    start_headless_strings();
    struct case_row {
        const char* source;
        const char* expected;
    };
    const case_row cases[] = {
        {"AB", "AB   "}, {"ABCDEFG", "ABCDE"}, {"VWXYZ", "VWXYZ"}, {"", "     "}};
    for (const case_row& row : cases) {
        // Each pass starts from a buffer of 'q' so padding must overwrite every byte.
        std::uint8_t buffer[5] = {'q', 'q', 'q', 'q', 'q'};
        string_value fixed{};
        fixed.data = buffer;
        fixed.length = 5;
        fixed.fixed_length = 1;
        EXPECT_EQ(string_assign(&fixed, string_from_cstring(row.source)), &fixed);
        EXPECT_EQ(text_of(&fixed), row.expected) << row.source;
        EXPECT_EQ(fixed.data, buffer);
        EXPECT_EQ(temp_next, 1u) << row.source;
    }
    // A temporary of the area is copied too, never adopted, and then released.
    std::uint8_t buffer[5];
    string_value fixed{};
    fixed.data = buffer;
    fixed.length = 5;
    fixed.fixed_length = 1;
    // The two-byte temporary owns area bytes but is still copied into fixed, then released,
    // leaving neither a temporary slot nor an area list entry.
    string_value* temporary = string_new(2, true);
    std::memcpy(temporary->data, "HI", 2);
    string_assign(&fixed, temporary);
    EXPECT_EQ(text_of(&fixed), "HI   ");
    EXPECT_EQ(temp_next, 1u);
    EXPECT_EQ(string_detail::list_count(), 0u);
}

// A shorter value is written over the variable's existing bytes; no new bytes are taken, so data
// and write_position stay.
TEST(string_value, shrinking_copies_over_the_old_bytes) {
    start_headless_strings();
    string_value* name = string_variable("LONGER TEXT");
    std::uint8_t* bytes = name->data;
    const std::uint32_t position = write_position;
    string_assign(name, string_from_cstring("SHORT"));
    EXPECT_EQ(text_of(name), "SHORT");
    EXPECT_EQ(name->data, bytes);
    EXPECT_EQ(write_position, position);
}

TEST(string_value, a_variable_grows_in_place_up_to_the_next_string) {
    start_headless_strings();
    // name takes 10 + 32 bytes, so next starts at 42 and, with its spare, ends at 42 + 5 + 32 =
    // 79.
    string_value* name = string_new(10, false);
    string_value* next = string_variable("NEXT!");
    EXPECT_EQ(offset_of(next), 42);
    EXPECT_EQ(write_position, 79u);

    const std::string forty(40, 'f');
    // 40 bytes fit in the 42 before next, so name grows where it is.
    string_assign(name, string_from_text(forty.data(), 40));
    EXPECT_EQ(offset_of(name), 0);
    EXPECT_EQ(text_of(name), forty);
    EXPECT_EQ(text_of(next), "NEXT!");
    EXPECT_EQ(write_position, 79u);

    const std::string fifty(50, 'F');
    // 50 does not fit before 42, so name moves to write_position 79 and takes a new last list
    // slot, 2, freeing slot 0; write_position becomes 79 + 50 = 129, with no spare bytes added.
    string_assign(name, string_from_text(fifty.data(), 50));
    EXPECT_EQ(offset_of(name), 79);
    EXPECT_EQ(text_of(name), fifty);
    EXPECT_EQ(write_position, 129u);
    EXPECT_EQ(string_detail::list_slot(0), free_slot_marker());
    EXPECT_EQ(name->list_index, 2u);
    EXPECT_EQ(string_detail::list_slot(2), name);
    EXPECT_EQ(text_of(next), "NEXT!");
}

TEST(string_value, the_last_string_grows_in_place_without_spare_bytes) {
    start_headless_strings();
    // "FIRST" takes 5 + 32, so the last string starts at 37; with nothing after it, it grows to
    // 1000 bytes in place and write_position becomes 37 + 1000.
    string_variable("FIRST");
    string_value* last = string_variable("AB");
    EXPECT_EQ(offset_of(last), 37);
    const std::string long_text(1000, 'L');
    string_assign(last, string_from_text(long_text.data(), 1000));
    EXPECT_EQ(offset_of(last), 37);
    EXPECT_EQ(text_of(last), long_text);
    EXPECT_EQ(write_position, 1037u);
}

TEST(string_value, a_variable_followed_only_by_free_slots_becomes_the_last) {
    start_headless_strings();
    // "AB" ends with its spare at 34, the 3-byte temporary at 34 ends at 69, and "VV" at 69 ends
    // at 103.
    string_variable("AB");
    string_value* temporary = string_new(3, true);
    std::memcpy(temporary->data, "TMP", 3);
    string_value* name = string_variable("VV");
    EXPECT_EQ(write_position, 103u);
    // Adopting frees the variable's own slot, the last one: the list keeps its length.
    string_assign(name, temporary);
    ASSERT_EQ(string_detail::list_count(), 3u);
    EXPECT_EQ(name->list_index, 1u);
    EXPECT_EQ(string_detail::list_slot(2), free_slot_marker());
    // name now holds the temporary's bytes at 34 and its list slot 1.
    EXPECT_EQ(offset_of(name), 34);

    const std::string long_text(300, 'g');
    // Only free slots follow name, so it counts as the last string: it grows in place to 300
    // bytes, the list shrinks to 2 and write_position becomes 34 + 300.
    string_assign(name, string_from_text(long_text.data(), 300));
    EXPECT_EQ(offset_of(name), 34);
    EXPECT_EQ(text_of(name), long_text);
    EXPECT_EQ(string_detail::list_count(), 2u);
    EXPECT_EQ(write_position, 334u);
}

TEST(string_value, walking_past_free_slots_finds_the_next_live_string) {
    start_headless_strings();
    // name at 0 and gap at 34 (2 + 32), next at 34 + 3 + 32 = 69; once gap is freed, growth looks
    // past its free slot to next.
    string_value* name = string_variable("AB");
    string_value* gap = string_variable("GAP");
    string_value* next = string_variable("NEXT");
    string_free(gap);
    // name at 0, next at 69: room for 69 bytes in place.
    const std::string grown(69, 'k');
    string_assign(name, string_from_text(grown.data(), 69));
    EXPECT_EQ(offset_of(name), 0);
    const std::string too_long(70, 'm');
    const std::uint32_t position = write_position;
    // 70 bytes would reach into next, so name moves to write_position and next keeps its text.
    string_assign(name, string_from_text(too_long.data(), 70));
    EXPECT_EQ(offset_of(name), static_cast<std::ptrdiff_t>(position));
    EXPECT_EQ(text_of(name), too_long);
    EXPECT_EQ(text_of(next), "NEXT");
}

TEST(string_value, releasing_the_last_strings_moves_write_position_back) {
    start_headless_strings();
    // Offsets 0, 42 and 94; write_position is 94 + 30 + 32 = 156.
    string_value* first = string_new(10, false);
    string_value* second = string_new(20, false);
    string_value* third = string_new(30, false);
    EXPECT_EQ(write_position, 156u);

    // Not the last: nothing moves.
    string_free(second);
    EXPECT_EQ(write_position, 156u);
    EXPECT_EQ(string_detail::list_count(), 3u);

    // The last: the count passes the free slot before it too.
    string_free(third);
    // The list count drops past free slot 1 to 1, and write_position falls to first's length plus
    // its spare: 10 + 32 = 42.
    EXPECT_EQ(string_detail::list_count(), 1u);
    EXPECT_EQ(write_position, 42u);

    // The only one: back to the start.
    string_free(first);
    EXPECT_EQ(string_detail::list_count(), 0u);
    EXPECT_EQ(write_position, 0u);
}

TEST(string_value, releasing_the_newest_string_leaves_32_bytes_after_the_one_before) {
    start_headless_strings();
    // first at 0 ends with its spare at 39; second at 39 ends at 39 + 5 + 32 = 76, and freeing it
    // puts write_position back to 39.
    string_value* first = string_new(7, false);
    string_value* second = string_new(5, false);
    EXPECT_EQ(write_position, 76u);
    string_free(second);
    EXPECT_EQ(write_position, 39u);
    // A string made now lands where the released one was.
    EXPECT_EQ(offset_of(string_new(1, false)), 39);
    (void)first;
}

// Released records go on a free stack: second, freed last, is handed out first.
TEST(string_value, released_records_are_reused_last_first_and_cleared) {
    start_headless_strings();
    string_value* first = string_new(1, true);
    string_value* second = string_new(1, true);
    string_free(first);
    string_free(second);
    EXPECT_EQ(string_detail::free_record_count(), 2u);
    string_value* again = string_from_cstring("A");
    EXPECT_EQ(again, second);
    // A reused record carries nothing of its past use: list_index 0 and no low-memory flag.
    EXPECT_EQ(again->list_index, 0u);
    EXPECT_EQ(again->in_low_memory, 0);
    // first, reused as a permanent, no longer keeps its old temporary flag or slot.
    EXPECT_EQ(string_new(1, false), first);
    EXPECT_EQ(first->temporary, 0);
    EXPECT_EQ(first->temp_index, 0u);
}

TEST(string_value, temp_next_retreats_over_released_slots) {
    start_headless_strings();
    string_value* first = string_new(1, true);
    string_value* second = string_new(1, true);
    string_value* third = string_new(1, true);
    // Slots 1 to 3 are in use, so temp_next is 4.
    EXPECT_EQ(temp_next, 4u);

    // Below a live temporary: the slot waits.
    string_free(second);
    EXPECT_EQ(temp_next, 4u);
    EXPECT_EQ(string_detail::temporary_slot(2), free_slot_marker());

    // The last one: temp_next passes the waiting slot as well.
    string_free(third);
    EXPECT_EQ(temp_next, 2u);

    // Slot 0 stops the retreat.
    string_free(first);
    EXPECT_EQ(temp_next, 1u);
    // With temp_next back at 1 the next temporary reuses slot 1.
    EXPECT_EQ(string_new(1, true)->temp_index, 1u);
}

TEST(string_value, cleanup_releases_the_temporaries_above_its_base) {
    start_headless_strings();
    // kept takes slot 1, so base is 2; the variable takes no slot; the 4-byte temporary, middle
    // and the literal take slots 2, 3 and 4. Freeing middle leaves slot 3 waiting, so temp_next
    // stays at base + 3 = 5.
    string_value* kept = string_new(1, true);
    const std::uint32_t base = temp_next;
    string_value* name = string_variable("VAR");
    string_new(4, true);
    string_value* middle = string_new(4, true);
    string_from_cstring("LIT");
    string_free(middle);
    EXPECT_EQ(temp_next, base + 3);

    // string_cleanup returns its second argument unchanged and releases the temporaries in slots
    // from base up to temp_next.
    EXPECT_EQ(string_cleanup(base, -1), -1);
    EXPECT_EQ(temp_next, base);
    EXPECT_EQ(string_detail::temporary_slot(1), kept);
    EXPECT_EQ(kept->temporary, 1);
    EXPECT_EQ(text_of(name), "VAR");
    // Only the kept temporary and the variable remain in the area's list.
    EXPECT_EQ(string_detail::list_count(), 2u);
    // Three free records: the unnamed temporary, the literal and middle, released earlier.
    EXPECT_EQ(string_detail::free_record_count(), 3u);
}

TEST(string_value, cleanup_at_temp_next_releases_nothing) {
    start_headless_strings();
    string_value* temporary = string_new(2, true);
    const std::uint32_t base = temp_next;
    // A base equal to temp_next releases nothing, while base 1 then also releases slot 1.
    EXPECT_EQ(string_cleanup(base, 12345), 12345);
    EXPECT_EQ(temp_next, base);
    EXPECT_EQ(string_detail::temporary_slot(1), temporary);
    EXPECT_EQ(string_detail::free_record_count(), 0u);
    EXPECT_EQ(string_cleanup(1, 0), 0);
    EXPECT_EQ(temp_next, 1u);
}

TEST(string_value, a_permanent_result_made_temporary_is_released_by_cleanup) {
    start_headless_strings();
    const std::uint32_t base = temp_next;
    string_value* result = string_variable("RESULT");
    EXPECT_EQ(result->temporary, 0);
    // string_make_temporary registers a permanent string in the next temporary slot, which makes
    // it own its bytes and lets a caller adopt them.
    string_make_temporary(result);
    EXPECT_EQ(result->temporary, 1);
    EXPECT_EQ(result->temp_index, base);
    EXPECT_EQ(string_detail::temporary_slot(base), result);
    EXPECT_TRUE(string_owns_bytes(result));

    // The caller adopts it.
    string_value* caller = string_variable("X");
    string_assign(caller, result);
    EXPECT_EQ(text_of(caller), "RESULT");
    // By cleanup time caller holds the bytes, so releasing the temporaries leaves its text.
    string_cleanup(base, 0);
    EXPECT_EQ(text_of(caller), "RESULT");
    EXPECT_EQ(temp_next, base);
}

TEST(string_value, compaction_closes_gaps_of_more_than_32_bytes) {
    start_headless_strings();
    // first at 0, the 10-byte gap at 42 and third at 84; write_position 84 + 10 + 32 = 126 stays
    // after gap is freed because gap is not last.
    string_value* first = string_variable("0123456789");
    string_value* gap = string_new(10, false);
    string_value* third = string_variable("abcdefghij");
    EXPECT_EQ(offset_of(third), 84);
    string_free(gap);
    EXPECT_EQ(write_position, 126u);

    // One byte more than fits makes the area close up.
    const std::uint32_t length = 1048576 - 126 - 32 + 1;
    // The request needs length + 32 bytes from 126, one more than the 1,048,576-byte area holds,
    // so the area is closed up instead of grown: first and third are packed to 0 and 10 without
    // spare bytes, big follows at 20, and the size stays 1,048,576.
    string_value* big = string_new(length, false);
    EXPECT_EQ(offset_of(first), 0);
    EXPECT_EQ(offset_of(third), 10);
    EXPECT_EQ(text_of(first), "0123456789");
    EXPECT_EQ(text_of(third), "abcdefghij");
    EXPECT_EQ(offset_of(big), 20);
    EXPECT_EQ(string_detail::area_size(), 1048576u);
    EXPECT_EQ(write_position, 20u + length + 32u);
}

TEST(string_value, the_area_grows_to_need_plus_twice_its_size) {
    start_headless_strings();
    // kept at 0 ends with its spare at 300,032; second at 300,032 ends at 600,000, leaving
    // write_position at 600,032.
    string_value* kept = string_new(300000, false);
    std::memset(kept->data, 'k', 300000);
    string_value* second = string_new(299968, false);
    std::memset(second->data, 's', 299968);
    EXPECT_EQ(write_position, 600032u);

    // A variable whose large value is abandoned by adopting an empty temporary leaves the
    // area nearly full with little in use.
    string_value* name = string_new(448450, false);
    // name at 600,032 brings write_position to 600,032 + 448,450 + 32 = 1,048,514.
    EXPECT_EQ(write_position, 1048514u);
    string_assign(name, string_new(0, true));
    // name adopts the empty temporary's bytes at 1,048,514, and write_position rises by that
    // temporary's 32 spare bytes.
    EXPECT_EQ(write_position, 1048546u);

    // Need 68 + 32 = 100; after closing up, 600,000 bytes are in use.
    string_value* made = string_new(68, false);
    // The area becomes 100 + 2 × 1,048,576 = 2,097,252 bytes; kept and second keep their offsets,
    // the now empty name sits at 600,000, and made shares that offset since name takes no bytes,
    // leaving write_position at 600,000 + 68 + 32.
    EXPECT_EQ(string_detail::area_size(), 2097252u);
    EXPECT_EQ(offset_of(kept), 0);
    EXPECT_EQ(offset_of(second), 300032);
    EXPECT_EQ(offset_of(name), 600000);
    EXPECT_EQ(offset_of(made), 600000);
    EXPECT_EQ(write_position, 600100u);
    EXPECT_EQ(text_of(kept), std::string(300000, 'k'));
    EXPECT_EQ(text_of(second), std::string(299968, 's'));
}

TEST(string_value, relocation_compacts_the_area_when_it_is_full) {
    start_headless_strings();
    // name at 0, blocker at 34 and filler at 68, with a length chosen so filler's spare ends
    // exactly at 1,048,576.
    string_value* name = string_variable("AB");
    string_value* blocker = string_variable("CD");
    string_value* filler = string_new(1048576 - 68 - 32, false);
    EXPECT_EQ(write_position, 1048576u);
    // Shrinking keeps the bytes reserved: the area stays full.
    string_assign(filler, string_from_cstring(""));
    EXPECT_EQ(write_position, 1048576u);

    // name cannot grow past blocker and there is no room at write_position: the area
    // closes up (name's old slot is free) and name goes after the last string.
    const std::string long_text(500, 'r');
    string_assign(name, string_from_text(long_text.data(), 500));
    // Closing up packs blocker to 0 and the emptied filler to 2, then appends name at 2 with 500
    // bytes, so write_position is 502 and name takes list slot 3.
    EXPECT_EQ(string_detail::area_size(), 1048576u);
    EXPECT_EQ(offset_of(blocker), 0);
    EXPECT_EQ(text_of(blocker), "CD");
    EXPECT_EQ(offset_of(filler), 2);
    EXPECT_EQ(offset_of(name), 2);
    EXPECT_EQ(text_of(name), long_text);
    EXPECT_EQ(write_position, 502u);
    EXPECT_EQ(name->list_index, 3u);
}

TEST(string_value, the_string_list_closes_up_and_doubles_when_full) {
    start_headless_strings();
    std::vector<string_value*> strings;
    // 65,536 empty permanent strings, each taking only its 32 spare bytes.
    for (int index = 0; index < 65536; ++index) {
        strings.push_back(string_new(0, false));
    }
    EXPECT_EQ(string_detail::list_count(), 65536u);
    EXPECT_EQ(string_detail::list_capacity(), 65535u);
    // Release most of them, not the last: the list keeps its slots.
    for (int index = 0; index < 40000; ++index) {
        // index × 65535 / 40000 picks 40,000 distinct indexes from 0 to 65,533, so the last string
        // stays live.
        string_free(strings[static_cast<std::size_t>(index) * 65535 / 40000]);
    }
    EXPECT_EQ(string_detail::list_count(), 65536u);
    // Adding a string to the full list closes the list up first: the 25,536 live strings take
    // slots 0 onward in their old order, the new one follows at 25,536, and the capacity does not
    // change.
    string_value* added = string_new(0, false);
    const std::uint32_t live = 65536 - 40000;
    EXPECT_EQ(string_detail::list_capacity(), 65535u);
    EXPECT_EQ(string_detail::list_count(), live + 1);
    EXPECT_EQ(added->list_index, live);
    // Every slot must be live, know its own index and have data above the one before, so order
    // survived the closing up.
    for (std::uint32_t index = 0; index < live + 1; ++index) {
        string_value* string = string_detail::list_slot(index);
        ASSERT_NE(string, free_slot_marker());
        ASSERT_EQ(string->list_index, index);
        if (index > 0) {
            ASSERT_GT(string->data, string_detail::list_slot(index - 1)->data);
        }
    }
}

TEST(string_value, many_strings_grow_every_pool) {
    start_headless_strings();
    const int count = 70000;
    std::vector<string_value*> strings;
    // 70,000 temporaries pass the 65,535 slots of both the list and the temporary table, doubling
    // each to 131,070, and the area grows past 1,048,576 bytes.
    for (int index = 0; index < count; ++index) {
        string_value* string = string_new(4, true);
        // Each string holds its own index, so bytes lost or mixed up while the area grows would
        // show as wrong values.
        std::memcpy(string->data, &index, 4);
        strings.push_back(string);
    }
    EXPECT_EQ(string_detail::list_capacity(), 131070u);
    EXPECT_EQ(string_detail::temporary_capacity(), 131070u);
    EXPECT_GT(string_detail::area_size(), 1048576u);
    EXPECT_EQ(temp_next, static_cast<std::uint32_t>(count + 1));
    for (int index = 0; index < count; ++index) {
        int value;
        std::memcpy(&value, strings[static_cast<std::size_t>(index)]->data, 4);
        ASSERT_EQ(value, index);
        ASSERT_EQ(strings[static_cast<std::size_t>(index)]->list_index,
                  static_cast<std::uint32_t>(index));
    }
    // Cleaning from slot 1 releases all 70,000: write_position and the list return to empty, and
    // the free-record pool has doubled to 131,072 to hold them.
    string_cleanup(1, 0);
    EXPECT_EQ(temp_next, 1u);
    EXPECT_EQ(write_position, 0u);
    EXPECT_EQ(string_detail::list_count(), 0u);
    EXPECT_EQ(string_detail::free_record_capacity(), 131072u);
    EXPECT_EQ(string_detail::free_record_count(), static_cast<std::uint32_t>(count));
    // Newest released last: the first temporary comes back first.
    EXPECT_EQ(string_new(1, false), strings[0]);
}

TEST(string_value, segment_strings_have_descriptors_unless_temporary) {
    start_headless_strings();
    std::uint8_t* segment = string_detail::segment_start();
    // A permanent segment string starts after the space constant at 257 and pushes a 4-byte
    // descriptor to 65516 holding length 3 and offset 257; it takes segment list slot 2 after the
    // two constants.
    string_value* permanent = string_new_low(3, false);
    EXPECT_EQ(permanent->data, segment + 257);
    EXPECT_EQ(permanent->in_low_memory, 1);
    EXPECT_EQ(descriptor_top, 65516);
    EXPECT_EQ(permanent->descriptor_offset, 65516u);
    EXPECT_EQ(word_at(segment + 65516), 3);
    EXPECT_EQ(word_at(segment + 65518), 257);
    EXPECT_EQ(permanent->list_index, 2u);

    // A segment temporary takes bytes at 257 + 3 = 260 but no descriptor, leaving descriptor_top
    // at 65516 and segment_used at 265.
    string_value* temporary = string_new_low(5, true);
    EXPECT_EQ(temporary->data, segment + 260);
    EXPECT_EQ(temporary->low_memory_descriptor, nullptr);
    EXPECT_EQ(temporary->temp_index, 1u);
    EXPECT_EQ(descriptor_top, 65516);
    EXPECT_EQ(string_detail::segment_used(), 265u);
    EXPECT_EQ(string_detail::segment_list_count(), 4u);

    // Released: only the last slot shortens the list; the bytes wait for packing.
    string_free(permanent);
    EXPECT_EQ(string_detail::segment_list_count(), 4u);
    string_free(temporary);
    // Freeing the last slot shortens the list by one, to 3, and segment_used stays 265 until
    // packing.
    EXPECT_EQ(string_detail::segment_list_count(), 3u);
    EXPECT_EQ(string_detail::segment_used(), 265u);
    EXPECT_EQ(temp_next, 1u);
}

TEST(string_value, assignment_into_a_segment_string_rewrites_its_descriptor) {
    start_headless_strings();
    std::uint8_t* segment = string_detail::segment_start();
    string_value* low = string_new_low(4, false);
    std::memcpy(low->data, "WXYZ", 4);
    // Each assignment below rewrites the descriptor's length word, and its offset word tracks
    // wherever the bytes now are.
    const std::uint32_t descriptor = low->descriptor_offset;

    string_assign(low, string_from_cstring("AB"));
    EXPECT_EQ(text_of(low), "AB");
    EXPECT_EQ(word_at(segment + descriptor), 2);

    // Six bytes outgrow the four held; the offset word is checked against the new data position.
    string_assign(low, string_from_cstring("LONGER"));
    EXPECT_EQ(text_of(low), "LONGER");
    EXPECT_EQ(word_at(segment + descriptor), 6);
    EXPECT_EQ(word_at(segment + descriptor + 2), low->data - segment);

    // A segment temporary is adopted; a main-area temporary is copied.
    string_value* temporary = string_new_low(3, true);
    std::memcpy(temporary->data, "TMP", 3);
    std::uint8_t* bytes = temporary->data;
    string_assign(low, temporary);
    EXPECT_EQ(low->data, bytes);
    EXPECT_EQ(word_at(segment + descriptor), 3);
    EXPECT_EQ(word_at(segment + descriptor + 2), bytes - segment);

    // A main-area temporary cannot be adopted by a segment string, so its bytes are copied in, low
    // stays in the segment and the temporary is released.
    string_value* main = string_new(2, true);
    std::memcpy(main->data, "MN", 2);
    string_assign(low, main);
    EXPECT_EQ(text_of(low), "MN");
    EXPECT_EQ(low->in_low_memory, 1);
    EXPECT_EQ(temp_next, 1u);
}

TEST(string_value, a_full_segment_is_packed) {
    start_headless_strings();
    std::uint8_t* segment = string_detail::segment_start();
    // Three 100-byte strings at 257, 357 and 457 with descriptors down to 65508; freeing the
    // middle one leaves segment_used at 557.
    string_value* first = string_new_low(100, false);
    string_value* second = string_new_low(100, false);
    string_value* third = string_new_low(100, false);
    std::memset(first->data, '1', 100);
    std::memset(third->data, '3', 100);
    string_free(second);
    EXPECT_EQ(string_detail::segment_used(), 557u);
    EXPECT_EQ(descriptor_top, 65508);

    // One byte more than the room between 557 and descriptor_top forces packing: third moves down
    // to 357 and its descriptor follows, big goes at 457, its descriptor takes 65504, and the
    // constants are untouched.
    const std::uint32_t length = 65508 - 557 + 1;
    string_value* big = string_new_low(length, false);
    EXPECT_EQ(first->data, segment + 257);
    EXPECT_EQ(third->data, segment + 357);
    EXPECT_EQ(text_of(third), std::string(100, '3'));
    EXPECT_EQ(word_at(segment + third->descriptor_offset + 2), 357);
    EXPECT_EQ(big->data, segment + 457);
    EXPECT_EQ(string_detail::segment_used(), 457u + length);
    EXPECT_EQ(descriptor_top, 65504);
    EXPECT_EQ(text_of(space_string), " ");
}

// Each pool that cannot have the memory it needs ends the process through the critical
// error of its own number.
struct critical_case {
    const char* name;
    // Runs in the death-test child and must drive one pool past its limit.
    void (*exhaust)();
    // A regex for the critical error box text, with brackets and bars escaped.
    const char* box;
};

TEST(string_value_death, pools_out_of_room_end_with_their_critical_errors) {
    // 70,000 bytes cannot fit below the descriptor stack; the second case asks for exactly the
    // bytes from 257 up to descriptor_top, leaving none for its descriptor; 0xFFFF0000 bytes would
    // carry the main area past 32-bit offsets.
    const critical_case cases[] = {
        {"no room in the segment", [] { string_new_low(70000, false); },
         "\\[Critical Error #13\\|Out of memory\\|"},
        // The bytes fit exactly below the descriptor stack, its descriptor does not.
        {"no room for a descriptor",
         [] { string_new_low(static_cast<std::uint32_t>(descriptor_top) - 257, false); },
         "\\[Critical Error #14\\|Out of memory\\|"},
        {"an area past 32-bit offsets", [] { string_new(0xFFFF0000u, false); },
         "\\[Critical Error #12\\|Out of memory\\|"},
    };
    // Each case starts strings afresh inside its own child, so earlier cases leave no state behind
    // and each must exit with code 0.
    for (const critical_case& c : cases) {
        EXPECT_EXIT(
            {
                start_headless_strings();
                set_message_box_handler(printing_box);
                c.exhaust();
            },
            testing::ExitedWithCode(0), c.box)
            << c.name;
    }
}
