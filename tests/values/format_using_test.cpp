// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/values/format_using.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/values/digit_form.h"
#include "runtime/values/scratch.h"
#include "runtime/values/string_ops.h"
#include "runtime/values/string_value.h"

namespace {

class format_using_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        allocate_low_memory();
        initialise_scratch();
        initialise_strings();
        output = string_new(0, false);
    }

    // A permanent string holding text, as the program's own variables are.
    static string_value* permanent(const std::string& text) {
        string_value* s = string_new(0, false);
        return string_assign(
            s, string_from_text(text.data(), static_cast<std::uint32_t>(text.size())));
    }

    std::string output_text() const {
        return std::string(reinterpret_cast<const char*>(output->data),
                           static_cast<std::size_t>(output->length));
    }

    std::string digit_text() const {
        return std::string(digit_form.digits.data(),
                           static_cast<std::size_t>(digit_form.digit_count));
    }

    string_value* output = nullptr;
};

// Each TEST runs in a process of its own, so these fixtures start from fresh runtime state;
// the tables below run every case in that one process and reset the shared error between.
void clear_error() {
    pending_error = 0;
}

using format_using_test = format_using_fixture;
using digit_form_test = format_using_fixture;

struct clock_case {
    float minutes;
    float seconds;
    const char* expected;
};

TEST_F(format_using_test, game_clock_picture_gives_eleven_characters) {
    const std::vector<clock_case> cases = {
        {0.0f, 0.0f, "   0: 0.000"},  {4.0f, 5.25f, "   4: 5.250"}, {12.0f, 34.25f, "  12:34.250"},
        {30.0f, 0.0f, "  30: 0.000"}, {2.0f, -0.3f, "   2:-0.300"},
    };
    for (const auto& c : cases) {
        string_value* picture = permanent(" ###:##.###");
        string_assign(output, empty_string);
        std::int32_t position = format_using_single(picture, c.minutes, 0, output);
        EXPECT_EQ(position, 5) << c.expected;
        position = format_using_single(picture, c.seconds, position, output);
        EXPECT_EQ(position, 0) << c.expected;
        EXPECT_EQ(output_text(), c.expected);
        EXPECT_EQ(output->length, 11);
        EXPECT_EQ(pending_error, 0u) << c.expected;
        string_free(picture);
    }
}

struct single_case {
    const char* picture;
    float value;
    const char* expected;
};

TEST_F(format_using_test, single_values_in_one_field) {
    const std::vector<single_case> cases = {
        {"###", 1000.0f, "%1000"},
        {"##", 123.0f, "%123"},
        {"#.#", 9.96f, "%10.0"},
        {"#", 2.5f, "3"},
        {"#", 0.5f, "1"},
        {"#.##", 0.125f, "0.13"},  // half-up, not to even
        {"#.##", -0.125f, "-.13"},
        {"#.##", 0.006f, "0.01"},
        {"#.##", 0.004999f, "0.00"},
        {"#.#", 0.95f, "0.9"},  // the single nearest 0.95 lies below it
        {"+#.#", -2.25f, "-2.3"},
        {"##.#", -15.5f, "%-15.5"},
        {"#,###", 1234.0f, "1,234"},
        {"#,###,###", 1234567.0f, "1,234,567"},
        {"#,###", -1234.0f, "%-1,234"},
        {"**$##.##", 3.5f, "***$3.50"},
        {"**##", 5.0f, "***5"},
        {"**##", -5.0f, "**-5"},
        {"$$##", 12.0f, " $12"},
        {"+##", 5.0f, "+ 5"},
        {"+##", -5.0f, "- 5"},
        {"##-", 5.0f, " 5 "},
        {"##-", -5.0f, " 5-"},
        {"##+", 5.0f, " 5+"},
        {"##+", -5.0f, " 5-"},
        {".##", 0.0f, ".00"},
        {"#.##", 0.0f, "0.00"},
        {"##.##^^^^", 1234.5f, " 1.23E+03"},
        {"##.##^^^^^", 1234.5f, " 1.23E+003"},
        {"##.##^^^^", -1234.5f, "-1.23E+03"},
        {"##.##^^^^", 0.0f, " 0.00E+00"},
        {"##.##^^^^", 9.999f, " 1.00E+01"},
        {"#.##^^^^", 5.0f, "0.50E+01"},
        {"+#.##^^^^", 0.000125f, "+1.25E-04"},
        {"#^^^^", -5.0f, "%-5E+00"},
        {"_##", 5.0f, "#5"},
        {"##:", 5.0f, " 5:"},
        {"#.#########", 0.1f, "0.100000001"},
        {"#", 1e30f, "%1000000015047466219876688855040"},
    };
    for (const auto& c : cases) {
        string_value* picture = permanent(c.picture);
        string_assign(output, empty_string);
        clear_error();
        EXPECT_EQ(format_using_single(picture, c.value, 0, output), 0) << c.picture;
        EXPECT_EQ(output_text(), c.expected) << c.picture << " with " << c.value;
        EXPECT_EQ(pending_error, 0u) << c.picture;
        string_free(picture);
    }
}

