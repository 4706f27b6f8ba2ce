// SPDX-License-Identifier: GPL-2.0-or-later
// The cell writer of the terminal presenter: a text page (cells of character and attribute,
// the cursor, the blink phase) becomes the bytes that bring a terminal from what it shows
// now to that page. Only cells that differ from what the terminal shows are written; the
// caller sends the bytes of one page in one write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How colours go out, chosen once at start from what the terminal says of itself: none at
// all (NO_COLOR), the 16 ANSI colours (whatever the terminal's theme makes of them), the
// nearest fixed entries of the 256-colour palette, or the text colours' own RGB values.
enum class terminal_colour_mode { none, ansi_16, indexed_256, direct_24 };

// What the environment and the terminfo entry say; null pointers for unset variables.
struct terminal_environment {
    const char* term;
    const char* colorterm;
    const char* no_color;
    std::int32_t terminfo_colours;  // the entry's colors, -1 when unknown or absent
};

// NO_COLOR set and not empty: none; COLORTERM truecolor or 24bit: direct_24; 256 colours or
// more in terminfo or in the TERM name: indexed_256; else ansi_16.
terminal_colour_mode choose_colour_mode(const terminal_environment& environment);

// The entry of the xterm 256-colour palette nearest to rgb (0x00RRGGBB), searched among
// 16-255 only: 0-15 are the theme's to redefine.
std::int32_t nearest_256_colour(std::uint32_t rgb);

// A page as the frame carries it.
struct terminal_page {
    const std::uint8_t* cells;  // columns x rows cells: character, then attribute
    std::int32_t columns;
    std::int32_t rows;
    std::int32_t cursor_column;  // 0-based cell of the cursor
    std::int32_t cursor_row;
    bool cursor_visible;
    std::int32_t cursor_start;  // scan lines of the cursor, as the page has them
    std::int32_t cursor_stop;
    std::int32_t blink_phase;  // 1: blinking characters are in their hidden half
};

// What the terminal shows, as far as the writer has made it so. A screen that is not valid
// (at first, after a resize, on request) is cleared and drawn whole by the next write.
struct terminal_screen {
    // Per cell: character << 8 | background << 4 | foreground, as drawn (blink resolved).
    std::vector<std::uint16_t> shown;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    bool valid = false;
    std::int32_t colours = -1;          // background << 4 | foreground in effect, -1 unknown
    std::int32_t position_column = -1;  // where the terminal's cursor stands, -1 unknown
    std::int32_t position_row = -1;
    std::int32_t cursor_shown = -1;  // 1 shown, 0 hidden, -1 unknown
    std::int32_t cursor_style = -1;  // the DECSCUSR style last set, -1 unknown
    bool cursor_styled = false;      // a DECSCUSR style has been set at all
    terminal_colour_mode colour_mode = terminal_colour_mode::ansi_16;
};

// Appends to out the bytes that make the terminal show page. Nothing is appended when the
// terminal shows it already.
void write_page(terminal_screen& screen, const terminal_page& page, std::string& out);

// Appends to out the bytes that clear a terminal of width x height and ask, centred on it,
// for a terminal of at least columns x rows. The page is drawn whole again afterwards.
void write_enlarge_request(terminal_screen& screen, std::int32_t width, std::int32_t height,
                           std::int32_t columns, std::int32_t rows, std::string& out);

// The next write_page draws everything (after a resize, or Ctrl+L).
void invalidate_screen(terminal_screen& screen);

// Switching the terminal to the alternate screen with line wrapping off, and back to the
// main screen with the modes, colours and cursor a shell expects. The terminal's own cursor
// shape comes back with the reset, sent only once a shape has been set: a terminal that
// does not know the sequence (the Linux console) would print part of it.
extern const std::string& terminal_enter_sequence;
extern const std::string& terminal_leave_sequence;
extern const std::string& terminal_cursor_style_reset;

// The 16 colours of the text attribute as ANSI colour numbers (30-37 and 90-97 for the
// foreground; a background index 0-7 plus 10).
std::int32_t ansi_foreground(std::int32_t colour);
std::int32_t ansi_background(std::int32_t colour);
