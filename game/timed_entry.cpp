// SPDX-License-Identifier: GPL-2.0-or-later
// Timed command entry. The turn screen, prompt included, is saved on page 1; then, 30 times
// a second, the page is restored from that copy, the typed text is echoed after the prompt,
// one key hit is taken, and the countdown is drawn on row 2. Redrawing from the copy rather
// than erasing the previous echo and clock keeps the pass free of any knowledge of what it
// drew last time. Presentation is manual while the loop runs, so the player only ever sees
// whole passes.
//
// timed_entry is the one routine of the game with a frame of its own: its variables live in
// the scratch stack and its statements clean up against its own temporary base.

#include "game/timed_entry.h"

#include <cmath>
#include <cstddef>
#include <memory>

#include "game/ending_texts.h"
#include "game/game.h"
#include "game/statements.h"
#include "game/step_numbers.h"
#include "runtime/core/clock.h"
#include "runtime/core/errors.h"
#include "runtime/core/program_end.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print_engine.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/digit_form.h"
#include "runtime/values/scratch.h"
#include "runtime/values/string_ops.h"

namespace {

constexpr double seconds_per_day = 86400;
constexpr double clock_accuracy = 0.001;
constexpr double passes_per_second = 30;

constexpr std::int32_t shown_page = 0;
constexpr std::int32_t saved_page = 1;
constexpr std::int32_t clock_row = 2;
constexpr std::int32_t clock_column = 32;
constexpr std::int32_t row_and_column = 3;
constexpr std::string_view clock_picture = " ###:##.###";

constexpr float backspace_key = 8;
constexpr float enter_key = 13;

// Scratch sizes of the routine's numeric variables: a single-precision variable takes 8
// bytes, an extended-precision one 32 (room to align its 16 bytes).
constexpr std::uint32_t single_size = 8;
constexpr std::uint32_t extended_size = 32;

// The time-of-day reading falls back to 0 at midnight; every fall seen is one more day.
struct midnight_count {
    double last_clock_reading;
    double days_passed;
};
midnight_count midnights{};

float* single_local() {
    auto* value = static_cast<float*>(scratch_alloc(single_size));
    *value = 0;
    return value;
}

long double* extended_local() {
    void* block = scratch_alloc(extended_size);
    std::size_t space = extended_size;
    void* aligned = std::align(alignof(long double), sizeof(long double), block, space);
    auto* value = static_cast<long double*>(aligned);
    *value = 0;
    return value;
}

std::int32_t whole(float value) {
    return static_cast<std::int32_t>(std::lrint(value));
}

// Letters and the space are the only keys that reach the typed text.
bool is_typed_key(float key) {
    return (key >= 65 && key <= 90) || (key >= 97 && key <= 122) || key == 32;
}

// The clock as the calling pattern of formatted printing has it: the two values laid into
// the picture one after the other. When an error stops the conversions, what was formatted
// is printed without a line end, the error held aside meanwhile so that it is still reported
// at the end of the statement.
void print_clock(float minutes, float seconds) {
    string_value* output = string_new(0, false);
    std::int32_t position = 0;
    string_value* picture = string_new(0, false);
    string_assign(picture, literal(clock_picture));
    position = format_using_single(picture, minutes, position, output);
    if (pending_error == 0) {
        format_using_single(picture, seconds, position, output);
    }
    if (pending_error != 0) {
        error_code held = pending_error;
        pending_error = 0;
        print_string(output, 0);
        pending_error = held;
    } else {
        print_item(output, true);
    }
    string_free(output);
    string_free(picture);
}

}  // namespace

double countdown_now() {
    double reading = timer_seconds(clock_accuracy, true);
    if (reading < midnights.last_clock_reading) {
        midnights.days_passed += 1;
    }
    midnights.last_clock_reading = reading;
    return reading + seconds_per_day * midnights.days_passed;
}

