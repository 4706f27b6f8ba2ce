// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/terminal_presenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// The page is kept tiny so that every expected byte string can be written out in full.
constexpr std::int32_t columns = 4;
constexpr std::int32_t rows = 2;
constexpr std::uint8_t grey_on_black = 0x07;

// A 4 x 2 page reading "abcd" over "efgh" in grey on black, cursor hidden, blink phase 0.
struct test_page {
    std::vector<std::uint8_t> cells;
    terminal_page page;

    test_page() {
        const std::string text = "abcdefgh";
        for (char character : text) {
            cells.push_back(static_cast<std::uint8_t>(character));
            cells.push_back(grey_on_black);
        }
        page = {nullptr, columns, rows, 0, 0, false, 4, 4, 0};
    }

    // Writes one cell's two bytes at (row * 4 + column) * 2; for example, row 1, column 1 is byte
    // 10.
    void put(std::int32_t row, std::int32_t column, std::uint8_t character,
             std::uint8_t attribute = grey_on_black) {
        const auto at = static_cast<std::size_t>(row * columns + column) * 2;
        cells[at] = character;
        cells[at + 1] = attribute;
    }

    void show_cursor(std::int32_t row, std::int32_t column, std::int32_t start = 4,
                     std::int32_t stop = 4) {
        page.cursor_visible = true;
        page.cursor_row = row;
        page.cursor_column = column;
        page.cursor_start = start;
        page.cursor_stop = stop;
    }

    // The cells pointer is set at each view rather than in the constructor, so the page always
    // reads this object's own vector.
    const terminal_page& view() {
        page.cells = cells.data();
        return page;
    }
};

// Each call starts from an empty string, so it returns only what this write added, while the
// screen keeps a record of what the terminal now shows.
std::string written(terminal_screen& screen, test_page& page) {
    std::string out;
    write_page(screen, page.view(), out);
    return out;
}

// The first write resets the attributes and clears the terminal, then moves to the start of each
// row (positions are 1-based). The colour is set once, because every cell shares grey on black,
// and the hidden cursor is hidden explicitly.
TEST(terminal_presenter, the_first_page_clears_the_terminal_and_draws_every_cell) {
    terminal_screen screen;
    test_page page;
    EXPECT_EQ(written(screen, page),
              "\x1b[0m\x1b[2J"
              "\x1b[1;1H\x1b[37;40mabcd"
              "\x1b[2;1Hefgh"
              "\x1b[?25l");
}

struct change_case {
    const char* name;
    std::function<void(test_page&)> before;  // the page the terminal shows
    std::function<void(test_page&)> after;   // the page written next
    std::string bytes;
};

