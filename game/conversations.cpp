// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/conversations.h"

#include <cstddef>

#include "game/conversation_texts.h"
#include "game/game.h"
#include "game/statements.h"
#include "game/step_numbers.h"
#include "runtime/screen/screen_control.h"

// Entry i numbers its statements from conversation_first[i]: the test, the clear, one per line,
// then the pause. Example: talk_to_benny_text's two lines take first+2 and first+3, and the pause
// first+4.
void conversation_commands() {
    for (std::size_t i = 0; i < conversations.size(); ++i) {
        const conversation& entry = conversations[i];
        std::uint32_t line = command_step::conversation_first[i];
        if (test_step(line++, [&] {
                return command_is(entry.phrase) & truth(game.current_location == entry.location);
            })) {
            step(line++, [] { clear_screen(0, 0, 0); });
            for (std::string_view text : entry.lines) {
                print_statement(line++, text);
            }
            pause_for_key(line);
        }
    }
}
