// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal presenter's cell writer. The terminal keeps what it was sent, so the page is
// compared cell by cell with what was written before and only the differences go out:
// a cursor move (CUP) where the changed cells do not follow each other, a colour change
// (SGR) where the colours differ from the last cell written, and the glyph in UTF-8.
// At the prompt the ticking clock is a handful of digits a frame; a waiting screen sends
// nothing at all.
//
// The 16 ANSI colours are the terminal theme's, not the text page's: on some themes colour 8
// on colour 0 all but vanishes. Where the terminal can show more, the page's own RGB values
// go out (24-bit), or the nearest of the 256-colour palette's fixed entries, which themes
// leave alone.
//
// Blinking is drawn here, at the runtime's blink phase, rather than left to the terminal:
// many terminals do not blink, and those that do keep a phase of their own.
#include "runtime/display/terminal_presenter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "runtime/display/cp437_unicode.h"
#include "runtime/display/palettes.h"

namespace {

// The text attribute's colours in the PC's order (blue before red) against ANSI's.
constexpr std::array<std::int32_t, 8> ansi_order = {0, 4, 2, 6, 1, 5, 3, 7};

// DECSCUSR styles: blinking block and blinking underline, as the PC's cursor blinks.
constexpr std::int32_t style_block = 1;
constexpr std::int32_t style_underline = 3;

constexpr std::uint8_t blank = 0x20;

std::uint16_t drawn_cell(std::uint8_t character, std::uint8_t attribute, std::int32_t blink_phase) {
    const std::uint32_t background = (attribute >> 4) & 7u;
    const std::uint32_t foreground = attribute & 15u;
    if ((attribute & 0x80) != 0 && blink_phase == 1) {
        // The hidden half of the blink shows the background alone.
        return static_cast<std::uint16_t>(blank << 8 | background << 4 | background);
    }
    return static_cast<std::uint16_t>(std::uint32_t{character} << 8 | background << 4 | foreground);
}

void append_number(std::string& out, std::int32_t number) {
    char digits[12];
    int length = std::snprintf(digits, sizeof digits, "%d", number);
    out.append(digits, static_cast<std::size_t>(length));
}

void move_to(terminal_screen& screen, std::int32_t column, std::int32_t row, std::string& out) {
    if (screen.position_column == column && screen.position_row == row) {
        return;
    }
    out += "\x1b[";
    append_number(out, row + 1);
    out += ';';
    append_number(out, column + 1);
    out += 'H';
    screen.position_column = column;
    screen.position_row = row;
}

bool has_text(const char* value) {
    return value != nullptr && value[0] != '\0';
}

// The xterm 256-colour palette past the 16 theme colours: a 6 x 6 x 6 cube, then 24 greys.
constexpr std::array<std::int32_t, 6> cube_levels = {0, 95, 135, 175, 215, 255};

std::uint32_t rgb_of_256(std::int32_t index) {
    if (index >= 232) {
        const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    const std::int32_t cube = index - 16;
    const auto level = [](std::int32_t position) {
        return static_cast<std::uint32_t>(cube_levels[static_cast<std::size_t>(position)]);
    };
    return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

void append_rgb(std::string& out, std::uint32_t rgb) {
    append_number(out, static_cast<std::int32_t>((rgb >> 16) & 0xFF));
    out += ';';
    append_number(out, static_cast<std::int32_t>((rgb >> 8) & 0xFF));
    out += ';';
    append_number(out, static_cast<std::int32_t>(rgb & 0xFF));
}

void set_colours(terminal_screen& screen, std::int32_t colours, std::string& out) {
    if (screen.colours == colours) {
        return;
    }
    screen.colours = colours;
    const std::int32_t foreground = colours & 15;
    const std::int32_t background = (colours >> 4) & 7;
    const auto rgb = [](std::int32_t colour) {
        return palette_rules::text_colours[static_cast<std::size_t>(colour)];
    };
    switch (screen.colour_mode) {
        case terminal_colour_mode::none:
            return;
        case terminal_colour_mode::ansi_16:
            out += "\x1b[";
            append_number(out, ansi_foreground(foreground));
            out += ';';
            append_number(out, ansi_background(background));
            break;
        case terminal_colour_mode::indexed_256:
            out += "\x1b[38;5;";
            append_number(out, nearest_256_colour(rgb(foreground)));
            out += ";48;5;";
            append_number(out, nearest_256_colour(rgb(background)));
            break;
        case terminal_colour_mode::direct_24:
            out += "\x1b[38;2;";
            append_rgb(out, rgb(foreground));
            out += ";48;2;";
            append_rgb(out, rgb(background));
            break;
    }
    out += 'm';
}

void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | code_point >> 6);
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code_point >> 12);
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

void write_cell(terminal_screen& screen, std::int32_t column, std::int32_t row, std::uint16_t cell,
                std::string& out) {
    move_to(screen, column, row, out);
    set_colours(screen, cell & 0xFF, out);
    append_utf8(out, cp437_unicode[cell >> 8]);
    // With line wrapping off the cursor stays on the last column; elsewhere it moves on.
    screen.position_column = column + 1 < screen.columns ? column + 1 : -1;
}

// How the page's cursor scan lines look on a terminal: hidden (0), a block or an
// underline. The PC draws nothing for a stop line of 0 under a later start line; a
// cursor of three lines or more, or one that wraps round to the top, reads as a block.
std::int32_t cursor_style_of(std::int32_t start, std::int32_t stop) {
    if (stop == 0 && start != 0) {
        return 0;
    }
    if ((start < stop && stop - start >= 3) || (stop > 0 && stop < start)) {
        return style_block;
    }
    return style_underline;
}

void start_full_redraw(terminal_screen& screen, const terminal_page& page, std::string& out) {
    out += "\x1b[0m\x1b[2J";
    screen.colours = -1;
    screen.position_column = -1;
    screen.position_row = -1;
    screen.columns = page.columns;
    screen.rows = page.rows;
    screen.shown.assign(
        static_cast<std::size_t>(page.columns) * static_cast<std::size_t>(page.rows), 0);
}

}  // namespace

