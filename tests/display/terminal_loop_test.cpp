// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/terminal_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/common/low_memory.h"
#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/window_key_events.h"
#include "runtime/platform/message_box_terminal.h"
#include "runtime/screen/image.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/screen_text.h"

namespace {

struct delivery_case {
    const char* name;
    terminal_key key;
    std::vector<std::int32_t> hits;
    std::vector<keystroke> keystrokes;
};

using terminal_delivery = headless_keyboard;

// The hits and keystrokes are those the window's key events give for the same keys.
TEST_F(terminal_delivery, keys_reach_the_queues_as_the_window_delivers_them) {
    const std::vector<delivery_case> cases{
        {"a", {'a', 0}, {97, -97}, {{97, 30}}},
        {"A", {'A', 0}, {65, -65}, {{65, 30}}},
        {"Enter", {13, 0}, {13, -13}, {{13, 28}}},
        {"Backspace", {8, 0}, {8, -8}, {{8, 14}}},
        {"Ctrl+A", {'a', modifier_ctrl}, {100306, 97, -97, -100306}, {{1, 30}}},
        {"Ctrl+Enter", {13, modifier_ctrl}, {100306, 13, -13, -100306}, {{10, 28}}},
        {"Alt+X", {'x', modifier_alt}, {100308, 120, -120, -100308}, {{0, 45}}},
        {"Up", {0x4800, 0}, {18432, -18432}, {{0, 72}}},
        {"Shift+F1", {0x3B00, modifier_shift}, {100304, 0x3B00, -0x3B00, -100304}, {{0, 0x54}}},
        {"Shift+Tab", {9, modifier_shift}, {100304, 9, -9, -100304}, {{0, 0x0F}}},
        {"Ctrl+F12", {0x8600, modifier_ctrl}, {100306, 0x8600, -0x8600, -100306}, {{0, 0x8A}}},
        {"Delete", {delete_key, 0}, {0x5300, -0x5300}, {{0, 83}}},
        {"Escape", {27, 0}, {27, -27}, {{27, 1}}},
    };
    // Each case starts from an empty hit queue and an empty keystroke buffer, so the comparison
    // sees only what this one key added.
    for (const delivery_case& test : cases) {
        clear_key_hit_queue();
        // Setting the head to the tail empties the keystroke buffer kept in low memory without
        // touching the stored bytes.
        low_memory[key_buffer_head_offset] = low_memory[key_buffer_tail_offset];
        deliver_terminal_key(test.key);
        EXPECT_EQ(queued_hits(), test.hits) << test.name;
        EXPECT_EQ(buffered_keystrokes(), test.keystrokes) << test.name;
    }
}

// The break key sets program_done to 1 and queues only its release, not a press.
TEST_F(terminal_delivery, ctrl_c_ends_the_program_like_break) {
    deliver_terminal_key({break_key, 0});
    // program_done is shared state, so the value read here is the one the delivery just stored.
    EXPECT_EQ(program_done.load(), 1);
    EXPECT_EQ(queued_hits(), (std::vector<std::int32_t>{-break_key}));
}

// The pause key sets bit 0 of suspended, and any later key clears it again.
TEST_F(terminal_delivery, ctrl_s_holds_the_program_until_the_next_key) {
    deliver_terminal_key({pause_key, 0});
    EXPECT_EQ(suspended.load() & 1, 1);
    deliver_terminal_key({'a', 0});
    EXPECT_EQ(suspended.load() & 1, 0);
    // The key that resumes is swallowed; only its release is queued.
    EXPECT_EQ(queued_hits(), (std::vector<std::int32_t>{-pause_key, -97}));
    EXPECT_TRUE(buffered_keystrokes().empty());
}

// Frames made for the terminal: the page's cells and cursor, no pixels.
class cell_frames : public headless_screen {
protected:
    // The frame counter is reset to 0 so that every test starts in blink phase 0, and cell frames
    // are switched on after the base setup.
    void SetUp() override {
        headless_screen::SetUp();
        initialise_frame_slots();
        frame_counter.store(0);
        frames_carry_cells.store(true);
    }
    // frames_carry_cells is shared and atomic, so it is switched off again here; otherwise it
    // would stay on for any test that runs after this fixture.
    void TearDown() override { frames_carry_cells.store(false); }
};

// Two bytes per cell, character then attribute, so an 80 x 25 page is 4000 bytes; the page's
// cursor at 5, 3 comes out as column 4, row 2, one less on each axis.
TEST_F(cell_frames, a_frame_carries_the_page_cells_and_cursor_without_pixels) {
    image_record& page = image_at(display_page.load());
    page.data[0] = 'Q';
    page.data[1] = 0x1E;
    page.cursor_x = 5;
    page.cursor_y = 3;
    page.cursor_visible = 1;
    produce_frame();
    const frame_slot* frame = newest_frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pixels, nullptr);
    EXPECT_EQ(frame->cells.columns, 80);
    EXPECT_EQ(frame->cells.rows, 25);
    ASSERT_EQ(frame->cells.data.size(), 80u * 25u * 2u);
    EXPECT_EQ(frame->cells.data[0], 'Q');
    EXPECT_EQ(frame->cells.data[1], 0x1E);
    // The third byte is the second cell's character: only the first cell was written, so the rest
    // of the page reads as blanks.
    EXPECT_EQ(frame->cells.data[2], ' ');
    EXPECT_EQ(frame->cells.cursor_column, 4);
    EXPECT_EQ(frame->cells.cursor_row, 2);
    EXPECT_EQ(frame->cells.cursor_visible, 1);
    EXPECT_EQ(frame->cells.blink_phase, 0);
}

