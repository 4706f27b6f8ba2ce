// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/message_box_terminal.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/common/alert.h"

namespace {

// Black on light grey, as the PC's dialog boxes were.
constexpr std::uint8_t box_attribute = 0x70;

// Code page 437's double-line frame.
constexpr std::uint8_t top_left = 0xC9;
constexpr std::uint8_t top_right = 0xBB;
constexpr std::uint8_t bottom_left = 0xC8;
constexpr std::uint8_t bottom_right = 0xBC;
constexpr std::uint8_t horizontal = 0xCD;
constexpr std::uint8_t vertical = 0xBA;

constexpr std::string_view ok_buttons = "[ OK ]";
constexpr std::string_view yes_no_buttons = "[ Yes ]   [ No ]";

constexpr std::int32_t enter_code = 13;
constexpr std::int32_t escape_code = 27;

// Starts with one empty line, so empty text gives one blank line and a trailing '\n' adds an empty
// last line; "a\nb" gives two lines, and any '\r' is kept as a character.
std::vector<std::string> lines_of(const char* text) {
    std::vector<std::string> lines(1);
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += *c;
        }
    }
    return lines;
}

// True only when every bit of box_yes_no is set in type; any other type draws and answers as an OK
// box.
bool yes_no(std::uint32_t type) {
    return (type & box_yes_no) == box_yes_no;
}

}  // namespace

void draw_message_box(std::vector<std::uint8_t>& cells, std::int32_t columns, std::int32_t rows,
                      const char* text, const char* caption, std::uint32_t type) {
    const std::vector<std::string> lines = lines_of(text);
    const std::string_view buttons = yes_no(type) ? yes_no_buttons : ok_buttons;
    const std::string title = std::string(" ") + caption + " ";
    // The inner width is the widest of the button row, the title (the caption with a space on each
    // side) and the text lines.
    std::size_t inner = std::max(buttons.size(), title.size());
    for (const std::string& line : lines) {
        inner = std::max(inner, line.size());
    }
    // A frame and a blank column on each side.
    inner = std::min<std::size_t>(inner, static_cast<std::size_t>(std::max(columns - 4, 1)));
    // Height is the text lines plus the top edge, a blank row, the button row and the bottom edge;
    // for 3 lines that is 7 rows.
    const auto width = static_cast<std::int32_t>(inner) + 4;
    const auto height = static_cast<std::int32_t>(lines.size()) + 4;
    // Centred on the page, clamped to 0 when the box is larger than the page; for 25 rows and
    // height 7, top is 9.
    const std::int32_t left = std::max((columns - width) / 2, 0);
    const std::int32_t top = std::max((rows - height) / 2, 0);

    // Cells outside the page are dropped, so a box taller than the page is clipped; cells must
    // hold columns * rows * 2 bytes.
    auto put = [&](std::int32_t row, std::int32_t column, std::uint8_t character) {
        if (row < 0 || row >= rows || column < 0 || column >= columns) {
            return;
        }
        // Inside the page here, so neither is negative.
        const std::size_t at = static_cast<std::size_t>(row * columns + column) * 2;
        cells[at] = character;
        cells[at + 1] = box_attribute;
    };
    // Text is cut at inner characters, which is how long lines, a long title or a long caption are
    // cut.
    auto put_text = [&](std::int32_t row, std::int32_t column, std::string_view text_part) {
        for (std::size_t i = 0; i < text_part.size() && i < inner; ++i) {
            put(row, column + static_cast<std::int32_t>(i),
                static_cast<std::uint8_t>(text_part[i]));
        }
    };

    // Every cell of the rectangle is written, so the interior is blanked in the box colours before
    // the text goes over it.
    for (std::int32_t r = 0; r < height; ++r) {
        const bool edge_row = r == 0 || r == height - 1;
        for (std::int32_t c = 0; c < width; ++c) {
            const bool edge_column = c == 0 || c == width - 1;
            std::uint8_t character = ' ';
            if (edge_row && edge_column) {
                character = r == 0 ? (c == 0 ? top_left : top_right)
                                   : (c == 0 ? bottom_left : bottom_right);
            } else if (edge_row) {
                character = horizontal;
            } else if (edge_column) {
                character = vertical;
            }
            put(top + r, left + c, character);
        }
    }
    const auto title_width = static_cast<std::int32_t>(std::min(title.size(), inner));
    // The title overwrites the top edge, centred; a caption "Error" gives " Error " of 7 cells,
    // which starts 6 cells in on a box 20 wide.
    put_text(top, left + (width - title_width) / 2, title);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        put_text(top + 1 + static_cast<std::int32_t>(i), left + 2, lines[i]);
    }
    const auto buttons_width = static_cast<std::int32_t>(std::min(buttons.size(), inner));
    // The buttons go on the second-to-last row, below the blank row that follows the text.
    put_text(top + height - 2, left + (width - buttons_width) / 2, buttons);
}

std::int32_t message_box_answer(const terminal_key& key, std::uint32_t type) {
    if (key.code == enter_code) {
        return yes_no(type) ? answer_yes : answer_ok;
    }
    // An OK box takes Escape as OK as well and ignores every other key.
    if (!yes_no(type)) {
        return key.code == escape_code ? answer_ok : answer_failed;
    }
    // Y and N are matched in either case.
    if (key.code == 'y' || key.code == 'Y') {
        return answer_yes;
    }
    if (key.code == 'n' || key.code == 'N') {
        return answer_no;
    }
    return answer_failed;
}