const std::string& terminal_enter_sequence = *new std::string("\x1b[?1049h\x1b[?7l\x1b[?25l");
// The alternate screen is cleared before it is left: some terminals keep its lines when
// the size changed while it was shown.
const std::string& terminal_leave_sequence =
    *new std::string("\x1b[0m\x1b[H\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l");
const std::string& terminal_cursor_style_reset = *new std::string("\x1b[0 q");

terminal_colour_mode choose_colour_mode(const terminal_environment& environment) {
    if (has_text(environment.no_color)) {
        return terminal_colour_mode::none;
    }
    if (has_text(environment.colorterm)) {
        const std::string_view colorterm = environment.colorterm;
        if (colorterm == "truecolor" || colorterm == "24bit") {
            return terminal_colour_mode::direct_24;
        }
    }
    if (environment.terminfo_colours >= 256 ||
        (has_text(environment.term) &&
         std::string_view(environment.term).find("256color") != std::string_view::npos)) {
        return terminal_colour_mode::indexed_256;
    }
    return terminal_colour_mode::ansi_16;
}

std::int32_t nearest_256_colour(std::uint32_t rgb) {
    std::int32_t best = 16;
    std::int64_t best_distance = -1;
    for (std::int32_t index = 16; index < 256; ++index) {
        const std::uint32_t entry = rgb_of_256(index);
        std::int64_t distance = 0;
        for (int shift : {16, 8, 0}) {
            const std::int64_t difference = static_cast<std::int64_t>((rgb >> shift) & 0xFF) -
                                            static_cast<std::int64_t>((entry >> shift) & 0xFF);
            distance += difference * difference;
        }
        if (best_distance < 0 || distance < best_distance) {
            best = index;
            best_distance = distance;
        }
    }
    return best;
}

std::int32_t ansi_foreground(std::int32_t colour) {
    const std::int32_t base = colour < 8 ? 30 : 90;
    return base + ansi_order[static_cast<std::size_t>(colour & 7)];
}

std::int32_t ansi_background(std::int32_t colour) {
    return 40 + ansi_order[static_cast<std::size_t>(colour & 7)];
}

void write_page(terminal_screen& screen, const terminal_page& page, std::string& out) {
    const bool full = !screen.valid || screen.columns != page.columns || screen.rows != page.rows;
    if (full) {
        start_full_redraw(screen, page, out);
    }
    std::size_t index = 0;
    for (std::int32_t row = 0; row < page.rows; ++row) {
        for (std::int32_t column = 0; column < page.columns; ++column, ++index) {
            const std::uint16_t cell =
                drawn_cell(page.cells[index * 2], page.cells[index * 2 + 1], page.blink_phase);
            if (!full && screen.shown[index] == cell) {
                continue;
            }
            write_cell(screen, column, row, cell, out);
            screen.shown[index] = cell;
        }
    }
    screen.valid = true;

    const bool on_page = page.cursor_column >= 0 && page.cursor_column < page.columns &&
                         page.cursor_row >= 0 && page.cursor_row < page.rows;
    const std::int32_t style =
        page.cursor_visible && on_page ? cursor_style_of(page.cursor_start, page.cursor_stop) : 0;
    if (style == 0) {
        if (screen.cursor_shown != 0) {
            out += "\x1b[?25l";
            screen.cursor_shown = 0;
        }
        return;
    }
    move_to(screen, page.cursor_column, page.cursor_row, out);
    if (screen.cursor_style != style) {
        out += "\x1b[";
        append_number(out, style);
        out += " q";
        screen.cursor_style = style;
        screen.cursor_styled = true;
    }
    if (screen.cursor_shown != 1) {
        out += "\x1b[?25h";
        screen.cursor_shown = 1;
    }
}

void write_enlarge_request(terminal_screen& screen, std::int32_t width, std::int32_t height,
                           std::int32_t columns, std::int32_t rows, std::string& out) {
    std::string request = "Please enlarge the terminal to at least ";
    append_number(request, columns);
    request += " x ";
    append_number(request, rows);
    if (static_cast<std::int32_t>(request.size()) > width) {
        request = "Enlarge to ";
        append_number(request, columns);
        request += 'x';
        append_number(request, rows);
        request.resize(static_cast<std::size_t>(std::max(width, 0)));
    }
    const auto length = static_cast<std::int32_t>(request.size());
    out += "\x1b[0m\x1b[?25l\x1b[2J\x1b[";
    append_number(out, height / 2 + 1);
    out += ';';
    append_number(out, (width - length) / 2 + 1);
    out += 'H';
    out += request;
    invalidate_screen(screen);
    screen.colours = -1;
}

void invalidate_screen(terminal_screen& screen) {
    screen.valid = false;
    screen.position_column = -1;
    screen.position_row = -1;
    screen.cursor_shown = -1;
    screen.cursor_style = -1;
}