// Producing twice from the same page keeps the newest frame's sequence number unchanged, which is
// how the test sees that no frame was made.
TEST_F(cell_frames, an_unchanged_page_makes_no_frame_and_a_change_makes_one) {
    produce_frame();
    const std::int64_t first = newest_frame()->sequence.load();
    produce_frame();
    EXPECT_EQ(newest_frame()->sequence.load(), first);
    // Offset 2 * 81 is the character of cell 81, which is row 1, column 1 on an 80-column page.
    image_at(display_page.load()).data[2 * 81] = 'Z';
    produce_frame();
    const frame_slot* changed = newest_frame();
    EXPECT_GT(changed->sequence.load(), first);
    EXPECT_EQ(changed->cells.data[2 * 81], 'Z');
}

TEST_F(cell_frames, the_blink_phase_makes_a_frame_that_carries_it) {
    // Only a page with something blinking looks different in the other phase.
    image_at(display_page.load()).data[1] = 0x87;
    // The first frame is made in phase 0; with the counter at 8 the next frame carries phase 1, so
    // it differs and gets a new sequence number.
    produce_frame();
    const std::int64_t first = newest_frame()->sequence.load();
    frame_counter.store(8);
    produce_frame();
    EXPECT_GT(newest_frame()->sequence.load(), first);
    EXPECT_EQ(newest_frame()->cells.blink_phase, 1);
}

// The rows of a page of cells as text, trailing blanks kept.
std::vector<std::string> page_rows(const std::vector<std::uint8_t>& cells, std::int32_t columns,
                                   std::int32_t rows) {
    // Reads only the even bytes, the characters, and skips the attributes; on a 30-column page,
    // row 1, column 2 is byte (1 * 30 + 2) * 2 = 64.
    std::vector<std::string> text;
    for (std::int32_t r = 0; r < rows; ++r) {
        std::string row;
        for (std::int32_t c = 0; c < columns; ++c) {
            row += static_cast<char>(cells[static_cast<std::size_t>(r * columns + c) * 2]);
        }
        text.push_back(row);
    }
    return text;
}