TEST(terminal_presenter, writes_only_what_changed) {
    const auto nothing = [](test_page&) {};
    const std::vector<change_case> cases{
        {"an unchanged page writes nothing", nothing, nothing, ""},
        {"one cell: a move and the glyph", nothing, [](test_page& p) { p.put(1, 1, 'X'); },
         "\x1b[2;2HX"},
        {"neighbouring cells share one move", nothing,
         [](test_page& p) {
             p.put(0, 1, 'X');
             p.put(0, 2, 'Y');
         },
         "\x1b[1;2HXY"},
        {"cells apart take a move each", nothing,
         [](test_page& p) {
             p.put(0, 0, 'X');
             p.put(0, 2, 'Y');
         },
         "\x1b[1;1HX\x1b[1;3HY"},
        {"the last cell of a row and the first of the next", nothing,
         [](test_page& p) {
             p.put(0, 3, 'X');
             p.put(1, 0, 'Y');
         },
         "\x1b[1;4HX\x1b[2;1HY"},
        {"yellow on blue: bright foreground", nothing, [](test_page& p) { p.put(0, 0, 'X', 0x1E); },
         "\x1b[1;1H\x1b[93;44mX"},
        {"colours change back for the next cell", nothing,
         [](test_page& p) {
             p.put(0, 0, 'X', 0x1E);
             p.put(0, 1, 'Y');
         },
         "\x1b[1;1H\x1b[93;44mX\x1b[37;40mY"},
        {"dark grey and the PC's colour order", nothing,
         [](test_page& p) { p.put(0, 0, 'X', 0x48); }, "\x1b[1;1H\x1b[90;41mX"},
        {"only the colour changed", nothing, [](test_page& p) { p.put(0, 0, 'a', 0x0F); },
         "\x1b[1;1H\x1b[97;40ma"},
        {"code page 437 glyphs in UTF-8", nothing,
         [](test_page& p) {
             p.put(0, 0, 0xB0);
             p.put(0, 1, 0x82);
             p.put(0, 2, 0x01);
         },
         "\x1b[1;1H\xe2\x96\x91\xc3\xa9\xe2\x98\xba"},
        {"code 0 is a blank", nothing, [](test_page& p) { p.put(0, 0, 0x00); }, "\x1b[1;1H "},
        {"a blinking cell in its shown half", nothing, [](test_page& p) { p.put(0, 0, 'X', 0x87); },
         "\x1b[1;1HX"},
        {"a blinking cell in its hidden half is the background alone", nothing,
         [](test_page& p) {
             p.put(0, 0, 'X', 0x9E);
             p.page.blink_phase = 1;
         },
         "\x1b[1;1H\x1b[34;44m "},
        {"the blink phase redraws the blinking cells alone",
         [](test_page& p) { p.put(1, 2, 'X', 0x87); },
         [](test_page& p) {
             p.put(1, 2, 'X', 0x87);
             p.page.blink_phase = 1;
         },
         "\x1b[2;3H\x1b[30;40m "},
        {"the blink phase without blinking cells writes nothing", nothing,
         [](test_page& p) { p.page.blink_phase = 1; }, ""},
        {"the cursor appears as an underline", nothing, [](test_page& p) { p.show_cursor(1, 2); },
         "\x1b[2;3H\x1b[3 q\x1b[?25h"},
        {"a tall cursor is a block", nothing, [](test_page& p) { p.show_cursor(1, 2, 0, 15); },
         "\x1b[2;3H\x1b[1 q\x1b[?25h"},
        {"a cursor that wraps round is a block", nothing,
         [](test_page& p) { p.show_cursor(1, 2, 7, 2); }, "\x1b[2;3H\x1b[1 q\x1b[?25h"},
        {"a cursor without lines stays hidden", nothing,
         [](test_page& p) { p.show_cursor(1, 2, 5, 0); }, ""},
        {"a cursor off the page stays hidden", nothing, [](test_page& p) { p.show_cursor(2, 0); },
         ""},
        {"the cursor moves", [](test_page& p) { p.show_cursor(1, 2); },
         [](test_page& p) { p.show_cursor(1, 3); }, "\x1b[2;4H"},
        {"the cursor goes back after a change elsewhere", [](test_page& p) { p.show_cursor(1, 0); },
         [](test_page& p) {
             p.show_cursor(1, 0);
             p.put(0, 1, '9');
         },
         "\x1b[1;2H9\x1b[2;1H"},
        {"the cursor stays where the last change leaves it",
         [](test_page& p) { p.show_cursor(0, 2); },
         [](test_page& p) {
             p.show_cursor(0, 2);
             p.put(0, 1, '9');
         },
         "\x1b[1;2H9"},
        {"the cursor is hidden", [](test_page& p) { p.show_cursor(1, 2); }, nothing, "\x1b[?25l"},
        {"the cursor changes shape", [](test_page& p) { p.show_cursor(1, 2); },
         [](test_page& p) { p.show_cursor(1, 2, 0, 7); }, "\x1b[1 q"},
    };
    // Each case gets a fresh screen: writing before first makes the screen hold that page, so only
    // the difference to after is written. The second write of the same page must be empty, which
    // shows the screen recorded the first.
    for (const change_case& test : cases) {
        terminal_screen screen;
        test_page before;
        test.before(before);
        written(screen, before);
        test_page after;
        test.after(after);
        EXPECT_EQ(written(screen, after), test.bytes) << test.name;
        // The second write repeats the same page, so nothing is owed.
        EXPECT_EQ(written(screen, after), "") << test.name << ", written twice";
    }
}

// cursor_styled becomes true only once a visible cursor's shape has been written, and invalidating
// the screen leaves it set.
TEST(terminal_presenter, remembers_that_the_cursor_shape_was_set) {
    terminal_screen screen;
    test_page page;
    written(screen, page);
    EXPECT_FALSE(screen.cursor_styled);
    page.show_cursor(1, 1);
    written(screen, page);
    EXPECT_TRUE(screen.cursor_styled);
    invalidate_screen(screen);
    EXPECT_TRUE(screen.cursor_styled);
}

// Invalidating makes the next write repeat the first one byte for byte, cursor included.
TEST(terminal_presenter, an_invalidated_screen_is_drawn_whole_again) {
    terminal_screen screen;
    test_page page;
    page.show_cursor(1, 1);
    const std::string first = written(screen, page);
    invalidate_screen(screen);
    EXPECT_EQ(written(screen, page), first);
}