TEST_F(format_using_test, double_values_write_the_letter_d_in_exponents) {
    string_value* picture = permanent("##.##^^^^");
    format_using_double(picture, 1234.5, 0, output);
    EXPECT_EQ(output_text(), " 1.23D+03");
    EXPECT_EQ(digit_form.exponent_letter, 'E');

    string_value* narrow = permanent("#^^^^");
    string_assign(output, empty_string);
    format_using_double(narrow, 1e100, 0, output);
    EXPECT_EQ(output_text(), "%1D+100");

    string_value* fixed = permanent("#.#");
    string_assign(output, empty_string);
    format_using_double(fixed, 0.95, 0, output);
    EXPECT_EQ(output_text(), "0.9");
    EXPECT_EQ(pending_error, 0u);
}

TEST_F(format_using_test, integer_values) {
    string_value* four = permanent("####");
    format_using_int64(four, -42, 0, output);
    EXPECT_EQ(output_text(), " -42");

    string_value* one = permanent("#");
    string_assign(output, empty_string);
    format_using_int64(one, std::numeric_limits<std::int64_t>::min(), 0, output);
    EXPECT_EQ(output_text(), "%-9223372036854775808");

    string_value* twenty = permanent("####################");
    string_assign(output, empty_string);
    format_using_uint64(twenty, std::numeric_limits<std::uint64_t>::max(), 0, output);
    EXPECT_EQ(output_text(), "18446744073709551615");

    string_value* decimals = permanent(".##");
    string_assign(output, empty_string);
    format_using_int64(decimals, 0, 0, output);
    EXPECT_EQ(output_text(), ".00");

    string_value* money = permanent("#,###.##");
    string_assign(output, empty_string);
    format_using_uint64(money, 1234, 0, output);
    EXPECT_EQ(output_text(), "1,234.00");
    EXPECT_EQ(pending_error, 0u);
}

TEST_F(format_using_test, picture_is_reused_for_each_value) {
    string_value* picture = permanent("##");
    std::int32_t position = 0;
    for (float value : {1.0f, 2.0f, 3.0f}) {
        position = format_using_single(picture, value, position, output);
        EXPECT_EQ(position, 0);
    }
    EXPECT_EQ(output_text(), " 1 2 3");
    EXPECT_EQ(pending_error, 0u);
}

TEST_F(format_using_test, picture_without_field_appends_literal_and_raises_5) {
    string_value* picture = permanent("abc");
    EXPECT_EQ(format_using_single(picture, 5.0f, 0, output), 0);
    EXPECT_EQ(output_text(), "abc");
    EXPECT_EQ(pending_error, 5u);
}

TEST_F(format_using_test, empty_picture_raises_5) {
    string_value* picture = permanent("");
    EXPECT_EQ(format_using_single(picture, 5.0f, 0, output), 0);
    EXPECT_EQ(output_text(), "");
    EXPECT_EQ(pending_error, 5u);
}

TEST_F(format_using_test, position_outside_the_picture_starts_it_afresh) {
    string_value* picture = permanent("##");
    EXPECT_EQ(format_using_single(picture, 5.0f, 99, output), 0);
    EXPECT_EQ(output_text(), " 5");
    EXPECT_EQ(format_using_single(picture, 6.0f, -1, output), 0);
    EXPECT_EQ(output_text(), " 5 6");
    EXPECT_EQ(pending_error, 0u);
}

TEST_F(format_using_test, fieldless_picture_from_a_foreign_position_ends_with_5) {
    // A position not returned for this picture: one pass round it, then the error.
    string_value* picture = permanent("abc");
    EXPECT_EQ(format_using_single(picture, 5.0f, 1, output), 0);
    EXPECT_EQ(output_text(), "bcabc");
    EXPECT_EQ(pending_error, 5u);
}

struct string_case {
    const char* picture;
    const char* value;
    const char* expected;
};

TEST_F(format_using_test, string_fields) {
    const std::vector<string_case> cases = {
        {"&", "hello", "hello"},     {"!", "hello", "h"},      {"!", "", " "},
        {"\\  \\", "hello", "hell"}, {"\\  \\", "ab", "ab  "}, {"[\\\\]", "xyz", "[xy]"},
        {"\\x&", "hi", "\\xhi"},     {"_&&", "hi", "&hi"},     {"<&>", "", "<>"},
    };
    for (const auto& c : cases) {
        string_value* picture = permanent(c.picture);
        string_value* value = permanent(c.value);
        string_assign(output, empty_string);
        clear_error();
        EXPECT_EQ(format_using(picture, 0, output, value), 0) << c.picture;
        EXPECT_EQ(output_text(), c.expected) << c.picture << " with " << c.value;
        EXPECT_EQ(pending_error, 0u) << c.picture;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(value->data),
                              static_cast<std::size_t>(value->length)),
                  c.value);
        string_free(value);
        string_free(picture);
    }
}

