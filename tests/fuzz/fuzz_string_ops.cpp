// SPDX-License-Identifier: GPL-2.0-or-later
// String operations as the game runs them: statements over a small pool of variables, each
// statement an expression tree of the string operations whose temporaries are released by
// the operations themselves and then by the statement's string_cleanup.
//
// The string area is one allocation, so the sanitizers cannot see one string's bytes run
// into another's: every value has a std::string shadow, and after each statement every
// variable must equal its shadow, no two variables may share bytes, no temporary may stay
// registered and no literal may have been written. The pool must be empty again after the
// input: every list slot and byte of the area given back.
//
// The same temporary is never passed as both arguments of one call: the program never does
// that, since every argument expression yields a temporary of its own.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/values/string_ops.h"
#include "runtime/values/string_value.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// With only six variables, one statement's source and target are often the same variable, and one
// variable is often read twice in one expression.
constexpr std::size_t variable_count = 6;
// From this depth on, every kind after fresh is read as a variable, so the recursion stops: concat
// at depth 4 evaluates no arguments.
constexpr std::int32_t deepest_expression = 4;
// A concatenation longer than this keeps only its left argument, for example 10000 + 8000 = 18000
// bytes.
constexpr std::size_t longest_value = 16384;
constexpr std::size_t longest_literal = 64;
constexpr std::int32_t most_statements = 64;

// A runtime value with the text it must hold.
struct value {
    // Either a variable's own record, a record over a literal, or a temporary that the operation
    // it is passed to, or string_cleanup, must release.
    string_value* string;
    // The text the record must hold, built by plain std::string operations alongside the
    // runtime's.
    std::string shadow;
};

// The pool of the program's variables, and the literals of the program text, which live as
// long as the statements that use them.
struct program_state {
    // Null until LLVMFuzzerTestOneInput gives each variable an empty, non-temporary record.
    std::array<value, variable_count> variables{};
    // Each literal sits behind a unique_ptr, so its characters stay at one address when the vector
    // grows.
    std::vector<std::unique_ptr<std::string>> literals;
    // A copy of each literal as it was made; check_state compares the literal against it to find
    // any write.
    std::vector<std::string> literal_texts;
};

std::string text_of(const string_value* string) {
    return {reinterpret_cast<const char*>(string->data), static_cast<std::size_t>(string->length)};
}

// The model for string_upper: only 'a' to 'z' move, by 32, to 'A' to 'Z'; every other byte, those
// above 127 included, stays.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return text;
}

enum class node_kind {
    variable,
    literal,
    fresh,
    concat,
    upper,
    left,
    character,
    spaces,
    ltrim,
    rtrim,
    routine_result
};
constexpr auto last_node = static_cast<std::int32_t>(node_kind::routine_result);

value evaluate(FuzzedDataProvider& input, program_state& state, std::int32_t depth);

value evaluate_argument(FuzzedDataProvider& input, program_state& state, std::int32_t depth) {
    return evaluate(input, state, depth + 1);
}

