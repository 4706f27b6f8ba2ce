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
#include "tests/support/runtime_fixture.h"

namespace {

// A permanent string holding text, as the program's own variables are.
string_value* permanent(const std::string& text) {
    // The text is made by string_from_text and assigned into a fresh string from string_new. The
    // string_value that string_assign returns is what the caller gets and later passes to
    // string_free once its case is done.
    string_value* s = string_new(0, false);
    return string_assign(s, string_from_text(text.data(), static_cast<std::uint32_t>(text.size())));
}

std::string digit_text() {
    // Exactly digit_count characters of the shared digit_form are taken, so a single's expansion
    // compares as all 256 digits, trailing zeros included.
    return std::string(digit_form.digits.data(), static_cast<std::size_t>(digit_form.digit_count));
}

// The tables run every case in one test and clear the error that a case raised between.
void clear_error() {
    // Without this a case that raised an error would leave it pending, and every later formatter
    // call in the table would return at once without writing.
    pending_error = 0;
}

class format_using_fixture : public ::testing::Test {
protected:
    // Low memory, scratch and strings are set up before output is made with string_new. Every case
    // then appends to output, so tables empty it with string_assign(output, empty_string) before
    // each case.
    void SetUp() override {
        allocate_low_memory();
        initialise_scratch();
        initialise_strings();
        output = string_new(0, false);
    }

    std::string output_text() const { return text_of(output); }

    string_value* output = nullptr;
};

using format_using_test = format_using_fixture;
using digit_form_test = format_using_fixture;

struct clock_case {
    float minutes;
    float seconds;
    const char* expected;
};

// The picture has two numeric fields. For 4 and 5.25, the first call writes " " and "  4" and then
// the literal ":", stopping at index 5 where "##.###" starts. The second call writes " 5.250" and
// ends the picture. Together that makes "   4: 5.250", eleven characters.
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
        // 0 means the picture was used up, so a further value would start again at its beginning.
        EXPECT_EQ(position, 0) << c.expected;
        EXPECT_EQ(output_text(), c.expected);
        EXPECT_EQ(output->length, 11);
        EXPECT_EQ(pending_error, 0u) << c.expected;
        string_free(picture);
    }
}

// A picture, a value of one numeric kind and the text the value gives in it.
template <typename number>
struct number_case {
    const char* picture;
    number value;
    const char* expected;
};

// Lays each value into its picture on its own, from position 0 into an empty output.
template <typename number>
void expect_each_case(const std::vector<number_case<number>>& cases, string_value* output,
                      std::int32_t (*format)(string_value*, number, std::int32_t, string_value*)) {
    // Each case gets its own picture, an empty output and no pending error. Each picture holds a
    // single field that ends it, so the call must return 0. The exponent letter is checked to be
    // 'E' again after the call.
    for (const auto& c : cases) {
        string_value* picture = permanent(c.picture);
        string_assign(output, empty_string);
        clear_error();
        EXPECT_EQ(format(picture, c.value, 0, output), 0) << c.picture;
        EXPECT_EQ(text_of(output), c.expected) << c.picture << " with " << c.value;
        EXPECT_EQ(pending_error, 0u) << c.picture;
        EXPECT_EQ(digit_form.exponent_letter, 'E') << c.picture;
        string_free(picture);
    }
}

