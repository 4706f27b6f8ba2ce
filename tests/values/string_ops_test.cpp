// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/values/string_ops.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/values/string_value.h"
#include "runtime/values/string_value_detail.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Each call makes a new read-only temporary over text, so every use registers one more temporary
// slot.
string_value* literal(const char* text) {
    return string_from_cstring(text);
}

// A temporary counts as released when its slot holds the free marker or lies at or above
// temp_next, since a released top slot is passed by temp_next.
bool released(const string_value* string) {
    return string_detail::temporary_slot(string->temp_index) == string_detail::free_slot_marker() ||
           string->temp_index >= temp_next;
}

}  // namespace

// Results are -1 for true and 0 for false. Lengths are compared first, so "END" and "END " are
// unequal; equal lengths then compare bytes exactly, so case matters and bytes above 0x7F match
// only themselves.
TEST(string_ops, equal_and_not_equal_compare_length_then_bytes) {
    start_headless_strings();
    struct case_row {
        const char* a;
        const char* b;
        std::int32_t equal;
    };
    const case_row cases[] = {
        {"END", "END", -1}, {"END", "END ", 0}, {"", "", -1},         {"ABC", "ABD", 0},
        {"abc", "ABC", 0},  {"", " ", 0},       {"LOOK", "LOOK", -1}, {"A\xFF", "A\xFF", -1},
    };
    for (const case_row& row : cases) {
        EXPECT_EQ(string_equal(literal(row.a), literal(row.b)), row.equal) << row.a << "|" << row.b;
        EXPECT_EQ(string_not_equal(literal(row.a), literal(row.b)), row.equal == 0 ? -1 : 0)
            << row.a << "|" << row.b;
    }
    // Comparisons release nothing: every literal is still registered.
    EXPECT_EQ(temp_next, 1u + 4 * (sizeof cases / sizeof cases[0]));
    // A string in the segment compares by value too.
    EXPECT_EQ(string_equal(space_string, literal(" ")), -1);
    EXPECT_EQ(string_not_equal(empty_string, literal("")), 0);
}

// Both temporary arguments are released and the result is a fresh temporary; temp_next sitting
// just above joined shows no other slot stays registered above it.
TEST(string_ops, concat_joins_into_a_new_temporary_and_releases_temporaries) {
    start_headless_strings();
    string_value* a = string_temporary("GO ");
    string_value* b = string_temporary("NORTH");
    string_value* joined = string_concat(a, b);
    EXPECT_EQ(text_of(joined), "GO NORTH");
    EXPECT_EQ(joined->temporary, 1);
    EXPECT_TRUE(released(a));
    EXPECT_TRUE(released(b));
    EXPECT_EQ(temp_next, joined->temp_index + 1);

    // Permanent arguments are read, not released.
    string_value* name = string_variable("STAN");
    string_value* greeting = string_concat(literal("HELLO "), name);
    EXPECT_EQ(text_of(greeting), "HELLO STAN");
    // The variable's text and its permanent flag are unchanged after serving as an argument.
    EXPECT_EQ(text_of(name), "STAN");
    EXPECT_EQ(name->temporary, 0);
}

TEST(string_ops, concat_of_one_temporary_with_itself_releases_it_once) {
    start_headless_strings();
    string_value* twice = string_temporary("AB");
    // Both arguments are the same record, so concat must release it only once.
    string_value* joined = string_concat(twice, twice);
    EXPECT_EQ(text_of(joined), "ABAB");
    EXPECT_TRUE(released(twice));
    // A record handed back twice would come out again for both of the next two strings.
    string_value* first = string_temporary("X");
    string_value* second = string_temporary("Y");
    EXPECT_NE(first, second);
    EXPECT_EQ(text_of(first), "X");
    EXPECT_EQ(text_of(second), "Y");
    EXPECT_EQ(text_of(joined), "ABAB");
}