// A 5 x 1 page after a 4 x 2 one is treated like a first page: the terminal is reset and cleared,
// then every cell is drawn.
TEST(terminal_presenter, a_page_of_another_size_is_drawn_whole) {
    terminal_screen screen;
    test_page page;
    written(screen, page);
    std::vector<std::uint8_t> wide(10, 0);
    for (std::size_t i = 0; i < wide.size(); i += 2) {
        wide[i] = 'w';
        wide[i + 1] = grey_on_black;
    }
    const terminal_page five{wide.data(), 5, 1, 0, 0, false, 4, 4, 0};
    std::string out;
    write_page(screen, five, out);
    EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[1;1H\x1b[37;40mwwwww");
}

// The request is centred: in 60 x 20 the 47-character message starts at row 20 / 2 + 1 = 11 and
// column (60 - 47) / 2 + 1 = 7. In 12 x 3 a shorter wording, cut to the 12 columns, starts at row
// 2, column 1.
TEST(terminal_presenter, a_small_terminal_gets_a_centred_request_and_then_a_full_redraw) {
    terminal_screen screen;
    test_page page;
    written(screen, page);
    std::string out;
    write_enlarge_request(screen, 60, 20, 80, 25, out);
    EXPECT_EQ(out,
              "\x1b[0m\x1b[?25l\x1b[2J\x1b[11;7H"
              "Please enlarge the terminal to at least 80 x 25");
    out.clear();
    write_enlarge_request(screen, 12, 3, 80, 25, out);
    EXPECT_EQ(out, "\x1b[0m\x1b[?25l\x1b[2J\x1b[2;1HEnlarge to 8");
    // The request overwrote the terminal, so the page that follows is drawn whole, as if it were
    // the first.
    EXPECT_EQ(written(screen, page),
              "\x1b[0m\x1b[2J\x1b[1;1H\x1b[37;40mabcd\x1b[2;1Hefgh\x1b[?25l");
}

// The page "abcd" over "efgh" with 'b' bright white on blue and 'g' dark grey on black, so
// each mode shows a change of both colours and the page's grey on black.
std::string first_page_in(terminal_colour_mode mode) {
    // Attribute 0x1F is colour 15 on colour 1 and 0x08 is colour 8 on colour 0, so each mode has
    // to switch away from the page colours and back again.
    terminal_screen screen;
    screen.colour_mode = mode;
    test_page page;
    page.put(0, 1, 'b', 0x1F);
    page.put(1, 2, 'g', 0x08);
    return written(screen, page);
}

TEST(terminal_presenter, each_colour_mode_writes_its_own_sequences) {
    struct mode_case {
        const char* name;
        terminal_colour_mode mode;
        std::string bytes;
    };
    const std::vector<mode_case> cases{
        {"16 ANSI colours", terminal_colour_mode::ansi_16,
         "\x1b[0m\x1b[2J"
         "\x1b[1;1H\x1b[37;40ma\x1b[97;44mb\x1b[37;40mcd"
         "\x1b[2;1Hef\x1b[90;40mg\x1b[37;40mh\x1b[?25l"},
        {"256 colours, none of the theme's 0-15", terminal_colour_mode::indexed_256,
         "\x1b[0m\x1b[2J"
         "\x1b[1;1H\x1b[38;5;248;48;5;16ma\x1b[38;5;231;48;5;19mb\x1b[38;5;248;48;5;16mcd"
         "\x1b[2;1Hef\x1b[38;5;240;48;5;16mg\x1b[38;5;248;48;5;16mh\x1b[?25l"},
        {"24-bit, the text colours' own RGB", terminal_colour_mode::direct_24,
         "\x1b[0m\x1b[2J"
         "\x1b[1;1H\x1b[38;2;170;170;170;48;2;0;0;0ma"
         "\x1b[38;2;255;255;255;48;2;0;0;170mb"
         "\x1b[38;2;170;170;170;48;2;0;0;0mcd"
         "\x1b[2;1Hef\x1b[38;2;85;85;85;48;2;0;0;0mg"
         "\x1b[38;2;170;170;170;48;2;0;0;0mh\x1b[?25l"},
        {"no colour at all", terminal_colour_mode::none,
         "\x1b[0m\x1b[2J\x1b[1;1Habcd\x1b[2;1Hefgh\x1b[?25l"},
    };
    for (const mode_case& test : cases) {
        EXPECT_EQ(first_page_in(test.mode), test.bytes) << test.name;
    }
}

// 0x4E is colour 14 on colour 4, which the 256 table maps to 227 and 124. Once the mode is
// switched to none, a colour-only change writes just the move and the glyph.
TEST(terminal_presenter, a_colour_change_alone_is_written_in_the_chosen_mode) {
    terminal_screen screen;
    screen.colour_mode = terminal_colour_mode::indexed_256;
    test_page page;
    written(screen, page);
    page.put(0, 3, 'd', 0x4E);  // yellow on red
    EXPECT_EQ(written(screen, page), "\x1b[1;4H\x1b[38;5;227;48;5;124md");
    screen.colour_mode = terminal_colour_mode::none;
    page.put(0, 3, 'd', 0x07);
    EXPECT_EQ(written(screen, page), "\x1b[1;4Hd");
}

TEST(terminal_presenter, the_text_colours_map_to_fixed_256_colour_entries) {
    // Nearest by squared RGB distance among the 6 x 6 x 6 cube (levels 0, 95, 135, 175, 215,
    // 255) and the greys 8, 18, ... 238; worked out by hand from those levels.
    const std::vector<std::int32_t> nearest{16,  19, 34, 37, 124, 127, 130, 248,
                                            240, 63, 83, 87, 203, 207, 227, 231};
    const std::vector<std::uint32_t> text_colours{
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (std::size_t colour = 0; colour < text_colours.size(); ++colour) {
        EXPECT_EQ(nearest_256_colour(text_colours[colour]), nearest[colour]) << colour;
    }
    // The theme's own entries are never chosen, not even for an exact match of theirs.
    EXPECT_EQ(nearest_256_colour(0x800000), 88);
    EXPECT_EQ(nearest_256_colour(0xC0C0C0), 250);
}

TEST(terminal_presenter, the_colour_mode_follows_what_the_terminal_says) {
    using mode = terminal_colour_mode;
    struct choice_case {
        const char* name;
        terminal_environment environment;
        mode chosen;
    };
    // Each environment gives the terminal's name, COLORTERM, NO_COLOR and the terminfo colour
    // count, in that order; -1 means the count is unknown.
    const std::vector<choice_case> cases{
        {"a plain terminal", {"xterm", nullptr, nullptr, 8}, mode::ansi_16},
        {"no colours known", {"vt100", nullptr, nullptr, -1}, mode::ansi_16},
        {"terminfo has 256", {"screen", nullptr, nullptr, 256}, mode::indexed_256},
        {"terminfo has more", {"xterm-direct", nullptr, nullptr, 16777216}, mode::indexed_256},
        {"the name says 256", {"tmux-256color", nullptr, nullptr, -1}, mode::indexed_256},
        {"COLORTERM truecolor", {"xterm", "truecolor", nullptr, 8}, mode::direct_24},
        {"COLORTERM 24bit", {"xterm-256color", "24bit", nullptr, 256}, mode::direct_24},
        {"COLORTERM of another kind", {"xterm", "gnome-terminal", nullptr, 8}, mode::ansi_16},
        {"NO_COLOR wins", {"xterm-256color", "truecolor", "1", 256}, mode::none},
        {"NO_COLOR empty is not set", {"xterm-256color", nullptr, "", 256}, mode::indexed_256},
        {"nothing at all", {nullptr, nullptr, nullptr, -1}, mode::ansi_16},
    };
    // From the cases: a non-empty NO_COLOR beats everything; COLORTERM truecolor or 24bit gives
    // 24-bit; a count of 256 or more, or a name like tmux-256color, gives 256; anything else gives
    // 16.
    for (const choice_case& test : cases) {
        EXPECT_EQ(choose_colour_mode(test.environment), test.chosen) << test.name;
    }
}

TEST(terminal_presenter, colours_follow_the_ansi_order) {
    // The PC order swaps red and blue relative to ANSI, so colour 1 (blue) is 34 and colour 4
    // (red) is 31; colours 8 to 15 use the bright range, 90 to 97.
    const std::vector<std::int32_t> foregrounds{30, 34, 32, 36, 31, 35, 33, 37,
                                                90, 94, 92, 96, 91, 95, 93, 97};
    for (std::int32_t colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(ansi_foreground(colour), foregrounds[static_cast<std::size_t>(colour)]) << colour;
        // Backgrounds exist only for colours 0 to 7, each 10 above the matching foreground.
        EXPECT_EQ(ansi_background(colour & 7),
                  foregrounds[static_cast<std::size_t>(colour & 7)] + 10)
            << colour;
    }
}

}  // namespace