// On a 30 x 9 page the 20-wide box leaves 5 columns on each side; it takes rows 1 to 6, leaving
// one row above it and two below.
TEST(terminal_message_box, a_framed_box_in_the_middle_of_the_page) {
    const std::int32_t columns = 30;
    const std::int32_t rows = 9;
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(columns) * rows * 2, 0);
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = '.';
        cells[i + 1] = 0x07;
    }
    draw_message_box(cells, columns, rows, "Line: 7\nContinue?", "Error #5", box_yes_no);
    const std::string edge(18, '\xCD');
    const std::vector<std::string> expected{
        "..............................",       ".....\xC9" + edge + "\xBB.....",
        ".....\xBA Line: 7          \xBA.....", ".....\xBA Continue?        \xBA.....",
        ".....\xBA                  \xBA.....", ".....\xBA [ Yes ]   [ No ] \xBA.....",
        ".....\xC8" + edge + "\xBC.....",       "..............................",
        "..............................",
    };
    std::vector<std::string> drawn = page_rows(cells, columns, rows);
    // The caption stands in the top edge.
    EXPECT_EQ(drawn[1].substr(10, 10), " Error #5 ");
    // The 10-character caption starts at column 10 of the 30, so it is centred. Once the caption
    // has been checked it is put back as edge, so that the whole page can be compared in one go.
    drawn[1].replace(10, 10, std::string(10, '\xCD'));
    EXPECT_EQ(drawn, expected);
    // The box's left edge in row 2 gets attribute 0x70, while the cell just outside it keeps the
    // page's 0x07.
    EXPECT_EQ(cells[(2 * columns + 5) * 2 + 1], 0x70);
    EXPECT_EQ(cells[(2 * columns + 4) * 2 + 1], 0x07);
}

// The box fills all 20 columns; with two borders and one space of padding on each side, the
// 50-character line is cut to 16.
TEST(terminal_message_box, long_lines_are_cut_to_the_page) {
    const std::int32_t columns = 20;
    const std::int32_t rows = 5;
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(columns) * rows * 2, ' ');
    draw_message_box(cells, columns, rows, std::string(50, 'x').c_str(), "Alert", box_ok);
    const std::vector<std::string> drawn = page_rows(cells, columns, rows);
    EXPECT_EQ(drawn[1], "\xBA " + std::string(16, 'x') + " \xBA");
    // The OK button is centred in the 18 columns inside the borders, with 6 blanks on each side.
    EXPECT_EQ(drawn[3], "\xBA      [ OK ]      \xBA");
    EXPECT_EQ(drawn[4].substr(0, 1), "\xC8");
}

struct answer_case {
    const char* name;
    terminal_key key;
    std::uint32_t type;
    std::int32_t answer;
};

TEST(terminal_message_box, keys_answer_the_box) {
    // Enter answers either kind of box. Escape answers only an OK box. y and n work in either
    // case, but only on a Yes/No box, and adding box_system_modal does not change any answer.
    const std::vector<answer_case> cases{
        {"Enter on OK", {13, 0}, box_ok, answer_ok},
        {"Escape on OK", {27, 0}, box_ok, answer_ok},
        {"y on OK", {'y', 0}, box_ok, answer_failed},
        {"Enter on Yes/No", {13, 0}, box_yes_no | box_system_modal, answer_yes},
        {"y", {'y', 0}, box_yes_no, answer_yes},
        {"Y", {'Y', 0}, box_yes_no, answer_yes},
        {"n", {'n', 0}, box_yes_no, answer_no},
        {"N", {'N', 0}, box_yes_no | box_system_modal, answer_no},
        {"Escape on Yes/No", {27, 0}, box_yes_no, answer_failed},
        {"another letter", {'q', 0}, box_yes_no, answer_failed},
    };
    for (const answer_case& test : cases) {
        EXPECT_EQ(message_box_answer(test.key, test.type), test.answer) << test.name;
    }
}

}  // namespace