void discard_typed_ahead(std::uint32_t temp_base, float* key) {
    do {
        step(entry_step::discard_key_hit, temp_base,
             [&] { *key = static_cast<float>(next_key_hit()); });
        step(entry_step::discard_keystroke, temp_base, [] { read_key(); });
    } while (!test_step(entry_step::discard_until, temp_base,
                        [&] { return truth(*key == 0) & string_equal(read_key(), empty_string); }));
}

string_value* timed_entry() {
    // Frame entry: the bases to restore on exit, the result, the variables, the scope.
    const std::uint32_t base = temp_next;
    std::uint8_t* const saved_scratch_top = scratch_top;
    const std::int32_t saved_descriptor_top = descriptor_top;
    string_value* result = string_new(0, false);
    float* entry_column = single_local();
    float* entry_row = single_local();
    float* key = single_local();
    long double* remaining = extended_local();
    float* minutes = single_local();
    float* seconds = single_local();
    string_value* typed = string_new(0, false);
    scope_record* scope = scope_enter();
    scope->scope_kind = scope_routine;

    step(entry_step::entry_column, base,
         [&] { *entry_column = static_cast<float>(cursor_column(0)); });
    step(entry_step::entry_row, base, [&] { *entry_row = static_cast<float>(cursor_row()); });
    step(entry_step::save_screen, base, [] { copy_page(shown_page, saved_page); });

    discard_typed_ahead(base, key);

    do {
        step(entry_step::pace, base, [] { limit_rate(passes_per_second); });
        step(entry_step::restore_screen, base, [] { copy_page(saved_page, shown_page); });
        step(entry_step::echo_place, base, [&] {
            locate_cursor(whole(*entry_row), whole(*entry_column), 0, 0, 0, row_and_column);
        });
        // The echo shows the text as it stood before this pass's key.
        step(entry_step::echo, base, [&] { print_item(typed, true); });
        step(entry_step::take_key, base, [&] { *key = static_cast<float>(next_key_hit()); });
        step(entry_step::backspace, base, [&] {
            if (*key == backspace_key) {
                string_assign(typed, string_left(typed, typed->length - 1));
            }
        });
        step(entry_step::append, base, [&] {
            if (is_typed_key(*key)) {
                string_assign(typed, string_upper(string_concat(typed, string_char(whole(*key)))));
            }
        });
        step(entry_step::remaining, base,
             [&] { *remaining = static_cast<long double>(game.deadline - countdown_now()); });
        step(entry_step::minutes, base,
             [&] { *minutes = static_cast<float>(std::llrint(*remaining) / 60); });
        step(entry_step::seconds, base, [&] {
            float whole_minutes = 60.0f * *minutes;
            *seconds = static_cast<float>(*remaining - static_cast<long double>(whole_minutes));
        });
        step(entry_step::clock_place, base,
             [] { locate_cursor(clock_row, clock_column, 0, 0, 0, row_and_column); });
        step(entry_step::clock, base, [&] { print_clock(*minutes, *seconds); });
        step(entry_step::time_up, base, [&] {
            if (*remaining <= 0) {
                time_out_ending(base);
            }
        });
        step(entry_step::present, base, [] { display_now(); });
    } while (!test_step(entry_step::until_enter, base, [&] { return truth(*key == enter_key); }));

    step(entry_step::result, base, [&] { string_assign(result, typed); });
    step(entry_step::automatic_presentation, base, [] { auto_display(); });

    // Frame exit, in this order; the result becomes a temporary of the caller.
    scope_leave(scope);
    string_free(typed);
    scratch_restore(saved_scratch_top);
    descriptor_top = saved_descriptor_top;
    string_make_temporary(result);
    return result;
}

void time_out_ending(std::uint32_t temp_base) {
    step(entry_step::time_out_clear, temp_base, [] { clear_screen(0, 0, 0); });
    for (std::uint32_t i = 0; i < time_out_text.size(); ++i) {
        print_statement(entry_step::first_time_out_line + i, temp_base, time_out_text[i]);
    }
    step(entry_step::time_out_present, temp_base, [] { display_now(); });
    end_statement(entry_step::time_out_end, temp_base);
}

void reset_timed_entry_for_tests() {
    midnights = midnight_count{};
}
