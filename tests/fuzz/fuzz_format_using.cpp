// SPDX-License-Identifier: GPL-2.0-or-later
// Formatted printing with any picture, any value of the four numeric kinds or a string, and
// any start position, in the game's calling pattern: a permanent picture and output, one
// value per call, the returned position carried into the next call, the statement's
// temporaries released after each call.
//
// What must hold besides the sanitizers' silence: the output only ever grows at its end (the
// text appended before stays), the picture and a permanent string argument are never
// written, and the returned position lies inside the picture.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/core/errors.h"
#include "runtime/values/digit_form.h"
#include "runtime/values/format_using.h"
#include "runtime/values/string_value.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::size_t longest_picture = 80;
constexpr std::size_t longest_string = 40;
constexpr std::int32_t most_calls = 12;

enum class value_kind { single, double_value, int64, uint64, temporary_text, variable_text };
constexpr auto last_kind = static_cast<std::int32_t>(value_kind::variable_text);

string_value* permanent_holding(const std::string& text) {
    string_value* variable = string_new(0, false);
    return string_assign(variable,
                         string_from_text(text.data(), static_cast<std::uint32_t>(text.size())));
}

string_value* temporary_holding(const std::string& text) {
    string_value* temporary = string_new(static_cast<std::uint32_t>(text.size()), true);
    if (!text.empty()) {
        std::memcpy(temporary->data, text.data(), text.size());
    }
    return temporary;
}

std::string text_of(const string_value* value) {
    return {reinterpret_cast<const char*>(value->data), static_cast<std::size_t>(value->length)};
}

std::int32_t format_one(FuzzedDataProvider& input, string_value* picture, std::int32_t position,
                        string_value* output) {
    switch (static_cast<value_kind>(input.ConsumeIntegralInRange<std::int32_t>(0, last_kind))) {
        case value_kind::single:
            return format_using_single(picture, input.ConsumeFloatingPoint<float>(), position,
                                       output);
        case value_kind::double_value:
            return format_using_double(picture, input.ConsumeFloatingPoint<double>(), position,
                                       output);
        case value_kind::int64:
            return format_using_int64(picture, input.ConsumeIntegral<std::int64_t>(), position,
                                      output);
        case value_kind::uint64:
            return format_using_uint64(picture, input.ConsumeIntegral<std::uint64_t>(), position,
                                       output);
        case value_kind::temporary_text:
            return format_using(picture, position, output,
                                temporary_holding(input.ConsumeRandomLengthString(longest_string)));
        case value_kind::variable_text: {
            const std::string text = input.ConsumeRandomLengthString(longest_string);
            string_value* variable = permanent_holding(text);
            const std::int32_t next = format_using(picture, position, output, variable);
            fuzz_check(text_of(variable) == text, "a string argument was changed");
            string_free(variable);
            return next;
        }
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_fuzz_runtime();
    FuzzedDataProvider input(data, size);
    const std::uint32_t base = temp_next;

    const std::string picture_text = input.ConsumeRandomLengthString(longest_picture);
    string_value* picture = permanent_holding(picture_text);
    string_value* output = string_new(0, false);
    std::int32_t position = 0;
    for (std::int32_t call = 0; call < most_calls && input.remaining_bytes() > 0; ++call) {
        if (input.ConsumeBool()) {
            position = input.ConsumeIntegral<std::int32_t>();
        }
        const std::string before = text_of(output);
        position = format_one(input, picture, position, output);
        string_cleanup(base, 0);
        take_pending_error();

        const std::string after = text_of(output);
        fuzz_check(after.compare(0, before.size(), before) == 0 && after.size() >= before.size(),
                   "the output lost text appended before");
        fuzz_check(text_of(picture) == picture_text, "the picture was changed");
        fuzz_check(position >= 0 && position < std::max<std::int32_t>(picture->length, 1),
                   "the returned position lies outside the picture");
        fuzz_check(temp_next == base, "temporaries were left registered");
    }
    string_free(output);
    string_free(picture);
    return 0;
}
