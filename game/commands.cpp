// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/commands.h"

#include <array>
#include <string_view>

#include "game/command_texts.h"
#include "game/game.h"
#include "game/statements.h"
#include "game/step_numbers.h"
#include "runtime/screen/screen_control.h"

namespace {

// Handed to command_is by quit_command; the help, look and inventory lists below are used the same
// way by their commands.
constexpr std::array<std::string_view, 4> quit_phrases = {"END", "QUIT", "EXIT", "Q"};
// The timed entry never produces "?", so help is reached through HELP or H only.
constexpr std::array<std::string_view, 3> help_phrases = {"HELP", "H", "?"};
constexpr std::array<std::string_view, 3> look_phrases = {"LOOK AROUND", "LOOK", "L"};
constexpr std::array<std::string_view, 4> inventory_phrases = {"INVENTORY", "INV", "ITEMS", "I"};

// Wraps clear_screen in a step, so the clear counts as its own numbered statement.
void clear_statement(std::uint32_t line) {
    step(line, [] { clear_screen(0, 0, 0); });
}

// One item screen: the test of phrase while the item is held, the clear, the description
// and the pause, numbered from first_line on.
void item_screen(std::uint32_t first_line, std::string_view phrase, const float& held,
                 std::string_view description) {
    // Combined with & as command_is and truth return them, so both sides are evaluated. The screen
    // takes four numbers: with first_line N, the clear is N+1, the description N+2 and the pause
    // N+3.
    if (test_step(first_line, [&] { return command_is(phrase) & truth(held == 1); })) {
        clear_statement(first_line + 1);
        print_statement(first_line + 2, description);
        pause_for_key(first_line + 3);
    }
}

}  // namespace

void quit_command() {
    if (test_step(command_step::quit, [] { return command_is(quit_phrases); })) {
        // Uses the same step number as the test that chose it.
        end_statement(command_step::quit);
    }
}

void help_command() {
    using namespace command_step;
    if (test_step(help_test, [] { return command_is(help_phrases); })) {
        clear_statement(help_clear);
        // The fifteen lines take consecutive numbers from first_help_line; the last of them is the
        // "PRESS ANY KEY..." line before the pause.
        for (std::uint32_t i = 0; i < help_screen.size(); ++i) {
            print_statement(first_help_line + i, help_screen[i]);
        }
        pause_for_key(help_pause);
    }
}

void look_command() {
    using namespace command_step;
    if (test_step(look_test, [] { return command_is(look_phrases); })) {
        clear_statement(look_clear);
        step(look_hint, [] { print_item(exit_hint(game.current_location), true); });
        print_statement(look_blank, "");
        print_statement(look_press, press_any_key);
        pause_for_key(look_pause);
    }
}

void inventory_command() {
    using namespace command_step;
    if (test_step(inventory_test, [] { return command_is(inventory_phrases); })) {
        clear_statement(inventory_clear);
        print_statement(inventory_heading_line, inventory_heading);
        print_statement(inventory_blank, "");
        // Each entry is a step even when nothing is printed, so the numbers after it do not depend
        // on what is held.
        step(inventory_wire_cutters, [] {
            if (game.has_wire_cutters == 1) {
                print_item(literal(wire_cutters_entry), true);
            }
        });
        step(inventory_torn_photo, [] {
            if (game.has_torn_photo == 1) {
                print_item(literal(torn_photo_entry), true);
            }
        });
        print_statement(inventory_second_blank, "");
        print_statement(inventory_press, press_any_key);
        pause_for_key(inventory_pause);
    }
}

// The wire cutters are tested before the torn photo, each with its own block of step numbers.
void item_commands() {
    item_screen(command_step::wire_cutters_test, "EXAMINE WIRE CUTTERS", game.has_wire_cutters,
                wire_cutters_description);
    item_screen(command_step::torn_photo_test, "EXAMINE TORN PHOTO", game.has_torn_photo,
                torn_photo_description);
}
