// SPDX-License-Identifier: GPL-2.0-or-later
// The episode's flow. run_game prepares the floating-point unit and the game's variables,
// plays the opening (introduction, two key waits, then the clock starts) and runs the turn
// loop for ever: clear, title card, compass, description, one command. Only the endings and
// the quit command leave the loop, and they leave the program with it.
//
// Every statement goes through step or test_step (statements.h) with its number from
// step_numbers.h, so that a runtime error, a pause or a closing window is dealt with at the
// end of the statement in which it arose, as the runtime expects of its program.

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

#include "game/commands.h"
#include "game/conversations.h"
#include "game/endings.h"
#include "game/game.h"
#include "game/opening_texts.h"
#include "game/statements.h"
#include "game/step_numbers.h"
#include "game/timed_entry.h"
#include "game/turn_texts.h"
#include "game/world.h"
#include "runtime/core/division_fault.h"
#include "runtime/core/errors.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/scratch.h"
#include "runtime/values/string_ops.h"

game_state game{};

namespace {

// Dark grey on black for the whole game.
constexpr std::uint32_t game_foreground = 8;
constexpr std::uint32_t game_background = 0;
constexpr std::int32_t colours_given = 3;
constexpr std::int32_t nothing_given = 0;

// The countdown's arithmetic keeps its remaining time in the x87 unit's 64-bit mantissa;
// the precision-control field of the control word must therefore say "extended".
void set_extended_precision() {
    if (game.extended_precision_set) {
        return;
    }
    game.extended_precision_set = true;
#if defined(__x86_64__) || defined(__i386__)
    fpu_control_t control = 0;
    _FPU_GETCW(control);
    control = static_cast<fpu_control_t>((control & ~_FPU_EXTENDED) | _FPU_EXTENDED);
    _FPU_SETCW(control);
#endif
}

// The variables of the main routine, made once and kept for the rest of the program.
void create_globals() {
    game.main_temp_base = temp_next;
    scope_record* routine_scope = scope_enter();
    routine_scope->scope_kind = scope_routine;
    game.command_text = string_new(0, false);
    game.exit_hints = static_cast<string_value**>(
        scratch_alloc(static_cast<std::uint32_t>(location_count * sizeof(string_value*))));
    for (std::int32_t i = 0; i < location_count; ++i) {
        game.exit_hints[i] = string_new(0, false);
    }
    scope_record* hints_scope = scope_enter();
    hints_scope->scope_kind = scope_array;
}

// A chained program would take over the variables of its predecessor here; this program is
// never chained to, so a normal start has nothing to restore.
void restore_chained_state() {}

void opening() {
    using namespace opening_step;
    step(set_location, [] { game.current_location = entrance; });
    step(set_wire_cutters, [] { game.has_wire_cutters = 1; });
    step(set_torn_photo, [] { game.has_torn_photo = 1; });
    step(colours, [] { set_color(game_foreground, game_background, 0, colours_given); });
    step(clear, [] { clear_screen(0, 0, nothing_given); });
    step(limit_minutes, [] { game.time_limit_minutes = 30; });
    step(limit_seconds, [] { game.time_limit_seconds = 0; });
    step(limit_total,
         [] { game.time_limit_total = 60 * game.time_limit_minutes + game.time_limit_seconds; });
    fill_exit_hints();
    for (std::uint32_t i = 0; i < introduction.size(); ++i) {
        print_statement(first_introduction_line + i, introduction[i]);
    }
    pause_for_key(introduction_pause);
    step(second_clear, [] { clear_screen(0, 0, nothing_given); });
    print_statement(first_blank_line, "");
    print_statement(first_blank_line + 1, "");
    // The second key is not preceded by a discard: a key already typed starts the game.
    while (test_step(second_key, [] { return string_equal(read_key(), empty_string); })) {
    }
    step(set_deadline, [] { game.deadline = game.time_limit_total + countdown_now(); });
}

// One compass letter: the letter when the current location's exit hint names the direction,
// else a space (or nothing but the line end on the north and south rows).
void compass_letter(std::uint32_t line, std::string_view word, std::string_view letter,
                    bool new_line) {
    step(line, [&] {
        if (string_find(1, exit_hint(game.current_location), literal(word), false) != 0) {
            print_item(literal(letter), new_line);
        } else {
            print_item(new_line ? empty_string : literal(" "), new_line);
        }
    });
}

void draw_turn_screen() {
    using namespace turn_step;
    step(clear, [] { clear_screen(0, 0, nothing_given); });
    for (std::uint32_t i = 0; i < 3; ++i) {
        print_statement(first_top_line + i, "");
    }
    for (std::uint32_t i = 0; i < title_card.size(); ++i) {
        print_statement(first_title_line + i, title_card[i]);
    }
    step(north_indent, [] { print_item(string_spaces(compass_indent), false); });
    compass_letter(north_letter, "NORTH", "N", true);
    print_statement(west_arm, compass_west_arm, false);
    compass_letter(west_letter, "WEST", "W", false);
    print_statement(centre, compass_centre, false);
    compass_letter(east_letter, "EAST", "E", false);
    print_statement(east_arm, compass_east_arm);
    step(south_indent, [] { print_item(string_spaces(compass_indent), false); });
    compass_letter(south_letter, "SOUTH", "S", true);
    print_statement(blank_before_hint, "");
    print_statement(help_hint_line, help_hint);
    print_statement(blank_after_hint, "");
}

void handle_command() {
    using namespace command_step;
    print_statement(prompt, "> ", false);
    step(entry, [] { string_assign(game.command_text, timed_entry()); });
    step(normalise, [] {
        string_assign(game.command_text,
                      string_ltrim(string_rtrim(string_upper(game.command_text))));
    });
    // Independent tests, in vocabulary order: after a screen has been shown the later tests
    // still see the same text. Only a move ends the command early.
    quit_command();
    help_command();
    look_command();
    inventory_command();
    if (move_command()) {
        return;
    }
    item_commands();
    conversation_commands();
    present_evidence_command();
}

}  // namespace

string_value* exit_hint(float index) {
    long rounded = std::lrint(index);
    if (rounded < 1 || rounded > location_count) {
        raise_error(error_subscript_out_of_range);
        return empty_string;
    }
    return game.exit_hints[rounded - 1];
}

void run_game() {
    set_extended_precision();
    install_division_fault_handler();
    create_globals();
    restore_chained_state();
    opening();
    for (;;) {
        draw_turn_screen();
        step(turn_step::describe, [] { describe_location(); });
        step(turn_step::command, [] { handle_command(); });
        step(turn_step::repeat, [] {});
    }
}

void reset_game_for_tests() {
    game = game_state{};
}
