// SPDX-License-Identifier: GPL-2.0-or-later
// The terminfo look-up through ncurses' low-level library (libtinfo), which every Debian
// system has; nothing of curses' screen handling is used. term.h defines macros named after
// every capability (columns, lines, ...), so it is included here and nowhere else.
#include "runtime/platform/terminal_capabilities.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace {

bool has_text(const char* value) {
    return value != nullptr && value[0] != '\0';
}

// TERM comes from outside: its bytes are shown only as printable ASCII.
std::string printable(const char* text) {
    std::string shown;
    for (const char* at = text; *at != '\0'; ++at) {
        const unsigned char byte = static_cast<unsigned char>(*at);
        shown += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    return shown;
}

}  // namespace

terminal_capabilities read_terminal_capabilities(const char* term) {
    terminal_capabilities capabilities{false, false, -1};
    if (!has_text(term)) {
        return capabilities;
    }
    int status = 0;
    // With a status to fill in, setupterm reports a missing entry there instead of printing
    // to the terminal and ending the process.
    if (setupterm(term, STDOUT_FILENO, &status) != OK || status != 1) {
        return capabilities;
    }
    capabilities.entry_found = true;
    // The capabilities' own names would be taken by term.h's macros.
    char move_name[] = "cup";
    char colour_count_name[] = "colors";
    const char* move = tigetstr(move_name);
    capabilities.cursor_addressing = move != nullptr && move != reinterpret_cast<char*>(-1);
    const int colour_count = tigetnum(colour_count_name);
    capabilities.colours = colour_count >= 0 ? colour_count : -1;
    del_curterm(cur_term);
    return capabilities;
}

std::string terminal_unusable_reason(const char* term, const terminal_capabilities& capabilities) {
    // Only what the terminal can do is refused: one too small to show the whole screen
    // gets a request to enlarge it while the game runs on.
    const std::string needed = "--terminal needs a terminal that can move its cursor";
    if (!has_text(term)) {
        return needed + ", and TERM is not set.";
    }
    const std::string name = printable(term);
    if (name == "dumb") {
        return needed + ": TERM=dumb names one that cannot.";
    }
    if (capabilities.entry_found && !capabilities.cursor_addressing) {
        return needed + ": the terminfo entry of TERM=" + name + " has no cursor addressing.";
    }
    return "";
}
