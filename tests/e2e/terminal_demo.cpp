// A small program on the runtime for the terminal's end-to-end tests, built without the
// window library (and so without OpenGL). It shows a blinking cell and a block cursor,
// then raises runtime errors on keys so that their boxes appear in the terminal:
//   terminal_demo errors    - error 5 (answer Yes), then error 13 (answer No ends it)
//   terminal_demo critical  - error 11, a critical error whose box ends the program
//   terminal_demo keys      - echoes the byte values of each keystroke until Enter
#include <cstring>
#include <string>

#include "runtime/core/clock.h"
#include "runtime/core/errors.h"
#include "runtime/core/program_end.h"
#include "runtime/core/startup.h"
#include "runtime/display/presenter.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/screen/print_engine.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/string_value.h"

namespace {

constexpr std::int32_t blinking = 16;
constexpr std::int32_t yellow = 14;
constexpr std::int32_t blue = 1;
constexpr std::int32_t grey = 7;
constexpr std::int32_t all_cursor_arguments = 31;

constexpr std::int32_t enter_key = 13;

bool critical_case = false;
bool keys_case = false;
std::uint32_t line_number = 0;

void statement_end() {
    string_cleanup(1, 0);
    if (events_pending.load() != 0) {
        event_check(++line_number, 0, nullptr);
    }
}

void print_line(const std::string& text) {
    print_string(string_from_text(text.data(), static_cast<std::uint32_t>(text.size())), 1);
    statement_end();
}

void wait_for_key() {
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

void echo_keys() {
    print_line("KEYS: type keys, Enter ends");
    for (;;) {
        string_value* key = read_key();
        std::string text;
        for (std::int32_t i = 0; i < key->length; ++i) {
            text += (i > 0 ? " " : "") + std::to_string(key->data[i]);
        }
        const bool enter = key->length == 1 && key->data[0] == enter_key;
        statement_end();
        if (!text.empty()) {
            print_line("KEY " + text);
        }
        if (enter) {
            end_program();
        }
        limit_rate(100);
        statement_end();
    }
}

void demo() {
    if (keys_case) {
        echo_keys();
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
    wait_for_key();
    if (critical_case) {
        raise_error(error_division_by_zero);
        statement_end();
    }
    raise_error(error_illegal_function_call);
    statement_end();
    print_line("AFTER YES");
    wait_for_key();
    raise_error(error_type_mismatch);
    statement_end();
    print_line("AFTER SECOND YES");
    end_program();
}

}  // namespace

int main(int argc, char** argv) {
    critical_case = argc > 1 && std::strcmp(argv[1], "critical") == 0;
    keys_case = argc > 1 && std::strcmp(argv[1], "keys") == 0;
    return runtime_main(argc, argv, demo, terminal_presenter);
}
