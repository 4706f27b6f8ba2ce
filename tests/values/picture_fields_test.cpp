// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/values/picture_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A picture over text itself; the scan only reads it.
string_value picture_of(const char* text) {
    // The casts fit the text into the record's mutable byte pointer and 32-bit length; writing
    // through data would change the caller's text itself.
    string_value picture{};
    picture.data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text));
    picture.length = static_cast<std::int32_t>(std::strlen(text));
    return picture;
}

// One expected scan: start is the byte index to begin at, end is the index just past the last byte
// consumed, and field is checked member by member.
struct scan_case {
    const char* picture;
    std::int32_t start;
    bool found;
    std::int32_t end;
    field_description field;
};

// Fields as written: leading_plus, dollar, asterisk_fill, int_positions, comma, point,
// decimals, trailing_plus, trailing_minus, exponent_digits.
TEST(picture_fields, numeric_fields_are_described_and_end_where_no_rule_applies) {
    // Worked rows: " ###:##.###" from 1 reads three digit positions and stops at the colon, end 4;
    // from 5 it reads "##.###", two integer and three decimal positions, end 11. "**##" counts
    // four integer positions while "$$##" counts three. A field that is not found can still report
    // an end past start, as "." and "+x" do with end 1.
    const std::vector<scan_case> cases = {
        {" ###:##.###", 1, true, 4, {false, false, false, 3, false, false, 0, false, false, 0}},
        {" ###:##.###", 5, true, 11, {false, false, false, 2, false, true, 3, false, false, 0}},
        {"#,###.##", 0, true, 8, {false, false, false, 5, true, true, 2, false, false, 0}},
        {"**$##.##", 0, true, 8, {false, true, true, 4, false, true, 2, false, false, 0}},
        {"**##", 0, true, 4, {false, false, true, 4, false, false, 0, false, false, 0}},
        {"$$##", 0, true, 4, {false, true, false, 3, false, false, 0, false, false, 0}},
        {"+##", 0, true, 3, {true, false, false, 2, false, false, 0, false, false, 0}},
        {"##-x", 0, true, 3, {false, false, false, 2, false, false, 0, false, true, 0}},
        {"##+#", 0, true, 3, {false, false, false, 2, false, false, 0, true, false, 0}},
        {"##.##^^^^", 0, true, 9, {false, false, false, 2, false, true, 2, false, false, 2}},
        {"#^^^^^-", 0, true, 7, {false, false, false, 1, false, false, 0, false, true, 3}},
        // Three carets are no exponent: the field ends before them.
        {"#^^^", 0, true, 1, {false, false, false, 1, false, false, 0, false, false, 0}},
        // A second point and a comma after the point end the field.
        {"#.#.#", 0, true, 3, {false, false, false, 1, false, true, 1, false, false, 0}},
        {"#.#,#", 0, true, 3, {false, false, false, 1, false, true, 1, false, false, 0}},
        {".##", 0, true, 3, {false, false, false, 0, false, true, 2, false, false, 0}},
        // No digit position: no field, though the scan read on.
        {".", 0, false, 1, {false, false, false, 0, false, true, 0, false, false, 0}},
        {"+x", 0, false, 1, {true, false, false, 0, false, false, 0, false, false, 0}},
        {"abc", 0, false, 0, {}},
        {"$#", 0, false, 0, {}},
    };
    // Every expectation streams the picture, and the start where it matters, so a failing row
    // names itself among the cases.
    for (const scan_case& c : cases) {
        const string_value picture = picture_of(c.picture);
        const numeric_field_scan scan = scan_numeric_field(&picture, c.start);
        EXPECT_EQ(scan.found, c.found) << c.picture << " at " << c.start;
        EXPECT_EQ(scan.end, c.end) << c.picture << " at " << c.start;
        // Members are compared one at a time so a failure points at the member that differs rather
        // than at the whole description.
        const field_description& got = scan.field;
        const field_description& want = c.field;
        EXPECT_EQ(got.leading_plus, want.leading_plus) << c.picture;
        EXPECT_EQ(got.dollar, want.dollar) << c.picture;
        EXPECT_EQ(got.asterisk_fill, want.asterisk_fill) << c.picture;
        EXPECT_EQ(got.int_positions, want.int_positions) << c.picture;
        EXPECT_EQ(got.comma, want.comma) << c.picture;
        EXPECT_EQ(got.point, want.point) << c.picture;
        EXPECT_EQ(got.decimals, want.decimals) << c.picture;
        EXPECT_EQ(got.trailing_plus, want.trailing_plus) << c.picture;
        EXPECT_EQ(got.trailing_minus, want.trailing_minus) << c.picture;
        EXPECT_EQ(got.exponent_digits, want.exponent_digits) << c.picture;
    }
}

// A width of -1 means no string field begins at position; any other value is that field's width.
struct width_case {
    const char* picture;
    std::int32_t position;
    std::int32_t width;
};

TEST(picture_fields, string_field_widths) {
    // The pictures are C literals with doubled backslashes: the third row is two backslash
    // characters, width 2, and the fourth is backslash, two spaces, backslash, width 4. A letter
    // between the backslashes, a missing closing backslash, a digit marker or a plain letter at
    // position all give -1; "&" gives 0 and "!" gives 1.
    const std::vector<width_case> cases = {
        {"&", 0, 0},      {"!", 0, 1},     {"\\\\", 0, 2}, {"\\  \\", 0, 4}, {"x\\ \\", 1, 3},
        {"\\x\\", 0, -1}, {"\\  ", 0, -1}, {"\\", 0, -1},  {"#", 0, -1},     {"a&", 0, -1},
    };
    for (const width_case& c : cases) {
        const string_value picture = picture_of(c.picture);
        // Each result is reported with its picture and position so a failing row can be found.
        EXPECT_EQ(string_field_width(&picture, c.position), c.width)
            << c.picture << " at " << c.position;
    }
}

}  // namespace
