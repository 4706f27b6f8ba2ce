// SPDX-License-Identifier: GPL-2.0-or-later
// A small program on the runtime for the browser tests, shown by the page as the game is.
// It echoes the byte values of each keystroke until Enter, then raises runtime errors on
// keys so that their boxes appear as the page's dialogs: error 5 (answer Yes to go on), then
// error 13 (answer No to end the program).
#include <string>

#include "runtime/core/clock.h"
#include "runtime/core/errors.h"
#include "runtime/core/program_end.h"
#include "runtime/core/startup.h"
#include "runtime/display/browser_presenter.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/screen/print_engine.h"
#include "runtime/values/string_value.h"

namespace {

constexpr std::int32_t enter_key = 13;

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

// The keystroke's byte values ("" when none), e.g. "97" or "0 72".
std::string next_keystroke(bool* enter) {
    string_value* key = read_key();
    std::string text;
    for (std::int32_t i = 0; i < key->length; ++i) {
        text += (i > 0 ? " " : "") + std::to_string(key->data[i]);
    }
    *enter = key->length == 1 && key->data[0] == enter_key;
    statement_end();
    return text;
}

void wait_for_key() {
    for (;;) {
        bool enter = false;
        if (!next_keystroke(&enter).empty()) {
            return;
        }
        limit_rate(100);
        statement_end();
    }
}

void demo() {
    print_line("KEYS: type keys, Enter ends");
    for (;;) {
        bool enter = false;
        const std::string keystroke = next_keystroke(&enter);
        if (!keystroke.empty()) {
            print_line("KEY " + keystroke);
        }
        if (enter) {
            break;
        }
        limit_rate(100);
        statement_end();
    }
    print_line("A KEY RAISES ERROR 5");
    wait_for_key();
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
    return runtime_main(argc, argv, demo, browser_presenter);
}
