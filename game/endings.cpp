// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/endings.h"

#include "game/ending_texts.h"
#include "game/game.h"
#include "game/statements.h"
#include "game/step_numbers.h"
#include "runtime/screen/screen_control.h"

namespace {

// Yellow on blue: the colours of the solved case.
constexpr std::uint32_t solved_foreground = 14;
constexpr std::uint32_t solved_background = 1;

}  // namespace

void present_evidence_command() {
    // The two truth values are combined with a bitwise and: command_is and truth each give -1 or
    // 0, so the result is -1 only when the phrase matches and the player is at location 11. Both
    // sides are always evaluated. While an error is pending, test_step returns false.
    if (test_step(command_step::present_evidence, [] {
            return command_is("PRESENT EVIDENCE") & truth(game.current_location == dead_end);
        })) {
        // solved_ending never returns, so a successful presentation ends the program inside
        // handle_command.
        solved_ending();
    }
}

void solved_ending() {
    using namespace solved_step;
    step(colours, [] { set_color(solved_foreground, solved_background, 0, 3); });
    step(clear, [] { clear_screen(0, 0, 0); });
    // Each page line is its own statement, numbered first_page_one_line + i. The numbers run
    // without gaps up to page_one_pause, which step_numbers.h derives from the same array size.
    for (std::uint32_t i = 0; i < solved_page_one.size(); ++i) {
        print_statement(first_page_one_line + i, solved_page_one[i]);
    }
    pause_for_key(page_one_pause);
    step(second_clear, [] { clear_screen(0, 0, 0); });
    for (std::uint32_t i = 0; i < solved_page_two.size(); ++i) {
        print_statement(first_page_two_line + i, solved_page_two[i]);
    }
    pause_for_key(page_two_pause);
    // end_statement keeps retrying until end_program runs, so the function cannot fall through
    // despite being [[noreturn]].
    end_statement(end);
}