// When one side is empty the other pointer is returned as is, with no copy, and the empty
// temporary stays registered.
TEST(string_ops, concat_with_an_empty_side_returns_the_other_itself) {
    start_headless_strings();
    string_value* name = string_variable("BENNY");
    string_value* empty = string_temporary("");
    EXPECT_EQ(string_concat(empty, name), name);
    EXPECT_FALSE(released(empty));
    EXPECT_EQ(string_concat(name, empty_string), name);
    string_value* text = literal("JEB");
    EXPECT_EQ(string_concat(text, literal("")), text);
    EXPECT_EQ(text_of(name), "BENNY");
}

// Only 'a' to 'z' change: the neighbours '{', '`', '@' and '[' and bytes above 0x7F stay as they
// are.
TEST(string_ops, upper_changes_only_ascii_letters) {
    start_headless_strings();
    struct case_row {
        const char* text;
        const char* expected;
    };
    const case_row cases[] = {
        {"look", "LOOK"},
        {"Go North 2!", "GO NORTH 2!"},
        {"az{`@[", "AZ{`@["},
        {"\xE4\x84\xFF", "\xE4\x84\xFF"},
        {"", ""},
    };
    for (const case_row& row : cases) {
        EXPECT_EQ(text_of(string_upper(string_temporary(row.text))), row.expected) << row.text;
    }
}

// An owned temporary is upper-cased in its own bytes and the same record returned.
TEST(string_ops, upper_changes_an_owned_temporary_in_place) {
    start_headless_strings();
    string_value* owned = string_temporary("examine");
    EXPECT_EQ(string_upper(owned), owned);
    EXPECT_EQ(text_of(owned), "EXAMINE");
}

// string_from_cstring points at this array, so upper-casing in place would change it; a copy is
// made, the array keeps its text and the read-only argument is released.
TEST(string_ops, upper_copies_what_it_may_not_change) {
    start_headless_strings();
    char text[] = "present";
    string_value* from_text = string_from_cstring(text);
    string_value* result = string_upper(from_text);
    EXPECT_NE(result, from_text);
    EXPECT_EQ(text_of(result), "PRESENT");
    EXPECT_EQ(std::string(text), "present");
    EXPECT_TRUE(released(from_text));

    // A variable is copied and stays registered, since its bytes belong to the variable.
    string_value* name = string_variable("stan");
    string_value* copy = string_upper(name);
    EXPECT_NE(copy, name);
    EXPECT_EQ(text_of(copy), "STAN");
    EXPECT_EQ(text_of(name), "stan");

    // An already upper-case permanent string still gives a copy, not the variable.
    string_value* upper_name = string_variable("UP");
    EXPECT_NE(string_upper(upper_name), upper_name);
}

// Counts below 0 act as 0 and counts above the length as the length; each row is checked with a
// read-only literal and with an owned temporary, which take different paths.
TEST(string_ops, left_clamps_its_count) {
    start_headless_strings();
    struct case_row {
        const char* text;
        std::int32_t n;
        const char* expected;
    };
    const case_row cases[] = {
        {"NORTH", 2, "NO"},    {"NORTH", 0, ""},       {"NORTH", -1, ""},
        {"NORTH", 5, "NORTH"}, {"NORTH", 99, "NORTH"}, {"", 3, ""},
    };
    for (const case_row& row : cases) {
        EXPECT_EQ(text_of(string_left(literal(row.text), row.n)), row.expected)
            << row.text << " " << row.n;
        EXPECT_EQ(text_of(string_left(string_temporary(row.text), row.n)), row.expected)
            << row.text << " " << row.n;
    }
}

// A count at or past the length returns a variable itself; an owned temporary is cut by lowering
// its length over the same bytes; a shorter cut of a variable is a copy; a read-only literal is
// copied and released.
TEST(string_ops, left_returns_or_shortens_its_argument_when_it_can) {
    start_headless_strings();
    string_value* name = string_variable("WRECK");
    EXPECT_EQ(string_left(name, 10), name);
    string_value* owned = string_temporary("WRECK");
    std::uint8_t* bytes = owned->data;
    EXPECT_EQ(string_left(owned, 3), owned);
    EXPECT_EQ(owned->data, bytes);
    EXPECT_EQ(owned->length, 3);

    string_value* part = string_left(name, 2);
    EXPECT_NE(part, name);
    EXPECT_EQ(text_of(part), "WR");
    EXPECT_EQ(text_of(name), "WRECK");
    string_value* from_text = literal("TEXT");
    EXPECT_EQ(text_of(string_left(from_text, 1)), "T");
    EXPECT_TRUE(released(from_text));
}

