// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/demo_program.h"

#include "runtime/core/clock.h"
#include "runtime/core/errors.h"
#include "runtime/core/program_end.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/screen/print_engine.h"
#include "runtime/values/string_value.h"

namespace {

// Each event check gets the next number, so the first one is called with 1.
std::uint32_t line_number = 0;

}  // namespace

void statement_end() {
    string_cleanup(1, 0);
    // event_check runs only when an event is pending, so most statements cost one atomic load
    // here.
    if (events_pending.load() != 0) {
        event_check(++line_number, 0, nullptr);
    }
}

void print_line(const std::string& text) {
    print_string(string_from_text(text.data(), static_cast<std::uint32_t>(text.size())), 1);
    statement_end();
}

std::string next_keystroke(bool* enter) {
    string_value* key = read_key();
    std::string text;
    for (std::int32_t i = 0; i < key->length; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += std::to_string(key->data[i]);
    }
    *enter = key->length == 1 && key->data[0] == demo_enter_key;
    statement_end();
    return text;
}

void wait_for_key() {
    // Each read and each rate wait is closed as its own statement, so a pause, error or closing
    // window is handled while this loop waits.
    for (;;) {
        const bool typed = read_key()->length > 0;
        statement_end();
        if (typed) {
            return;
        }
        limit_rate(100);
        statement_end();
    }
}

void echo_keystrokes_until_enter() {
    print_line("KEYS: type keys, Enter ends");
    for (;;) {
        bool enter = false;
        const std::string keystroke = next_keystroke(&enter);
        if (!keystroke.empty()) {
            print_line("KEY " + keystroke);
        }
        if (enter) {
            return;
        }
        limit_rate(100);
        statement_end();
    }
}

void raise_two_errors_on_keys() {
    wait_for_key();
    // The statement_end right after each raise_error is where the error is dealt with. The
    // following line runs only if the program is let go on.
    raise_error(error_illegal_function_call);
    statement_end();
    print_line("AFTER YES");
    wait_for_key();
    raise_error(error_type_mismatch);
    statement_end();
    print_line("AFTER SECOND YES");
    end_program();
}
