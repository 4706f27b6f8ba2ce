// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/demo_program.h"

#include "runtime/core/errors.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/screen/print_engine.h"
#include "runtime/values/string_value.h"

namespace {

std::uint32_t line_number = 0;

}  // namespace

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