// Codes 0 to 255 each give a one-byte temporary holding that byte, 0 included.
TEST(string_ops, char_makes_one_byte_strings) {
    start_headless_strings();
    for (std::int32_t code : {0, 65, 127, 255}) {
        string_value* result = string_char(code);
        ASSERT_EQ(result->length, 1) << code;
        EXPECT_EQ(result->data[0], code);
        EXPECT_EQ(result->temporary, 1);
    }
    EXPECT_EQ(pending_error, 0u);
}

// pending_error is reset each pass so each out-of-range code must raise 5 itself; the result is
// still a temporary, empty.
TEST(string_ops, char_outside_a_byte_raises_error_5_and_gives_empty) {
    start_headless_strings();
    for (std::int32_t code : {256, -1, 1000}) {
        pending_error = 0;
        string_value* result = string_char(code);
        EXPECT_EQ(result->length, 0) << code;
        EXPECT_EQ(result->temporary, 1);
        EXPECT_EQ(pending_error, 5u) << code;
    }
}

// Negative counts give an empty temporary, the same as 0.
TEST(string_ops, spaces_makes_n_spaces) {
    start_headless_strings();
    struct case_row {
        std::int32_t n;
        const char* expected;
    };
    const case_row cases[] = {{3, "   "}, {1, " "}, {0, ""}, {-2, ""}};
    for (const case_row& row : cases) {
        string_value* result = string_spaces(row.n);
        EXPECT_EQ(text_of(result), row.expected) << row.n;
        EXPECT_EQ(result->temporary, 1);
    }
}

// Only the space byte is trimmed: a tab stops each trim, so the fourth row keeps its tabs, and
// inner spaces always stay.
TEST(string_ops, trims_remove_only_spaces) {
    start_headless_strings();
    struct case_row {
        const char* text;
        const char* left;
        const char* right;
    };
    const case_row cases[] = {
        {"   ", "", ""},
        {"  A  ", "A  ", "  A"},
        {"GO NORTH", "GO NORTH", "GO NORTH"},
        {" \tX\t ", "\tX\t ", " \tX\t"},
        {"", "", ""},
        {" A B ", "A B ", " A B"},
    };
    for (const case_row& row : cases) {
        EXPECT_EQ(text_of(string_ltrim(literal(row.text))), row.left) << row.text;
        EXPECT_EQ(text_of(string_ltrim(string_temporary(row.text))), row.left) << row.text;
        EXPECT_EQ(text_of(string_rtrim(literal(row.text))), row.right) << row.text;
        EXPECT_EQ(text_of(string_rtrim(string_temporary(row.text))), row.right) << row.text;
    }
}

// ltrim of an owned temporary moves data forward past the two spaces rather than moving bytes, and
// rtrim then only shortens the length.
TEST(string_ops, trims_change_owned_temporaries_in_place) {
    start_headless_strings();
    string_value* owned = string_temporary("  LOOK  ");
    std::uint8_t* bytes = owned->data;
    EXPECT_EQ(string_ltrim(owned), owned);
    EXPECT_EQ(owned->data, bytes + 2);
    EXPECT_EQ(string_rtrim(owned), owned);
    EXPECT_EQ(text_of(owned), "LOOK");

    // Untouched arguments come back as they are.
    string_value* name = string_variable("LOOK");
    EXPECT_EQ(string_ltrim(name), name);
    EXPECT_EQ(string_rtrim(name), name);

    // A variable is copied, never changed.
    string_value* padded = string_variable(" PAD ");
    // ltrim copies the variable into a temporary and rtrim then works on that copy; padded keeps
    // both its spaces.
    string_value* trimmed = string_rtrim(string_ltrim(padded));
    EXPECT_EQ(text_of(trimmed), "PAD");
    EXPECT_EQ(text_of(padded), " PAD ");
}

