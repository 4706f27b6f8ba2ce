// SPDX-License-Identifier: GPL-2.0-or-later
// Cost of formatted printing as the countdown prints it: minutes and seconds laid into
// " ###:##.###" once a pass, thirty passes a second. Besides the game's own picture, a field
// that rounds (and is laid out twice) and one wider than any short-text buffer, where the
// field's text must be allocated.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "runtime/common/low_memory.h"
#include "runtime/values/digit_form.h"
#include "runtime/values/scratch.h"
#include "runtime/values/string_value.h"

namespace {

void start_strings() {
    static bool started = false;
    if (!started) {
        allocate_low_memory();
        initialise_scratch();
        initialise_strings();
        started = true;
    }
}

string_value* permanent(const char* text) {
    string_value* string = string_new(0, false);
    return string_assign(string,
                         string_from_text(text, static_cast<std::uint32_t>(std::strlen(text))));
}

// Formats values into picture, one after another, as one statement does, then gives the
// output and the statement's temporaries back.
void format_values(benchmark::State& state, const char* picture_text, float first, float second) {
    start_strings();
    string_value* picture = permanent(picture_text);
    string_value* output = string_new(0, false);
    const std::uint32_t base = temp_next;
    for (auto _ : state) {
        std::int32_t position = format_using_single(picture, first, 0, output);
        position = format_using_single(picture, second, position, output);
        benchmark::DoNotOptimize(position);
        benchmark::DoNotOptimize(output->data);
        string_assign(output, empty_string);
        string_cleanup(base, 0);
    }
    string_free(output);
    string_free(picture);
}

// The countdown with 754.25 seconds left.
void countdown_clock(benchmark::State& state) {
    format_values(state, " ###:##.###", 12.0f, 34.25f);
}
BENCHMARK(countdown_clock);

// Half-up rounding carries into a new integer digit, so each field is laid out twice.
void rounding_field(benchmark::State& state) {
    format_values(state, "#.# ", 9.96f, 9.96f);
}
BENCHMARK(rounding_field);

// A 32-digit overflow: the field's text outgrows a short in-place buffer.
void wide_field(benchmark::State& state) {
    format_values(state, "# ", 1e30f, 1e30f);
}
BENCHMARK(wide_field);

}  // namespace
