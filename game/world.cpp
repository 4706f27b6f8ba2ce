// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/world.h"

#include <cstddef>

#include "game/game.h"
#include "game/location_texts.h"
#include "game/move_table.h"
#include "game/statements.h"
#include "game/step_numbers.h"
#include "runtime/values/scratch.h"

namespace {

// The text of one location runs as a subroutine: its lines, then the return to the case
// that called it.
void location_text(std::size_t index) {
    // Description lines take consecutive statement numbers from this location's entry in
    // location_text_first, and the return takes the number after the last; three lines starting at
    // N use N to N+2 and return at N+3.
    std::uint32_t line = describe_step::location_text_first[index];
    for (std::string_view text : location_descriptions[index]) {
        print_statement(line++, text);
    }
    step(line, [] { return_pop(); });
}

}  // namespace

// move_command spends one tested statement per direction and one statement per move, so move_steps
// must equal exactly that sum.
static_assert(command_step::move_steps == directions.size() + north_moves.size() +
                                              east_moves.size() + south_moves.size() +
                                              west_moves.size());

void fill_exit_hints() {
    for (std::size_t i = 0; i < exit_hint_texts.size(); ++i) {
        // Hint i goes to exit_hints[i] under statement first_exit_hint + i, one statement per hint
        // text.
        step(opening_step::first_exit_hint + static_cast<std::uint32_t>(i),
             [&] { string_assign(game.exit_hints[i], literal(exit_hint_texts[i])); });
    }
}

void describe_location() {
    // The location is read once, in its own statement, so every case test compares against the
    // same value.
    float selected = 0;
    step(describe_step::select, [&] { selected = game.current_location; });
    for (std::size_t i = 0; i < location_descriptions.size(); ++i) {
        std::uint32_t case_line = describe_step::first_case + static_cast<std::uint32_t>(i);
        // Case i matches location i + 1, since locations count from 1; no match leaves the screen
        // untouched.
        if (test_step(case_line, [&] { return truth(selected == static_cast<float>(i + 1)); })) {
            // The return is pushed before the text runs so that the return_pop ending the text
            // comes back to this case.
            step(case_line, [&] { return_push(case_line); });
            location_text(i);
            return;
        }
    }
}

bool move_command() {
    std::uint32_t line = command_step::first_move_step;
    for (const direction& way : directions) {
        // The direction's test takes the statement before its moves, and line moves past it
        // whether or not it matched.
        bool asked = test_step(line++, [&] { return command_is(way.phrases); });
        for (const move& candidate : way.moves) {
            bool moved = false;
            // Moves of a direction not asked for run no statement, but line still advances past
            // them so every move keeps a fixed number.
            if (asked) {
                step(line, [&] {
                    if (game.current_location == candidate.from) {
                        game.current_location = candidate.to;
                        moved = true;
                    }
                });
            }
            // Returning at the first move taken stops a later move from the new location from
            // chaining in the same command.
            if (moved) {
                return true;
            }
            ++line;
        }
    }
    return false;
}