TEST_F(format_using_test, string_picture_continues_at_the_returned_position) {
    string_value* picture = permanent("& and &");
    string_value* first = permanent("A");
    string_value* second = permanent("B");
    const std::int32_t position = format_using(picture, 0, output, first);
    EXPECT_EQ(position, 6);
    EXPECT_EQ(format_using(picture, position, output, second), 0);
    EXPECT_EQ(output_text(), "A and B");
}

TEST_F(format_using_test, temporary_value_in_whole_string_field) {
    string_value* picture = permanent("<&>");
    const std::uint32_t base = temp_next;
    EXPECT_EQ(format_using(picture, 0, output, string_from_cstring("temp")), 0);
    string_cleanup(base, 0);
    EXPECT_EQ(output_text(), "<temp>");
}

TEST_F(format_using_test, number_at_string_field_raises_13) {
    string_value* picture = permanent("x: &");
    EXPECT_EQ(format_using_single(picture, 5.0f, 0, output), 0);
    EXPECT_EQ(output_text(), "x: ");
    EXPECT_EQ(pending_error, 13u);
}

TEST_F(format_using_test, string_at_numeric_field_raises_13) {
    string_value* picture = permanent("x: ##");
    string_value* value = permanent("five");
    EXPECT_EQ(format_using(picture, 0, output, value), 0);
    EXPECT_EQ(output_text(), "x: ");
    EXPECT_EQ(pending_error, 13u);
}

TEST_F(format_using_test, pending_error_returns_at_once) {
    string_value* picture = permanent("a##");
    raise_error(5);
    EXPECT_EQ(format_using_single(picture, 5.0f, 0, output), 0);
    EXPECT_EQ(format_using_double(picture, 5.0, 0, output), 0);
    EXPECT_EQ(format_using_int64(picture, 5, 0, output), 0);
    EXPECT_EQ(format_using_uint64(picture, 5, 0, output), 0);
    EXPECT_EQ(format_using(picture, 0, output, picture), 0);
    EXPECT_EQ(output_text(), "");
    EXPECT_EQ(pending_error, 5u);
}

TEST_F(format_using_test, values_without_digits_raise_5) {
    const std::vector<double> values = {std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
    string_value* picture = permanent("a##");
    for (double value : values) {
        clear_error();
        EXPECT_EQ(format_using_double(picture, value, 0, output), 0);
        EXPECT_EQ(pending_error, 5u) << value;
        EXPECT_EQ(digit_form.exponent_letter, 'E');
        clear_error();
        EXPECT_EQ(format_using_single(picture, static_cast<float>(value), 0, output), 0);
        EXPECT_EQ(pending_error, 5u) << value;
    }
    EXPECT_EQ(output_text(), "");
}

TEST_F(digit_form_test, single_precision_expansions) {
    string_value* picture = permanent("###.#####");
    format_using_single(picture, 5.25f, 0, output);
    EXPECT_FALSE(digit_form.negative);
    EXPECT_EQ(digit_form.digit_count, 256);
    EXPECT_EQ(digit_form.exponent, -255);
    EXPECT_EQ(digit_text(), "525" + std::string(253, '0'));

    format_using_single(picture, 0.05f, 0, output);
    EXPECT_EQ(digit_form.digit_count, 256);
    EXPECT_EQ(digit_form.exponent, -257);
    EXPECT_EQ(digit_form.digit_count + digit_form.exponent, -1);
    const std::string expansion = "500000007450580596923828125";
    EXPECT_EQ(digit_text(), expansion + std::string(256 - expansion.size(), '0'));

    format_using_single(picture, -5.25f, 0, output);
    EXPECT_TRUE(digit_form.negative);
    EXPECT_EQ(digit_text(), "525" + std::string(253, '0'));

    format_using_single(picture, 0.0f, 0, output);
    EXPECT_FALSE(digit_form.negative);
    EXPECT_EQ(digit_form.digit_count + digit_form.exponent, 1);
    EXPECT_EQ(digit_text(), std::string(256, '0'));

    EXPECT_EQ(output_text(), "  5.25000  0.05000 -5.25000  0.00000");
    EXPECT_EQ(pending_error, 0u);
}

TEST_F(digit_form_test, integer_digits) {
    string_value* picture = permanent("#####");
    format_using_int64(picture, -42, 0, output);
    EXPECT_TRUE(digit_form.negative);
    EXPECT_EQ(digit_text(), "42");
    EXPECT_EQ(digit_form.exponent, 0);
    EXPECT_EQ(digit_form.exponent_letter, 'E');

    format_using_uint64(picture, 7, 0, output);
    EXPECT_FALSE(digit_form.negative);
    EXPECT_EQ(digit_text(), "7");
    EXPECT_EQ(digit_form.exponent, 0);
}

}  // namespace
