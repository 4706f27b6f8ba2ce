// SPDX-License-Identifier: GPL-2.0-or-later
// The statement discipline of the game's routines. The episode is a numbered script: every
// statement runs only while no runtime error is pending, releases the string temporaries it
// made (down to its routine's temporary base) and, when another part of the runtime has
// asked for attention, hands its number to event_check, which reports an error, holds a
// paused program or parks the thread when the window is closing. Every statement of the
// game goes through step or test_step below, so none can skip that discipline.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "game/game.h"
#include "runtime/core/errors.h"
#include "runtime/values/string_value.h"

// Runs one statement numbered line against the temporary base temp_base. Program thread.
template <typename Body>
void step(std::uint32_t line, std::uint32_t temp_base, Body&& body) {
    if (pending_error == 0) {
        body();
    }
    string_cleanup(temp_base, 0);
    if (events_pending.load() != 0) {
        event_check(line, 0, nullptr);
    }
}

template <typename Body>
void step(std::uint32_t line, Body&& body) {
    step(line, game.main_temp_base, static_cast<Body&&>(body));
}

// A statement that computes a truth value (-1 true, 0 false) for the branch that follows;
// false while an error is pending. Program thread.
template <typename Condition>
bool test_step(std::uint32_t line, std::uint32_t temp_base, Condition&& condition) {
    std::int32_t value = 0;
    if (pending_error == 0) {
        value = condition();
    }
    value = string_cleanup(temp_base, value);
    if (events_pending.load() != 0) {
        event_check(line, 0, nullptr);
    }
    return value != 0;
}

template <typename Condition>
bool test_step(std::uint32_t line, Condition&& condition) {
    return test_step(line, game.main_temp_base, static_cast<Condition&&>(condition));
}

// Truth values as the game's conditions compute them.
inline std::int32_t truth(bool value) {
    return value ? -1 : 0;
}

// A read-only temporary over literal text; released by the statement's cleanup.
string_value* literal(std::string_view text);

// One printed item: the fit check, the item without a line end, then the empty string with
// a line end unless new_line is false. Call inside a statement.
void print_item(string_value* text, bool new_line);

// A statement that prints text as one item (the empty text prints an empty line).
void print_statement(std::uint32_t line, std::uint32_t temp_base, std::string_view text,
                     bool new_line = true);
void print_statement(std::uint32_t line, std::string_view text, bool new_line = true);

// The wait of every screen: keys already typed are discarded, then one new key is awaited
// and discarded. Each read is a statement numbered line of the main routine.
void pause_for_key(std::uint32_t line);

// -1 when command_text equals phrase (string_equal of the whole text), else 0.
std::int32_t command_is(std::string_view phrase);
// -1 when command_text equals any of phrases, else 0; every phrase is compared.
std::int32_t command_is(std::span<const std::string_view> phrases);

// The statement that ends the program (end_program never returns). While an error is pending
// the statement cannot run; it is retried once event_check has dealt with the error.
[[noreturn]] void end_statement(std::uint32_t line, std::uint32_t temp_base = game.main_temp_base);
