// SPDX-License-Identifier: GPL-2.0-or-later
// A small program on the live runtime for the end-to-end tests: it echoes what read_key and
// next_key_hit return until Enter, then counts at 30 passes a second with limit_rate until
// Enter, then ends through end_program. Every statement is followed by the event check,
// as a compiled program's statements are. Started with the argument "error_first" it
// raises error 5 before anything else, so that its dialog box opens at once. Started with
// "blink" it shows a blinking line and the cursor, which change the window without a key.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/core/clock.h"
#include "runtime/core/errors.h"
#include "runtime/core/program_end.h"
#include "runtime/core/startup.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/screen/print_engine.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/string_value.h"
#include "tests/e2e/demo_program.h"

namespace {

constexpr std::int32_t counter_row = 22;
constexpr std::int32_t blinking = 16;
constexpr std::int32_t yellow = 14;
constexpr std::int32_t blue = 1;
constexpr std::int32_t grey = 7;
constexpr std::int32_t all_cursor_arguments = 31;

bool error_first = false;
bool blink = false;

void echo_keys() {
    print_line("ECHO: type keys, Enter ends");
    for (;;) {
        bool enter = false;
        std::string keystroke = next_keystroke(&enter);
        if (!keystroke.empty()) {
            print_line("KEY " + keystroke);
        }
        for (std::int32_t hit = next_key_hit(); hit != 0; hit = next_key_hit()) {
            statement_end();
            print_line("HIT " + std::to_string(hit));
        }
        statement_end();
        if (enter) {
            return;
        }
        limit_rate(100);
        statement_end();
    }
}

void count_passes() {
    print_line("COUNTING at 30 passes a second, Enter ends");
    for (std::int64_t pass = 0;; ++pass) {
        locate_cursor(counter_row, 1, 0, 0, 0, 3);
        statement_end();
        print_string(string_from_cstring(("COUNT " + std::to_string(pass) + "   ").c_str()), 0);
        statement_end();
        bool enter = false;
        next_keystroke(&enter);
        while (next_key_hit() != 0) {
        }
        statement_end();
        if (enter) {
            return;
        }
        limit_rate(30);
        statement_end();
    }
}

void demo() {
    if (error_first) {
        raise_error(error_illegal_function_call);
        statement_end();
    }
    print_line("RUNTIME DEMO");
    if (blink) {
        set_color(blinking + yellow, blue, 0, 3);
        statement_end();
        print_line("BLINK");
        set_color(grey, 0, 0, 3);
        locate_cursor(3, 1, 1, 0, 7, all_cursor_arguments);
        statement_end();
    }
    echo_keys();
    count_passes();
    end_program();
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        error_first = error_first || std::strcmp(argv[i], "error_first") == 0;
        blink = blink || std::strcmp(argv[i], "blink") == 0;
    }
    return runtime_main(argc, argv, demo);
}
