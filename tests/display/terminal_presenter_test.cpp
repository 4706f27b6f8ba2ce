#include "runtime/display/terminal_presenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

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

    void put(std::int32_t row, std::int32_t column, std::uint8_t character,
             std::uint8_t attribute = grey_on_black) {
        const std::size_t at = (static_cast<std::size_t>(row) * columns + column) * 2;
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

    const terminal_page& view() {
        page.cells = cells.data();
        return page;
    }
};

std::string written(terminal_screen& screen, test_page& page) {
    std::string out;
    write_page(screen, page.view(), out);
    return out;
}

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
    for (const change_case& test : cases) {
        terminal_screen screen;
        test_page before;
        test.before(before);
        written(screen, before);
        test_page after;
        test.after(after);
        EXPECT_EQ(written(screen, after), test.bytes) << test.name;
        EXPECT_EQ(written(screen, after), "") << test.name << ", written twice";
    }
}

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

TEST(terminal_presenter, an_invalidated_screen_is_drawn_whole_again) {
    terminal_screen screen;
    test_page page;
    page.show_cursor(1, 1);
    const std::string first = written(screen, page);
    invalidate_screen(screen);
    EXPECT_EQ(written(screen, page), first);
}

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
    EXPECT_EQ(written(screen, page),
              "\x1b[0m\x1b[2J\x1b[1;1H\x1b[37;40mabcd\x1b[2;1Hefgh\x1b[?25l");
}

TEST(terminal_presenter, colours_follow_the_ansi_order) {
    const std::vector<std::int32_t> foregrounds{30, 34, 32, 36, 31, 35, 33, 37,
                                                90, 94, 92, 96, 91, 95, 93, 97};
    for (std::int32_t colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(ansi_foreground(colour), foregrounds[static_cast<std::size_t>(colour)]) << colour;
        EXPECT_EQ(ansi_background(colour & 7),
                  foregrounds[static_cast<std::size_t>(colour & 7)] + 10)
            << colour;
    }
}

}  // namespace
