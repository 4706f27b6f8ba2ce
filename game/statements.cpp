// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/statements.h"

#include "game/game.h"
#include "runtime/core/program_end.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/screen/print_engine.h"
#include "runtime/values/string_ops.h"

// The length is narrowed to 32 bits for the runtime. The string it makes is a temporary, freed
// when the enclosing statement cleans up.
string_value* literal(std::string_view text) {
    return string_from_text(text.data(), static_cast<std::uint32_t>(text.size()));
}

// The line end is printed separately as the empty string with a flag of 1, so an item printed with
// new_line false leaves the cursor on the same row.
void print_item(string_value* text, bool new_line) {
    print_fit_check(text);
    print_string(text, 0);
    if (new_line) {
        print_string(empty_string, 1);
    }
}

// The explicit base lets a subroutine with its own frame release its temporaries down to its own
// base instead of the main routine's.
void print_statement(std::uint32_t line, std::uint32_t temp_base, std::string_view text,
                     bool new_line) {
    step(line, temp_base, [&] { print_item(literal(text), new_line); });
}

void print_statement(std::uint32_t line, std::string_view text, bool new_line) {
    print_statement(line, game.main_temp_base, text, new_line);
}

// The first loop reads until no key is waiting, which discards anything already typed. The second
// loop reads until a key arrives. Every read is a separate statement, so events are checked on
// each pass, and a pending error makes either test false, which ends the wait.
void pause_for_key(std::uint32_t line) {
    while (test_step(line, [] { return string_not_equal(read_key(), empty_string); })) {
    }
    while (test_step(line, [] { return string_equal(read_key(), empty_string); })) {
    }
}

std::int32_t command_is(std::string_view phrase) {
    return string_equal(game.command_text, literal(phrase));
}

// The results are or-ed together, -1 or 0 each, with no early exit, so all phrases are compared
// even after a match.
std::int32_t command_is(std::span<const std::string_view> phrases) {
    std::int32_t matched = 0;
    for (std::string_view phrase : phrases) {
        matched |= command_is(phrase);
    }
    return matched;
}

// The loop is needed because step skips end_program while an error is pending. The statement
// repeats until event_check has cleared the error.
void end_statement(std::uint32_t line, std::uint32_t temp_base) {
    for (;;) {
        step(line, temp_base, [] { end_program(); });
    }
}