// Results are 1-based positions, 0 for no match. start counts only when start_given, and below 1
// it acts as 1. An empty sub gives the given start while it is within 1 to the length, 0 past the
// end or for a given start of 0, and 1 when no start is given; an empty s gives 0 even for an
// empty sub.
TEST(string_ops, find_locates_the_first_occurrence_at_or_after_start) {
    start_headless_strings();
    struct case_row {
        const char* name;
        std::int32_t start;
        const char* s;
        const char* sub;
        bool start_given;
        std::int32_t expected;
    };
    const case_row cases[] = {
        {"at the start", 0, "NORTH, SOUTH, OR EAST", "NORTH", false, 1},
        {"missing", 0, "WEST OR SOUTH", "NORTH", false, 0},
        {"in the middle", 1, "NORTH, SOUTH, OR EAST", "SOUTH", true, 8},
        {"at the end", 1, "NORTH, SOUTH, OR EAST", "EAST", true, 18},
        {"after start", 2, "ABAB", "AB", true, 3},
        {"start ignored when not given", 3, "ABAB", "AB", false, 1},
        {"empty sub gives start", 3, "ABCDE", "", true, 3},
        {"empty sub without start", 9, "ABCDE", "", false, 1},
        {"empty sub at the last byte", 5, "ABCDE", "", true, 5},
        {"empty sub past the end", 6, "ABCDE", "", true, 0},
        {"empty sub with start 0", 0, "ABCDE", "", true, 0},
        {"any sub in empty", 1, "", "A", true, 0},
        {"empty in empty", 1, "", "", true, 0},
        {"start below 1 counts as 1", -5, "XAB", "AB", true, 2},
        {"start past the end", 6, "ABCDE", "E", true, 0},
        {"sub longer than the rest", 4, "ABCDE", "DEF", true, 0},
        {"sub longer than s", 1, "AB", "ABC", true, 0},
        {"first byte matches late only", 1, "AAAB", "AB", true, 3},
        {"partial match at the end", 1, "ABCA", "AX", true, 0},
        {"first byte near the end", 1, "XXXXA", "AB", true, 0},
        {"whole string", 1, "GO", "GO", true, 1},
        {"case matters", 1, "north", "NORTH", true, 0},
        {"last byte", 1, "ABCDE", "E", true, 5},
    };
    // Every row builds both strings as fresh read-only literals, so rows differ only in text and
    // start rules.
    for (const case_row& row : cases) {
        EXPECT_EQ(string_find(row.start, literal(row.s), literal(row.sub), row.start_given),
                  row.expected)
            << row.name;
    }
}

TEST(string_ops, find_releases_nothing) {
    start_headless_strings();
    string_value* s = string_temporary("GO NORTH");
    string_value* sub = string_temporary("NORTH");
    // "NORTH" begins at byte 4 of "GO NORTH"; with start_given false the 0 passed is ignored.
    EXPECT_EQ(string_find(0, s, sub, false), 4);
    // temp_next 3 means slots 1 and 2 both stay registered after the search.
    EXPECT_EQ(temp_next, 3u);
    EXPECT_FALSE(released(s));
    EXPECT_FALSE(released(sub));
}

TEST(string_ops, results_survive_until_cleanup) {
    start_headless_strings();
    // base is taken before any temporary of the statement is made, so cleanup to it releases every
    // intermediate result.
    const std::uint32_t base = temp_next;
    string_value* command = string_variable("");
    // The game's command normalisation: upper-case, trim, adopt.
    string_assign(command, string_rtrim(string_ltrim(string_upper(literal("  go north  ")))));
    EXPECT_EQ(text_of(command), "GO NORTH");
    // Cleanup releases the intermediate temporaries; command keeps its text because string_assign
    // stored it in the variable.
    string_cleanup(base, 0);
    EXPECT_EQ(temp_next, base);
    EXPECT_EQ(text_of(command), "GO NORTH");
    EXPECT_EQ(string_equal(command, literal("GO NORTH")), -1);
}
