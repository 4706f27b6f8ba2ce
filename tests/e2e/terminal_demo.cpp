// SPDX-License-Identifier: GPL-2.0-or-later
// A small program on the runtime for the terminal's end-to-end tests, built without the
// window library (and so without OpenGL). It shows a blinking cell and a block cursor,
// then raises runtime errors on keys so that their boxes appear in the terminal:
//   terminal_demo errors    - error 5 (answer Yes), then error 13 (answer No ends it)
//   terminal_demo critical  - divides by zero: the critical error 11, whose box ends it
//   terminal_demo keys      - echoes the byte values of each keystroke until Enter
#include <csignal>
#include <cstring>
#include <string>

#include "runtime/core/clock.h"
#include "runtime/core/division_fault.h"
#include "runtime/core/errors.h"
#include "runtime/core/program_end.h"
#include "runtime/core/startup.h"
#include "runtime/display/presenter.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/screen/print_engine.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/string_value.h"
#include "tests/e2e/demo_program.h"

namespace {

constexpr std::int32_t blinking = 16;
constexpr std::int32_t yellow = 14;
constexpr std::int32_t blue = 1;
constexpr std::int32_t grey = 7;
constexpr std::int32_t all_cursor_arguments = 31;

bool critical_case = false;
bool keys_case = false;

// An integer division by zero, which this processor traps; elsewhere the signal is raised
// by hand. The undefined-behaviour sanitizer would stop the process before the trap.
__attribute__((no_sanitize("integer-divide-by-zero"))) void divide_by_zero() {
#if defined(__x86_64__) || defined(__i386__)
    // Both operands unknown to the compiler, which would otherwise turn 1 / x into a
    // comparison.
    volatile std::int32_t dividend = 1;
    volatile std::int32_t divisor = 0;
    volatile std::int32_t quotient = dividend / divisor;
    static_cast<void>(quotient);
#else
    std::raise(SIGFPE);
#endif
}

void demo() {
    // As the game does: after start-up, whose crash handlers would take the signal over.
    install_division_fault_handler();
    if (keys_case) {
        echo_keystrokes_until_enter();
        end_program();
    }
    print_line("TERMINAL DEMO");
    set_color(blinking + yellow, blue, 0, 3);
    statement_end();
    print_line("BLINK");
    set_color(grey, 0, 0, 3);
    statement_end();
    print_line(critical_case ? "A KEY RAISES ERROR 11" : "A KEY RAISES ERROR 5");
    locate_cursor(5, 3, 1, 0, 7, all_cursor_arguments);
    statement_end();
    if (critical_case) {
        wait_for_key();
        divide_by_zero();
        statement_end();
    }
    raise_two_errors_on_keys();
}

}  // namespace

int main(int argc, char** argv) {
    critical_case = argc > 1 && std::strcmp(argv[1], "critical") == 0;
    keys_case = argc > 1 && std::strcmp(argv[1], "keys") == 0;
    return runtime_main(argc, argv, demo, terminal_presenter);
}