TEST_F(format_using_test, single_values_in_one_field) {
    // A "%" is put in front when the digits need more room than the field gives. For "#.#" and
    // 9.96, rounding to 10.0 widens the number to "%10.0". For "#.##" and -0.125, the sign takes
    // the only integer place, so the zero goes. "**" fills with asterisks, "$$" floats the dollar
    // sign next to the digits, and "_" makes the next character literal.
    const std::vector<number_case<float>> cases = {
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
    expect_each_case(cases, output, format_using_single);
}

// The letter "D" lasts only for the call: every case also checks that "E" is back.
TEST_F(format_using_test, double_values_write_the_letter_d_in_exponents) {
    // In double precision 0.95 also lies just below its nearest value, so it rounds down to "0.9"
    // as the single does.
    const std::vector<number_case<double>> cases = {
        {"##.##^^^^", 1234.5, " 1.23D+03"},
        {"#^^^^", 1e100, "%1D+100"},
        {"#.#", 0.95, "0.9"},
    };
    expect_each_case(cases, output, format_using_double);
}

TEST_F(format_using_test, integer_values) {
    // The lowest int64 needs twenty characters with its sign, far wider than "#", so it comes out
    // whole behind "%". The unsigned maximum fills its twenty "#" exactly.
    const std::vector<number_case<std::int64_t>> signed_cases = {
        {"####", -42, " -42"},
        {"#", std::numeric_limits<std::int64_t>::min(), "%-9223372036854775808"},
        {".##", 0, ".00"},
    };
    expect_each_case(signed_cases, output, format_using_int64);
    const std::vector<number_case<std::uint64_t>> unsigned_cases = {
        {"####################", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {"#,###.##", 1234, "1,234.00"},
    };
    expect_each_case(unsigned_cases, output, format_using_uint64);
}

TEST_F(format_using_test, picture_is_reused_for_each_value) {
    string_value* picture = permanent("##");
    std::int32_t position = 0;
    for (float value : {1.0f, 2.0f, 3.0f}) {
        // "##" is its own whole picture, so each call returns 0 and the next value starts the
        // picture anew: " 1", " 2", " 3" in turn.
        position = format_using_single(picture, value, position, output);
        EXPECT_EQ(position, 0);
    }
    EXPECT_EQ(output_text(), " 1 2 3");
    EXPECT_EQ(pending_error, 0u);
}

// One call that does not simply fill the picture's first field: a value of the wrong kind,
// a picture without a field, a position that did not come from the picture.
struct call_case {
    // next is the position the call must return, and error is the pending_error it must leave, 0
    // for none.
    const char* name;
    const char* picture;
    const char* string;  // nullptr: the call formats number
    float number;
    std::int32_t start;
    const char* expected;
    std::int32_t next;
    error_code error;
};

TEST_F(format_using_test, calls_that_raise_errors_or_start_afresh) {
    // A fieldless picture is written once and raises 5. A position out of range starts from 0
    // without an error. From position 1, "abc" writes "bc", wraps round, writes "abc", then raises
    // 5. A value of the wrong kind raises 13 after the literal text before the field is written.
    const std::vector<call_case> cases = {
        {"a picture without a field appends its text", "abc", nullptr, 5.0f, 0, "abc", 0, 5},
        {"an empty picture", "", nullptr, 5.0f, 0, "", 0, 5},
        {"a position past the end starts afresh", "##", nullptr, 5.0f, 99, " 5", 0, 0},
        {"a negative position starts afresh", "##", nullptr, 6.0f, -1, " 6", 0, 0},
        // A position not returned for this picture: one pass round it, then the error.
        {"a fieldless picture from a foreign position", "abc", nullptr, 5.0f, 1, "bcabc", 0, 5},
        {"a number at a string field", "x: &", nullptr, 5.0f, 0, "x: ", 0, 13},
        {"a string at a numeric field", "x: ##", "five", 0.0f, 0, "x: ", 0, 13},
    };
    for (const call_case& c : cases) {
        string_value* picture = permanent(c.picture);
        string_assign(output, empty_string);
        clear_error();
        if (c.string == nullptr) {
            EXPECT_EQ(format_using_single(picture, c.number, c.start, output), c.next) << c.name;
        } else {
            string_value* value = permanent(c.string);
            EXPECT_EQ(format_using(picture, c.start, output, value), c.next) << c.name;
            string_free(value);
        }
        EXPECT_EQ(output_text(), c.expected) << c.name;
        EXPECT_EQ(pending_error, c.error) << c.name;
        string_free(picture);
    }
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
        // Formatting reads the value and must leave its text as it was.
        EXPECT_EQ(text_of(value), c.value) << c.picture;
        string_free(value);
        string_free(picture);
    }
}

TEST_F(format_using_test, string_picture_continues_at_the_returned_position) {
    string_value* picture = permanent("& and &");
    string_value* first = permanent("A");
    string_value* second = permanent("B");
    // The first call writes "A and " and stops at index 6, the second "&". The second call
    // continues from there and ends the picture.
    const std::int32_t position = format_using(picture, 0, output, first);
    EXPECT_EQ(position, 6);
    EXPECT_EQ(format_using(picture, position, output, second), 0);
    EXPECT_EQ(output_text(), "A and B");
}

TEST_F(format_using_test, temporary_value_in_whole_string_field) {
    string_value* picture = permanent("<&>");
    // temp_next marks where temporaries begin. string_cleanup frees the one made by
    // string_from_cstring before output is read, so "<temp>" checks that the text now lives in
    // output.
    const std::uint32_t base = temp_next;
    EXPECT_EQ(format_using(picture, 0, output, string_from_cstring("temp")), 0);
    string_cleanup(base, 0);
    EXPECT_EQ(output_text(), "<temp>");
}

TEST_F(format_using_test, pending_error_returns_at_once) {
    string_value* picture = permanent("a##");
    // With an error already pending, each of the five formatters returns 0, writes nothing and
    // leaves the error as it was.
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
    // Infinities and NaN give no digits, so each raises 5 and writes nothing. The letter check
    // shows the double path restores 'E' even when it fails.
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

// What a conversion leaves in the digit form, and the text of the value in a field that
// shows it.
struct expansion_case {
    float value;
    bool negative;
    std::string digits;
    // For 5.25 the 256 digits are "525…" with exponent -255, so the sum is 1: one digit before the
    // point. For 0.05 the sum is -1: the first digit falls in the second decimal place.
    std::int32_t digits_before_point;  // digit_count + exponent
    const char* expected;
};

TEST_F(digit_form_test, single_precision_expansions) {
    // All 256 digits of the mantissa are taken, whatever their value.
    const std::string five_and_a_quarter = "525" + std::string(253, '0');
    // These are the exact decimal digits of the single nearest 0.05, from its first nonzero digit
    // onward.
    const std::string expansion = "500000007450580596923828125";
    const std::vector<expansion_case> cases = {
        {5.25f, false, five_and_a_quarter, 1, "  5.25000"},
        {0.05f, false, expansion + std::string(256 - expansion.size(), '0'), -1, "  0.05000"},
        {-5.25f, true, five_and_a_quarter, 1, " -5.25000"},
        {0.0f, false, std::string(256, '0'), 1, "  0.00000"},
    };
    // Five decimals show through the rounding, so 0.05f gives "0.05000" even though its exact
    // expansion runs longer.
    string_value* picture = permanent("###.#####");
    for (const expansion_case& c : cases) {
        string_assign(output, empty_string);
        EXPECT_EQ(format_using_single(picture, c.value, 0, output), 0) << c.value;
        EXPECT_EQ(digit_form.negative, c.negative) << c.value;
        EXPECT_EQ(digit_form.digit_count, 256) << c.value;
        EXPECT_EQ(digit_form.digit_count + digit_form.exponent, c.digits_before_point) << c.value;
        EXPECT_EQ(digit_text(), c.digits) << c.value;
        EXPECT_EQ(output_text(), c.expected);
    }
    EXPECT_EQ(pending_error, 0u);
}

struct integer_digits_case {
    const char* name;
    // Lambdas that capture nothing convert to this plain function pointer, so each case fixes its
    // own value and formatter.
    std::int32_t (*format)(string_value* picture, std::int32_t position, string_value* output);
    bool negative;
    const char* digits;
};

TEST_F(digit_form_test, integer_digits) {
    const std::vector<integer_digits_case> cases = {
        {"signed",
         [](string_value* picture, std::int32_t position, string_value* out) {
             return format_using_int64(picture, -42, position, out);
         },
         true, "42"},
        {"unsigned",
         [](string_value* picture, std::int32_t position, string_value* out) {
             return format_using_uint64(picture, 7, position, out);
         },
         false, "7"},
    };
    string_value* picture = permanent("#####");
    for (const integer_digits_case& c : cases) {
        // The return is not checked here. Only the digit form matters: integers leave just their
        // significant digits, exponent 0 and the sign in negative.
        c.format(picture, 0, output);
        EXPECT_EQ(digit_form.negative, c.negative) << c.name;
        EXPECT_EQ(digit_text(), c.digits) << c.name;
        EXPECT_EQ(digit_form.exponent, 0) << c.name;
        EXPECT_EQ(digit_form.exponent_letter, 'E') << c.name;
    }
}

}  // namespace