// Consumes a node kind, evaluates its arguments one level deeper, applies the runtime operation
// and the matching std::string operation, and checks that the two agree before returning.
value evaluate(FuzzedDataProvider& input, program_state& state, std::int32_t depth) {
    auto kind = static_cast<node_kind>(input.ConsumeIntegralInRange<std::int32_t>(0, last_node));
    if (depth >= deepest_expression && kind > node_kind::fresh) {
        kind = node_kind::variable;
    }
    value result{};
    switch (kind) {
        case node_kind::variable: {
            const value& variable =
                state.variables[input.ConsumeIntegralInRange<std::size_t>(0, variable_count - 1)];
            // Both the record and the shadow are the variable's own, not a temporary, so whatever
            // receives the record must leave it in place.
            result = variable;
            break;
        }
        case node_kind::literal: {
            // The literal is stored before its record is made, so its bytes outlive the record
            // until the statement has been checked.
            state.literals.push_back(
                std::make_unique<std::string>(input.ConsumeRandomLengthString(longest_literal)));
            const std::string& literal = *state.literals.back();
            state.literal_texts.push_back(literal);
            result = {string_from_text(literal.data(), static_cast<std::uint32_t>(literal.size())),
                      literal};
            break;
        }
        case node_kind::fresh: {
            const std::string text = input.ConsumeRandomLengthString(longest_literal);
            // Made the same way the format fuzzer makes its temporary arguments, with the length
            // known first and the bytes copied in after.
            string_value* string = string_new(static_cast<std::uint32_t>(text.size()), true);
            if (!text.empty()) {
                std::memcpy(string->data, text.data(), text.size());
            }
            result = {string, text};
            break;
        }
        case node_kind::concat: {
            const value a = evaluate_argument(input, state, depth);
            const value b = evaluate_argument(input, state, depth);
            // The same record may come back twice only when it is not a temporary, for example one
            // variable read for both arguments.
            fuzz_check(a.string != b.string || a.string->temporary == 0,
                       "one temporary was made for two arguments");
            // When the lengths overflow the budget, b is passed to no operation and is left for
            // the statement's clean-up.
            if (a.shadow.size() + b.shadow.size() > longest_value) {
                // Too long for the fuzzer's memory budget; the statement's clean-up releases b.
                result = a;
            } else {
                result = {string_concat(a.string, b.string), a.shadow + b.shadow};
            }
            break;
        }
        case node_kind::upper: {
            const value s = evaluate_argument(input, state, depth);
            result = {string_upper(s.string), upper(s.shadow)};
            break;
        }
        case node_kind::left: {
            const value s = evaluate_argument(input, state, depth);
            // n runs past both ends: -2 keeps 0 characters, and 70 on a 5-character string keeps
            // all 5.
            const auto n = input.ConsumeIntegralInRange<std::int32_t>(-2, 70);
            const auto kept = static_cast<std::size_t>(
                std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(s.shadow.size())));
            result = {string_left(s.string, n), s.shadow.substr(0, kept)};
            break;
        }
        case node_kind::character: {
            const auto code = input.ConsumeIntegralInRange<std::int32_t>(-2, 257);
            const bool valid = code >= 0 && code <= 255;
            // Codes -2, -1, 256 and 257 must give the empty string and raise error 5; codes 0 to
            // 255 give one byte and raise nothing.
            result = {string_char(code), valid ? std::string(1, static_cast<char>(code)) : ""};
            const std::uint32_t error = take_pending_error();
            fuzz_check(error == (valid ? 0u : 5u), "a character code was judged wrongly");
            break;
        }
        case node_kind::spaces: {
            const auto n = input.ConsumeIntegralInRange<std::int32_t>(-3, 300);
            // A negative count must give the empty string, not an error.
            result = {string_spaces(n), std::string(static_cast<std::size_t>(std::max(n, 0)), ' ')};
            break;
        }
        case node_kind::ltrim: {
            const value s = evaluate_argument(input, state, depth);
            // Only the space character is trimmed, so a leading tab stays; an empty or all-space
            // string trims to empty.
            const std::size_t first = s.shadow.find_first_not_of(' ');
            result = {string_ltrim(s.string),
                      first == std::string::npos ? std::string() : s.shadow.substr(first)};
            break;
        }
        case node_kind::rtrim: {
            const value s = evaluate_argument(input, state, depth);
            const std::size_t last = s.shadow.find_last_not_of(' ');
            result = {string_rtrim(s.string),
                      last == std::string::npos ? std::string() : s.shadow.substr(0, last + 1)};
            break;
        }
        case node_kind::routine_result: {
            // A routine's local that is handed to the caller as its result.
            const value s = evaluate_argument(input, state, depth);
            // The local is a permanent record that receives the argument by assignment and then
            // becomes a temporary, so the statement's clean-up must release it like any other.
            string_value* local = string_new(0, false);
            string_assign(local, s.string);
            string_make_temporary(local);
            result = {local, s.shadow};
            break;
        }
    }
    fuzz_check(text_of(result.string) == result.shadow, "an operation gave a wrong value");
    return result;
}

// Models string_find: an omitted start counts as 1; an empty s gives 0; a start of 0 or below
// gives 0 for an empty sub and is otherwise raised to 1; a start past the end gives 0. For
// "abcabc", "c" and start 4, the search begins at index 3 and finds index 5, so it returns 6.
std::int32_t expected_find(std::int32_t start, const std::string& s, const std::string& sub,
                           bool start_given) {
    if (!start_given) {
        start = 1;
    }
    if (s.empty()) {
        return 0;
    }
    if (start <= 0) {
        if (sub.empty()) {
            return 0;
        }
        start = 1;
    }
    if (static_cast<std::size_t>(start) > s.size()) {
        return 0;
    }
    const std::size_t found = s.find(sub, static_cast<std::size_t>(start - 1));
    return found == std::string::npos ? 0 : static_cast<std::int32_t>(found + 1);
}

