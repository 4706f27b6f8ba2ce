// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal named by TERM can do, from its terminfo entry: whether it can move the
// cursor, which the terminal presenter needs for every cell it writes, and how many colours
// it has.
#pragma once

#include <cstdint>
#include <string>

struct terminal_capabilities {
    bool entry_found;        // TERM names an entry of the terminfo database
    bool cursor_addressing;  // the entry has cursor_address (cup)
    std::int32_t colours;    // the entry's max_colors, -1 when it has none or no entry was found
};

// Looks term up in the terminfo database (TERMINFO, ~/.terminfo, the system folders). An
// empty or null term finds nothing. Main thread, before the terminal is set up.
terminal_capabilities read_terminal_capabilities(const char* term);

// The line that explains why the terminal presenter cannot run on term, or an empty string
// when it can. A TERM that no entry describes is given the benefit of the doubt: the
// presenter writes the sequences every terminal emulator of today knows.
std::string terminal_unusable_reason(const char* term, const terminal_capabilities& capabilities);