enum class statement_kind { assign, equal, not_equal, find, release_variable };
constexpr auto last_statement = static_cast<std::int32_t>(statement_kind::release_variable);

void run_statement(FuzzedDataProvider& input, program_state& state) {
    switch (static_cast<statement_kind>(
        input.ConsumeIntegralInRange<std::int32_t>(0, last_statement))) {
        case statement_kind::assign: {
            value& variable =
                state.variables[input.ConsumeIntegralInRange<std::size_t>(0, variable_count - 1)];
            const value source = evaluate(input, state, 0);
            // The shadow is updated only after the runtime assignment, so the old shadow is never
            // what the source was evaluated against.
            string_assign(variable.string, source.string);
            variable.shadow = source.shadow;
            break;
        }
        case statement_kind::equal: {
            const value a = evaluate(input, state, 0);
            const value b = evaluate(input, state, 0);
            // The runtime's truth values are -1 for true and 0 for false.
            fuzz_check(string_equal(a.string, b.string) == (a.shadow == b.shadow ? -1 : 0),
                       "string_equal gave a wrong answer");
            break;
        }
        case statement_kind::not_equal: {
            const value a = evaluate(input, state, 0);
            const value b = evaluate(input, state, 0);
            fuzz_check(string_not_equal(a.string, b.string) == (a.shadow != b.shadow ? -1 : 0),
                       "string_not_equal gave a wrong answer");
            break;
        }
        case statement_kind::find: {
            const auto start = input.ConsumeIntegralInRange<std::int32_t>(-3, 80);
            const bool start_given = input.ConsumeBool();
            const value s = evaluate(input, state, 0);
            const value sub = evaluate(input, state, 0);
            fuzz_check(string_find(start, s.string, sub.string, start_given) ==
                           expected_find(start, s.shadow, sub.shadow, start_given),
                       "string_find gave a wrong position");
            break;
        }
        case statement_kind::release_variable: {
            value& variable =
                state.variables[input.ConsumeIntegralInRange<std::size_t>(0, variable_count - 1)];
            // The freed record is replaced at once by a new empty one, so no variable ever keeps a
            // freed record.
            string_free(variable.string);
            variable = {string_new(0, false), ""};
            break;
        }
    }
}

// Runs after the statement's clean-up: all temporaries released, variables permanent and equal to
// their shadows, no two non-empty variables overlapping, and every literal unwritten.
void check_state(const program_state& state, std::uint32_t base) {
    fuzz_check(temp_next == base, "temporaries were left registered");
    std::vector<const string_value*> placed;
    for (const value& variable : state.variables) {
        fuzz_check(variable.string->temporary == 0, "a variable became a temporary");
        fuzz_check(text_of(variable.string) == variable.shadow, "a variable lost its value");
        // Empty strings have no bytes to share, so they stay out of the overlap check.
        if (variable.string->length > 0) {
            placed.push_back(variable.string);
        }
    }
    // Sorted by address, any overlap shows up between neighbours: each record must end at or
    // before the start of the next.
    std::sort(placed.begin(), placed.end(),
              [](const string_value* a, const string_value* b) { return a->data < b->data; });
    for (std::size_t i = 1; i < placed.size(); ++i) {
        fuzz_check(placed[i - 1]->data + placed[i - 1]->length <= placed[i]->data,
                   "two variables share bytes");
    }
    for (std::size_t i = 0; i < state.literals.size(); ++i) {
        fuzz_check(*state.literals[i] == state.literal_texts[i], "a literal was written");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_fuzz_runtime();
    take_pending_error();
    FuzzedDataProvider input(data, size);
    // Temporaries registered above this mark belong to the current input and are released after
    // each statement.
    const std::uint32_t base = temp_next;
    program_state state;
    for (value& variable : state.variables) {
        variable = {string_new(0, false), ""};
    }
    for (std::int32_t statement = 0; statement < most_statements && input.remaining_bytes() > 0;
         ++statement) {
        run_statement(input, state);
        string_cleanup(base, 0);
        // Clears any error a statement left pending, so the next statement starts with none.
        take_pending_error();
        check_state(state, base);
        // Literals are dropped only after check_state has compared them, so they outlive every
        // record made over them.
        state.literals.clear();
        state.literal_texts.clear();
    }
    for (value& variable : state.variables) {
        string_free(variable.string);
    }
    // With all six variables freed, no temporary may remain, and a write position of 0 means the
    // whole area has been given back.
    fuzz_check(temp_next == base && write_position == 0, "the string pool was not given back");
    return 0;
}
