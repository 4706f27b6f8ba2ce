// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/frame_producer.h"
#include "runtime/core/frame_hold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/fonts.h"
#include "runtime/display/presentation.h"
#include "runtime/screen/image.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/screen_text.h"

namespace {

// Opaque ARGB black and light grey, the colours attribute 0x07 draws, light grey on black, as
// palette entries 0 and 7 give them.
constexpr std::uint32_t black = 0xFF000000u;
constexpr std::uint32_t light_grey = 0xFFAAAAAAu;

// The runtime's screen without threads or window, frame slots ready, blink phase 0.
class frame_producer : public headless_screen {
protected:
    // The slots are reset after the screen, so each test starts with all slots free; frame_counter
    // 0 puts blinking cells in their visible phase.
    void SetUp() override {
        headless_screen::SetUp();
        initialise_frame_slots();
        frame_counter.store(0);
    }
};

// The page drawn is the image whose handle display_page holds at the moment of the call.
image_record& shown_page() {
    return image_at(display_page.load());
}

// Writes a cell of the display page, 1-based row and column.
void put_cell(std::int32_t row, std::int32_t column, std::uint8_t character,
              std::uint8_t attribute) {
    // Each cell is two bytes, character then attribute, at cell index (row - 1) * width + (column
    // - 1): row 25, column 80 of an 80-wide page is cell 1999, bytes 3998 and 3999.
    image_record& page = shown_page();
    const auto index = static_cast<std::size_t>((row - 1) * page.width + (column - 1));
    page.data[index * 2] = character;
    page.data[index * 2 + 1] = attribute;
}

std::vector<std::uint32_t> frame_pixels(const frame_slot& slot) {
    // A copy, so later passes that reuse the slot cannot change what the test compares.
    return std::vector<std::uint32_t>(slot.pixels, slot.pixels + slot.width * slot.height);
}

// The pixels of one cell (0-based row and column) of a frame, row after row.
std::vector<std::uint32_t> cell_pixels(const frame_slot& slot, std::int32_t row,
                                       std::int32_t column, std::int32_t cell_width,
                                       std::int32_t cell_height) {
    // The cell's top-left pixel lies at y = row * cell_height and x = column * cell_width in a
    // frame slot.width pixels wide: row 4, column 9 of an 8 x 16 font starts at pixel (72, 64).
    std::vector<std::uint32_t> pixels;
    for (std::int32_t y = 0; y < cell_height; ++y) {
        for (std::int32_t x = 0; x < cell_width; ++x) {
            pixels.push_back(
                slot.pixels[(row * cell_height + y) * slot.width + column * cell_width + x]);
        }
    }
    return pixels;
}

// What a cell should look like, drawn from the glyph table independently of the producer.
std::vector<std::uint32_t> expected_cell(std::uint32_t font, std::uint8_t character,
                                         std::uint32_t foreground, std::uint32_t background) {
    // Ink takes the foreground and every other pixel the background, over the whole cell of the
    // font.
    const glyph_view glyph = glyph_for(font, character);
    std::vector<std::uint32_t> pixels;
    for (std::int32_t y = 0; y < glyph.cell_height; ++y) {
        for (std::int32_t x = 0; x < glyph.cell_width; ++x) {
            pixels.push_back(glyph_ink(font, character, x, y) ? foreground : background);
        }
    }
    return pixels;
}

// Every cell of a frame against the page as drawn with blink phase 0 and no cursor.
void expect_frame_shows_page(const frame_slot& slot, const image_record& page) {
    // The cell size comes from code 0 of the page's font; an 80 x 25 page in the 8 x 16 font must
    // give 640 x 400.
    const glyph_view metrics = glyph_for(page.font, 0);
    ASSERT_EQ(slot.width, page.width * metrics.cell_width);
    ASSERT_EQ(slot.height, page.height * metrics.cell_height);
    for (std::int32_t r = 0; r < page.height; ++r) {
        for (std::int32_t c = 0; c < page.width; ++c) {
            const auto index = static_cast<std::size_t>(r * page.width + c);
            const std::uint8_t character = page.data[index * 2];
            const std::uint8_t attribute = page.data[index * 2 + 1];
            // The foreground is the attribute's low 4 bits and the background bits 4 to 6; bit 7
            // is ignored, which matches a blinking cell only in phase 0. With 0x1E the cell is
            // entry 14 on entry 1.
            ASSERT_EQ(cell_pixels(slot, r, c, metrics.cell_width, metrics.cell_height),
                      expected_cell(page.font, character, page.palette[attribute & 15],
                                    page.palette[(attribute >> 4) & 7]))
                << "cell at row " << r + 1 << " column " << c + 1;
        }
    }
}

// Rows of a cell as '#' (the colour given) and '.' (anything else), one char per row.
std::string row_pattern(const frame_slot& slot, std::int32_t row, std::int32_t column,
                        std::int32_t cell_width, std::int32_t cell_height, std::uint32_t colour) {
    std::string pattern;
    const std::vector<std::uint32_t> pixels =
        cell_pixels(slot, row, column, cell_width, cell_height);
    for (std::int32_t y = 0; y < cell_height; ++y) {
        // A row counts as filled only when every pixel equals the colour, so a partly drawn row
        // reads as '.'.
        bool filled = true;
        for (std::int32_t x = 0; x < cell_width; ++x) {
            filled = filled && pixels[static_cast<std::size_t>(y * cell_width + x)] == colour;
        }
        pattern += filled ? '#' : '.';
    }
    return pattern;
}

// The frame thread's production passes as far as the producer is concerned: produce while
// automatic presentation is on, count the pass either way.
class frame_thread_stand_in {
public:
    // Any non-zero auto_display_state produces, -1 included; the counter moves on every pass, so
    // waiting on frame_counter waits for passes whether or not a frame was made.
    frame_thread_stand_in()
        : thread_([this] {
              while (stop_.load() == 0) {
                  if (auto_display_state.load() != 0) {
                      produce_frame();
                  }
                  frame_counter.fetch_add(1);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~frame_thread_stand_in() { stop(); }
    // Joining only while joinable lets a test stop the thread early and the destructor call stop
    // again.
    void stop() {
        stop_.store(1);
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::atomic<std::int32_t> stop_{0};
    std::thread thread_;
};

// The presentation's side of the slots, as fast as it can go: the window's own hand-off.
class presenter_stand_in {
public:
    // Takes frames in a tight loop with no pause, moving slots on as often as it can.
    presenter_stand_in()
        : thread_([this] {
              while (stop_.load() == 0) {
                  bool new_frame = false;
                  take_newest_frame(&new_frame);
              }
          }) {}
    ~presenter_stand_in() {
        stop_.store(1);
        thread_.join();
    }

private:
    std::atomic<std::int32_t> stop_{0};
    std::thread thread_;
};

// Waits with no time limit for the counter to grow by passes from its value now.
void wait_for_passes(std::int32_t passes) {
    const std::int32_t target = frame_counter.load() + passes;
    while (frame_counter.load() < target) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

// Text at the top, a cell in the last corner and one in the middle, so the check covers the whole
// 640 x 400 frame.
TEST_F(frame_producer, first_frame_draws_every_cell_at_640_by_400) {
    print_text("GREASE ON THE GRAVEL", true);
    put_cell(25, 80, 219, 0x1E);
    put_cell(13, 40, 176, 0x4F);

    produce_frame();

    // The highest free slot is taken first.
    EXPECT_EQ(frame_slots[2].state.load(), slot_ready);
    // The first frame takes sequence 1 and frame_sequence moves on to 2; compare_valid becomes 1,
    // so later passes may compare against this frame.
    EXPECT_EQ(frame_slots[2].sequence.load(), 1);
    EXPECT_EQ(last_produced.load(), 1);
    EXPECT_EQ(frame_sequence.load(), 2);
    EXPECT_EQ(compare_valid.load(), 1);
    EXPECT_EQ(frame_slots[2].width, 640);
    EXPECT_EQ(frame_slots[2].height, 400);
    // Room for at least 4 bytes per pixel of 640 x 400.
    EXPECT_GE(frame_slots[2].capacity, 640 * 400 * 4);
    expect_frame_shows_page(frame_slots[2], shown_page());
}

TEST_F(frame_producer, unchanged_page_gives_no_frame_but_last_produced_advances) {
    produce_frame();
    ASSERT_EQ(last_produced.load(), 1);

    // With nothing changed no slot is filled, yet the pass uses sequence 2, so last_produced is 2
    // and frame_sequence 3 while slot 2 stays the newest frame.
    produce_frame();

    EXPECT_EQ(last_produced.load(), 2);
    EXPECT_EQ(frame_sequence.load(), 3);
    EXPECT_EQ(frame_slots[2].state.load(), slot_ready);
    EXPECT_EQ(frame_slots[1].state.load(), slot_free);
    EXPECT_EQ(frame_slots[0].state.load(), slot_free);
    EXPECT_EQ(newest_frame(), &frame_slots[2]);
}

TEST_F(frame_producer, one_changed_cell_redraws_only_that_cell) {
    print_text("HELLO", false);
    produce_frame();
    frame_slot& first = frame_slots[2];
    // A mark in another cell of the previous frame: an incremental frame carries it over,
    // a full redraw would paint over it.
    first.pixels[(10 * 16 + 3) * 640 + 20 * 8 + 2] = 0xFF123456u;
    const std::vector<std::uint32_t> before = frame_pixels(first);

    // Row 5, column 10 is 0-based cell (4, 9), the only cell the loop below allows to differ.
    put_cell(5, 10, 'Z', 0x0C);
    produce_frame();

    // The second frame goes to slot 1, the highest slot still free, and starts from slot 2's
    // pixels.
    ASSERT_EQ(newest_frame(), &frame_slots[1]);
    const frame_slot& second = frame_slots[1];
    const std::vector<std::uint32_t> after = frame_pixels(second);
    ASSERT_EQ(after.size(), before.size());
    std::int32_t differing_outside = 0;
    for (std::int32_t y = 0; y < 400; ++y) {
        for (std::int32_t x = 0; x < 640; ++x) {
            const bool in_cell = y / 16 == 4 && x / 8 == 9;
            const auto at = static_cast<std::size_t>(y * 640 + x);
            if (!in_cell && after[at] != before[at]) {
                ++differing_outside;
            }
        }
    }
    EXPECT_EQ(differing_outside, 0);
    // Attribute 0x0C gives entry 12 on entry 0.
    EXPECT_EQ(cell_pixels(second, 4, 9, 8, 16),
              expected_cell(16, 'Z', palette_256[12], palette_256[0]));
}

TEST_F(frame_producer, software_layer_out_of_the_drawing_order_is_not_redrawn) {
    produce_frame();
    // With the first drawing-order entry set to 0 the changed cell is not drawn: no frame is made,
    // though the pass is counted.
    layer_order[0] = 0;
    put_cell(1, 1, 'X', 0x07);
    produce_frame();
    EXPECT_EQ(newest_frame()->sequence.load(), 1);
    EXPECT_EQ(last_produced.load(), 2);

    // A comparison that is not possible still gives a frame.
    compare_valid.store(0);
    produce_frame();
    // Sequence 2 went to the skipped pass, so the full frame is number 3.
    EXPECT_EQ(newest_frame()->sequence.load(), 3);
    expect_frame_shows_page(*newest_frame(), shown_page());
}

TEST_F(frame_producer, slots_are_taken_highest_free_first_then_oldest_ready) {
    // No one takes frames, so every slot stays ready once used: three passes fill slots 2, 1 and
    // 0, then the oldest ready frame is reused, slot 2 with sequence 1, then slot 1 with sequence
    // 2.
    const std::array<std::int32_t, 5> expected_slot = {2, 1, 0, 2, 1};
    for (std::size_t pass = 0; pass < expected_slot.size(); ++pass) {
        // A different character in cell (1, 1) each pass, so every pass makes a frame.
        put_cell(1, 1, static_cast<std::uint8_t>('A' + pass), 0x07);
        produce_frame();
        const frame_slot* newest = newest_frame();
        ASSERT_NE(newest, nullptr);
        // The pointer difference from frame_slots gives the slot's index.
        EXPECT_EQ(newest - frame_slots, expected_slot[pass]) << "pass " << pass;
        EXPECT_EQ(newest->sequence.load(), static_cast<std::int64_t>(pass + 1));
        EXPECT_EQ(cell_pixels(*newest, 0, 0, 8, 16),
                  expected_cell(16, static_cast<std::uint8_t>('A' + pass), light_grey, black))
            << "pass " << pass;
    }
}

TEST_F(frame_producer, blinking_cell_vanishes_in_the_second_half_of_the_blink) {
    // Attribute 0x87 sets bit 7 on light grey over black.
    put_cell(3, 5, 'A', 0x87);
    const std::vector<std::uint32_t> shown = expected_cell(16, 'A', light_grey, black);
    const std::vector<std::uint32_t> vanished = expected_cell(16, ' ', black, black);

    struct phase_case {
        std::int32_t counter;
        const std::vector<std::uint32_t>* pixels;
    };
    // The phase is frame_counter / 8: an even phase shows the cell, an odd one draws only its
    // background. Counter 31 gives phase 3, so the cell is gone; 15 gives the same phase as 8.
    const std::array<phase_case, 5> phases = {{
        {0, &shown},
        {8, &vanished},
        {15, &vanished},
        {16, &shown},
        {24 + 7, &vanished},
    }};
    std::int64_t produced = 0;
    for (const phase_case& phase : phases) {
        frame_counter.store(phase.counter);
        produce_frame();
        const frame_slot* newest = newest_frame();
        ASSERT_NE(newest, nullptr);
        // Only the counter-15 pass repeats the phase before it, so only there may the sequence
        // stay the same.
        if (newest->sequence.load() == produced) {
            // Same phase as before: nothing changed, no frame.
            EXPECT_EQ(phase.counter, 15);
        }
        produced = newest->sequence.load();
        EXPECT_EQ(cell_pixels(*newest, 2, 4, 8, 16), *phase.pixels)
            << "frame_counter " << phase.counter;
    }
}

TEST_F(frame_producer, attribute_colours_come_from_the_page_palette) {
    // 0x1E is entry 14 on entry 1, 0x08 entry 8 on entry 0 and 0x70 entry 0 on entry 7; the full
    // block shows only its foreground and the space only its background.
    put_cell(1, 1, 'A', 0x1E);
    put_cell(1, 2, 219, 0x08);
    put_cell(1, 3, ' ', 0x70);
    produce_frame();
    const frame_slot& frame = *newest_frame();
    // Row 2 of the 8 x 16 'A' is 0x10: pixel 3 is ink, pixel 0 is not.
    EXPECT_EQ(frame.pixels[2 * 640 + 3], 0xFFFFFF55u);
    EXPECT_EQ(frame.pixels[2 * 640 + 0], 0xFF0000AAu);
    EXPECT_EQ(cell_pixels(frame, 0, 1, 8, 16), std::vector<std::uint32_t>(128, 0xFF555555u));
    EXPECT_EQ(cell_pixels(frame, 0, 2, 8, 16), std::vector<std::uint32_t>(128, light_grey));
}

TEST_F(frame_producer, palette_change_redraws_every_cell) {
    put_cell(1, 1, 219, 0x01);
    produce_frame();
    // A mark in the top-left pixel of the bottom-right cell of the first frame; only a full redraw
    // paints it black again.
    frame_slots[2].pixels[(24 * 16) * 640 + 79 * 8] = 0xFF123456u;

    // Changing entry 1, which cell (1, 1) uses, must redraw every cell, and so clears the mark
    // too.
    shown_page().palette[1] = 0xFF102030u;
    produce_frame();

    const frame_slot& frame = *newest_frame();
    EXPECT_EQ(cell_pixels(frame, 0, 0, 8, 16), std::vector<std::uint32_t>(128, 0xFF102030u));
    EXPECT_EQ(frame.pixels[(24 * 16) * 640 + 79 * 8], black);
}

TEST_F(frame_producer, cleared_compare_valid_redraws_in_the_new_font) {
    put_cell(2, 3, 'A', 0x07);
    produce_frame();

    // Font 8 with compare_valid cleared: 8 x 8 cells make 640 x 200; font 17 below has 16 x 16
    // cells, making 1280 x 400.
    shown_page().font = 8;
    compare_valid.store(0);
    produce_frame();

    const frame_slot& frame = *newest_frame();
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 200);
    expect_frame_shows_page(frame, shown_page());

    shown_page().font = 17;
    compare_valid.store(0);
    produce_frame();
    EXPECT_EQ(newest_frame()->width, 1280);
    EXPECT_EQ(newest_frame()->height, 400);
    expect_frame_shows_page(*newest_frame(), shown_page());
}

TEST_F(frame_producer, cursor_rows_by_start_stop_and_cell_height) {
    // The table shows that start and stop are not always row numbers of the cell: in a 16-line
    // cell 4..4 lands on row 14 and 2..4 on rows 12 to 14, while 0..3 covers rows 0 to 3, and the
    // 8- and 14-line cells take their own rows.
    struct cursor_case {
        std::uint32_t font;
        std::uint8_t start;
        std::uint8_t stop;
        const char* rows;  // '#' for a filled row, top row first
    };
    // clang-format off
    const std::vector<cursor_case> cases = {
        {16, 5, 0,   "................"},  // stop 0, start not 0: none
        {16, 0, 0,   "#..............."},
        {16, 6, 3,   "...#############"},  // 0 < stop < start: stop to the bottom
        {16, 20, 16, "................"},  // ... none when stop is below the cell
        {16, 2, 2,   "..#............."},
        {16, 4, 4,   "..............#."},  // the default: line 14 of a 16-line cell
        {16, 7, 7,   "..............#."},
        {16, 0, 3,   "####............"},
        {16, 1, 2,   ".##............."},
        {16, 0, 31,  "################"},
        {16, 1, 4,   ".###############"},
        {16, 2, 3,   "..##............"},
        {16, 2, 4,   "............###."},
        {16, 2, 5,   "..##############"},
        {16, 3, 4,   ".............##."},
        {16, 6, 7,   ".............##."},
        {16, 3, 5,   "............###."},
        {16, 13, 15, "............###."},
        {16, 3, 6,   "........########"},
        {16, 10, 31, "........########"},
        {8, 4, 4,    ".......#"},
        {8, 6, 7,    "......##"},
        {8, 2, 4,    ".....###"},
        {8, 3, 6,    "....####"},
        {8, 6, 3,    "...#####"},
        {8, 0, 31,   "########"},
        {8, 9, 8,    "........"},
        {14, 4, 4,   ".............#"},
        {14, 2, 4,   "...........###"},
        {14, 3, 6,   ".......#######"},
        {17, 0, 2,   "###............."},
    };
    // clang-format on
    image_record& page = shown_page();
    page.cursor_visible = 1;
    // The cursor sits at column 7, row 3, counted from 1, which is cell (2, 6) below; counter 8 is
    // the phase in which a cursor is drawn.
    page.cursor_x = 7;
    page.cursor_y = 3;
    frame_counter.store(8);
    for (const cursor_case& sample : cases) {
        page.font = sample.font;
        page.cursor_start = sample.start;
        page.cursor_stop = sample.stop;
        // Each case clears compare_valid, so a full frame is drawn in that case's font.
        compare_valid.store(0);
        produce_frame();
        const frame_slot* frame = newest_frame();
        ASSERT_NE(frame, nullptr);
        const glyph_view metrics = glyph_for(sample.font, 0);
        // Reads the cursor cell with the font's own cell size, one character per pixel row.
        EXPECT_EQ(row_pattern(*frame, 2, 6, metrics.cell_width, metrics.cell_height, light_grey),
                  sample.rows)
            << "font " << sample.font << " start " << int{sample.start} << " stop "
            << int{sample.stop};
    }
}

TEST_F(frame_producer, cursor_blinks_and_moves_with_incremental_frames) {
    image_record& page = shown_page();
    page.cursor_visible = 1;
    page.cursor_start = 0;
    page.cursor_stop = 31;
    page.cursor_x = 10;
    page.cursor_y = 4;
    const std::string full(16, '#');
    const std::string none(16, '.');

    // Phase 8 shows the cursor, so the moves below can be seen; at 16 it is hidden.
    frame_counter.store(8);
    produce_frame();
    EXPECT_EQ(row_pattern(*newest_frame(), 3, 9, 8, 16, light_grey), full);

    page.cursor_x = 11;
    produce_frame();
    // The incremental frame must clear the old cursor cell as well as draw the new one.
    EXPECT_EQ(row_pattern(*newest_frame(), 3, 9, 8, 16, light_grey), none);
    EXPECT_EQ(row_pattern(*newest_frame(), 3, 10, 8, 16, light_grey), full);

    frame_counter.store(16);
    produce_frame();
    EXPECT_EQ(row_pattern(*newest_frame(), 3, 10, 8, 16, light_grey), none);
}

TEST_F(frame_producer, cursor_shown_hidden_or_reshaped_within_one_phase) {
    image_record& page = shown_page();
    page.cursor_x = 10;
    page.cursor_y = 4;
    page.cursor_start = 0;
    page.cursor_stop = 31;
    frame_counter.store(8);
    produce_frame();
    // Before cursor_visible is set no cursor is drawn even in phase 8; each change after it makes
    // a new frame within the same phase.
    EXPECT_EQ(row_pattern(*newest_frame(), 3, 9, 8, 16, light_grey), std::string(16, '.'));

    page.cursor_visible = 1;
    produce_frame();
    EXPECT_EQ(row_pattern(*newest_frame(), 3, 9, 8, 16, light_grey), std::string(16, '#'));

    page.cursor_start = 4;
    page.cursor_stop = 4;
    produce_frame();
    EXPECT_EQ(row_pattern(*newest_frame(), 3, 9, 8, 16, light_grey), "..............#.");

    page.cursor_visible = 0;
    produce_frame();
    EXPECT_EQ(row_pattern(*newest_frame(), 3, 9, 8, 16, light_grey), std::string(16, '.'));
}

// cursor_x 80 is the last column; with wrap_pending 2 the cursor is drawn at the start of the next
// row, but on row 25 it stays on the last cell, and states 1 and 0 leave it where it is.
TEST_F(frame_producer, pending_wrap_shows_the_cursor_on_the_next_row_except_on_the_last) {
    struct wrap_case {
        const char* name;
        std::int16_t row;
        std::uint8_t wrap_pending;
        std::int32_t shown_row;     // 0-based
        std::int32_t shown_column;  // 0-based
    };
    const std::array<wrap_case, 4> cases = {{
        {"state 2 inside the page", 5, 2, 5, 0},
        {"state 2 on the last row", 25, 2, 24, 79},
        {"state 1 stays on the last column", 5, 1, 4, 79},
        {"no wrap", 5, 0, 4, 79},
    }};
    image_record& page = shown_page();
    page.cursor_visible = 1;
    page.cursor_start = 0;
    page.cursor_stop = 31;
    frame_counter.store(8);
    for (const wrap_case& sample : cases) {
        page.cursor_x = 80;
        page.cursor_y = sample.row;
        page.wrap_pending = sample.wrap_pending;
        compare_valid.store(0);
        produce_frame();
        const frame_slot& frame = *newest_frame();
        std::int32_t cursor_cells = 0;
        for (std::int32_t r = 0; r < 25; ++r) {
            for (std::int32_t c = 0; c < 80; ++c) {
                // A full cursor fills all 16 rows, so exactly one such cell must be found, at the
                // expected place.
                if (row_pattern(frame, r, c, 8, 16, light_grey) == std::string(16, '#')) {
                    ++cursor_cells;
                    EXPECT_EQ(r, sample.shown_row) << sample.name;
                    EXPECT_EQ(c, sample.shown_column) << sample.name;
                }
            }
        }
        EXPECT_EQ(cursor_cells, 1) << sample.name;
    }
}

TEST_F(frame_producer, hidden_cursor_is_not_drawn) {
    image_record& page = shown_page();
    page.cursor_visible = 0;
    page.cursor_start = 0;
    page.cursor_stop = 31;
    frame_counter.store(8);
    produce_frame();
    EXPECT_EQ(row_pattern(*newest_frame(), 0, 0, 8, 16, light_grey), std::string(16, '.'));
}

TEST_F(frame_producer, missing_previous_frame_is_reported_and_the_frame_drawn_in_full) {
    // Alerts go to a list the test can read instead of a window.
    record_message_boxes();
    print_text("EVERY CELL", false);
    produce_frame();
    // As if the presentation had released every frame.
    frame_slots[2].state.store(slot_free);

    // The change asks for an incremental frame, but the slot holding the last frame is free, so
    // there is nothing to compare against.
    put_cell(2, 2, 'Q', 0x07);
    produce_frame();

    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Alert");
    EXPECT_EQ(boxes[0].text,
              "Text Screen Update: Failed to locate previous frame's data for comparison");
    // After the alert the whole page is drawn.
    expect_frame_shows_page(*newest_frame(), shown_page());
    set_message_box_handler(nullptr);
}

TEST_F(frame_producer, no_available_slot_is_reported_and_nothing_produced) {
    record_message_boxes();
    for (frame_slot& slot : frame_slots) {
        // Every slot held by the presentation: none is free or ready.
        slot.state.store(slot_shown);
    }
    // -1 is the state display_now leaves while it waits for a production.
    auto_display_state.store(-1);

    produce_frame();

    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Alert");
    EXPECT_EQ(boxes[0].text, "Software frame buffer: Failed to find available frame");
    EXPECT_EQ(last_produced.load(), 0);
    // No sequence is used when no slot is found.
    EXPECT_EQ(frame_sequence.load(), 1);
    // A waiting display_now keeps waiting for the next production.
    EXPECT_EQ(auto_display_state.load(), -1);
    set_message_box_handler(nullptr);
}

// With one producer and the presentation taking only finished frames, a slot is free or
// ready at every moment; a producer that reads the states while the presentation moves
// them on must still find one rather than report that none is available.
TEST_F(frame_producer, a_slot_is_found_while_the_presentation_moves_slots_on) {
    presenter_stand_in presenter;
    // A million claims against a presentation that keeps taking frames; each claimed slot is
    // marked ready with a rising sequence, as a finished frame would be, so there is always a
    // frame to take.
    for (std::int64_t sequence = 1; sequence <= 1000000; ++sequence) {
        const std::int32_t own = claim_slot();
        ASSERT_GE(own, 0) << "no slot for frame " << sequence;
        frame_slots[own].sequence.store(sequence);
        frame_slots[own].state.store(slot_ready);
    }
}

TEST_F(frame_producer, hidden_screen_or_missing_page_produces_nothing) {
    // A hidden screen ends the pass before any sequence is used.
    screen_hidden.store(1);
    produce_frame();
    EXPECT_EQ(last_produced.load(), 0);
    EXPECT_EQ(frame_sequence.load(), 1);
    screen_hidden.store(0);

    // With display page 0 the pass gets as far as a slot and a sequence before it stops, unlike
    // the hidden screen.
    display_page.store(0);
    produce_frame();
    // Abandoned: counted as produced, the slot given back.
    EXPECT_EQ(last_produced.load(), 1);
    EXPECT_EQ(newest_frame(), nullptr);
    for (const frame_slot& slot : frame_slots) {
        EXPECT_EQ(slot.state.load(), slot_free);
    }
}

TEST_F(frame_producer, pixel_pages_are_converted_and_skipped_when_unchanged) {
    // A 4 x 3 page of 32-bit pixels; each value already carries alpha and is copied unchanged, 12
    // pixels in 48 bytes.
    const std::int32_t true_colour = new_image(4, 3, 32);
    ASSERT_NE(true_colour, 0);
    image_record& pixels = image_at(true_colour);
    for (std::uint32_t i = 0; i < 12; ++i) {
        reinterpret_cast<std::uint32_t*>(pixels.data)[i] = 0xFF000000u | i * 0x010203u;
    }
    display_page.store(true_colour);
    produce_frame();
    const frame_slot* frame = newest_frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 4);
    EXPECT_EQ(frame->height, 3);
    EXPECT_EQ(std::memcmp(frame->pixels, pixels.data, 48), 0);

    produce_frame();
    EXPECT_EQ(newest_frame()->sequence.load(), 1) << "an unchanged 32-bit page is not redrawn";
    force_redraw.store(1);
    produce_frame();
    // Sequence 2 went to the skipped pass; force_redraw makes frame 3 and is cleared by it.
    EXPECT_EQ(newest_frame()->sequence.load(), 3) << "force_redraw redraws it";
    EXPECT_EQ(force_redraw.load(), 0);

    // A 3 x 2 page of one byte per pixel, each byte looked up in palette_256; compare_valid is
    // cleared because the page and its size change.
    const std::int32_t indexed = new_image(3, 2, 13);
    ASSERT_NE(indexed, 0);
    image_record& bytes = image_at(indexed);
    const std::array<std::uint8_t, 6> values = {0, 1, 14, 32, 56, 247};
    std::copy(values.begin(), values.end(), bytes.data);
    display_page.store(indexed);
    compare_valid.store(0);
    produce_frame();
    frame = newest_frame();
    EXPECT_EQ(frame->width, 3);
    EXPECT_EQ(frame->height, 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(frame->pixels[i], palette_256[values[i]]) << "pixel " << i;
    }
    // Unchanged bytes give no frame; changing entry 56, which pixel 4 uses, does.
    const std::int64_t sequence = frame->sequence.load();
    produce_frame();
    EXPECT_EQ(newest_frame()->sequence.load(), sequence);
    bytes.palette[56] = 0xFF010203u;
    produce_frame();
    EXPECT_EQ(newest_frame()->pixels[4], 0xFF010203u);
}

TEST_F(frame_producer, display_now_waits_for_the_frame_thread_then_produces_itself) {
    put_cell(1, 1, 'A', 0x07);
    // Automatic presentation starts on.
    ASSERT_EQ(auto_display_state.load(), 1);
    frame_thread_stand_in frame_thread;
    wait_for_passes(3);

    const std::int64_t before = last_produced.load();
    // display_now ends with a frame produced after the call and with automatic presentation off,
    // state 0.
    display_now();

    EXPECT_EQ(auto_display_state.load(), 0);
    EXPECT_GT(last_produced.load(), before);
    ASSERT_NE(newest_frame(), nullptr);
    EXPECT_EQ(cell_pixels(*newest_frame(), 0, 0, 8, 16), expected_cell(16, 'A', light_grey, black));

    // Automatic presentation is off: the frame thread leaves the page alone and the
    // second call produces on this thread.
    put_cell(1, 1, 'B', 0x07);
    const std::int64_t sequence = frame_sequence.load();
    display_now();
    EXPECT_EQ(last_produced.load(), sequence);
    EXPECT_EQ(newest_frame()->sequence.load(), sequence);
    EXPECT_EQ(cell_pixels(*newest_frame(), 0, 0, 8, 16), expected_cell(16, 'B', light_grey, black));

    // auto_display turns automatic presentation back on.
    auto_display();
    EXPECT_EQ(auto_display_state.load(), 1);
    frame_thread.stop();
}

TEST_F(frame_producer, display_now_returns_at_once_when_the_screen_is_hidden) {
    screen_hidden.store(1);
    // Nothing can be shown: the state stays 1 and nothing is made.
    display_now();
    EXPECT_EQ(auto_display_state.load(), 1);
    EXPECT_EQ(last_produced.load(), 0);
}

TEST_F(frame_producer, display_now_stops_waiting_once_shutdown_has_begun) {
    // No frame thread runs any more; the program thread must get to its event check.
    stop_requested.store(1);
    // It sets state -1 to wait, sees the stop and returns without a frame.
    display_now();
    EXPECT_EQ(auto_display_state.load(), -1);
}

TEST_F(frame_producer, frame_hold_stops_production_until_released) {
    threads_running.store(1);
    put_cell(1, 1, 'A', 0x07);
    frame_thread_stand_in frame_thread;
    wait_for_passes(3);

    hold_frame_production();
    EXPECT_EQ(frame_hold.load(), 2);
    const std::int64_t sequence = frame_sequence.load();
    const std::int64_t produced = last_produced.load();
    // While the hold stands the producer reads nothing of the page, so it may be changed.
    put_cell(1, 1, 'B', 0x07);
    // Five passes under the hold use no sequence and produce nothing.
    wait_for_passes(5);
    EXPECT_EQ(frame_sequence.load(), sequence);
    EXPECT_EQ(last_produced.load(), produced);

    release_frame_production();
    EXPECT_EQ(frame_hold.load(), 0);
    while (last_produced.load() == produced) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    frame_thread.stop();
    EXPECT_EQ(cell_pixels(*newest_frame(), 0, 0, 8, 16), expected_cell(16, 'B', light_grey, black));
}

TEST_F(frame_producer, frame_hold_is_not_requested_without_automatic_production) {
    // With no threads running, or with automatic presentation off, no hold is requested at all.
    threads_running.store(0);
    hold_frame_production();
    EXPECT_EQ(frame_hold.load(), 0);

    threads_running.store(1);
    auto_display_state.store(0);
    hold_frame_production();
    EXPECT_EQ(frame_hold.load(), 0);
    release_frame_production();
    EXPECT_EQ(frame_hold.load(), 0);
}

TEST_F(frame_producer, frame_hold_stops_waiting_once_shutdown_has_begun) {
    // The frame thread has left its loop and will grant nothing more.
    threads_running.store(1);
    // The request of 1 is left standing and never granted; the call returns anyway, and the
    // release clears it.
    stop_requested.store(1);
    hold_frame_production();
    EXPECT_EQ(frame_hold.load(), 1);
    release_frame_production();
    EXPECT_EQ(frame_hold.load(), 0);
}

TEST_F(frame_producer, producer_grants_a_pending_hold) {
    // A pending request of 1 is granted by the next pass instead of a frame being produced.
    frame_hold.store(1);
    produce_frame();
    EXPECT_EQ(frame_hold.load(), 2);
    EXPECT_EQ(last_produced.load(), 0) << "nothing is produced while the hold stands";
    EXPECT_EQ(frame_sequence.load(), 1);
}

namespace {

// A random pause of up to max_us microseconds, now and then none at all.
void random_stall(std::int32_t max_us) {
    // One generator per thread, seeded from its id. The pause is drawn from 0 to max_us and taken
    // only above half, so about half the calls return at once: with 400, only 201 to 400
    // microseconds are slept.
    thread_local std::minstd_rand random(
        static_cast<std::uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    const std::int32_t pause_us =
        static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(max_us + 1));
    if (pause_us > max_us / 2) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
    }
}

// The hand-off calls this between the presentation's choice of a frame and its taking of it.
void stall_presentation() {
    random_stall(400);
}

}  // namespace

// The producer and the presentation's side of the hand-off run against each other, the
// presentation stalled between choosing a frame and taking it, as a preempted window thread
// is. Every frame the presentation holds must stay its own, finished and whole, while it
// reads it, and the producer must always find the previous frame.
TEST_F(frame_producer, slot_hand_off_survives_a_stalled_presentation) {
    record_message_boxes();
    set_slot_handoff_stall(stall_presentation);
    constexpr std::int32_t frames = 1500;
    // producing ends the presentation thread; the three counters record what it saw.
    std::atomic<std::int32_t> producing{1};
    std::atomic<std::int32_t> torn{0};
    std::atomic<std::int32_t> taken_back{0};
    std::atomic<std::int32_t> shown_frames{0};

    std::thread presentation([&] {
        std::int64_t last_sequence = 0;
        while (producing.load() != 0) {
            bool new_frame = false;
            // A slot index, or below 0 when nothing was taken.
            const std::int32_t shown = take_newest_frame(&new_frame);
            if (shown >= 0) {
                const frame_slot& slot = frame_slots[shown];
                const std::int64_t sequence = slot.sequence.load();
                // The slot must be marked shown, and its sequence may not go back from the last
                // frame taken.
                if (slot.state.load() != slot_shown || sequence < last_sequence) {
                    taken_back.fetch_add(1);
                }
                // Every cell of row 1 holds the same character in a finished frame.
                if (cell_pixels(slot, 0, 0, 8, 16) != cell_pixels(slot, 0, 79, 8, 16)) {
                    torn.fetch_add(1);
                }
                // Checked again after the read: the producer must not have reclaimed or redrawn
                // the slot meanwhile.
                if (slot.state.load() != slot_shown || slot.sequence.load() != sequence) {
                    taken_back.fetch_add(1);
                }
                last_sequence = sequence;
                // Counts only takes that brought a frame not seen before.
                shown_frames.fetch_add(new_frame ? 1 : 0);
            }
            random_stall(100);
        }
    });

    for (std::int32_t i = 0; i < frames; ++i) {
        // Each frame writes one letter over the whole of row 1, cycling through 26.
        const auto character = static_cast<std::uint8_t>('A' + i % 26);
        for (std::int32_t column = 1; column <= 80; ++column) {
            put_cell(1, column, character, 0x07);
        }
        produce_frame();
        if (i % 4 == 0) {
            random_stall(100);
        }
    }
    producing.store(0);
    presentation.join();
    set_slot_handoff_stall(nullptr);

    EXPECT_EQ(taken_back.load(), 0) << "a shown frame was taken back by the producer";
    EXPECT_EQ(torn.load(), 0) << "a frame was shown while it was drawn";
    EXPECT_GT(shown_frames.load(), 0);
    // A missing previous frame or a lack of free slots would have raised an alert.
    EXPECT_TRUE(recorded_boxes().empty()) << recorded_boxes().front().text;
    set_message_box_handler(nullptr);
}

// 5000 x 2000 cells in the 8 x 16 font are 40000 x 32000 pixels, 5.12 GB: more than a
// slot can record, and more than 32 bits can count.
TEST_F(frame_producer, frame_too_large_to_allocate_ends_with_out_of_memory) {
    // Mode 0 makes a text page, whose font defaults to 16.
    const std::int32_t huge = new_image(5000, 2000, 0);
    ASSERT_NE(huge, 0);
    ASSERT_EQ(image_at(huge).font, 16u);
    display_page.store(huge);
    set_message_box_handler(printing_box);
    // The pass runs in a child process; printing_box writes the alert as text, and the child must
    // exit with status 0 after printing a critical error that matches the pattern.
    EXPECT_EXIT(produce_frame(), testing::ExitedWithCode(0),
                "^\\[Critical Error #1\\|Out of memory\\|[0-9]+\\]$");
    set_message_box_handler(nullptr);
}

TEST_F(frame_producer, blink_phase_change_makes_a_frame_only_when_something_blinks) {
    struct blink_case {
        const char* name;
        std::function<void(image_record&)> set_up;
        bool frame_expected;
    };
    // Each case says whether the step from phase 0 to phase 8 must make a frame: only a blinking
    // cell or a visible cursor inside the page changes with the phase, and row 30 lies past the 25
    // rows.
    const std::vector<blink_case> cases{
        {"nothing blinks, cursor hidden", [](image_record&) {}, false},
        {"a blinking cell", [](image_record&) { put_cell(7, 7, 'B', 0x87); }, true},
        {"visible cursor",
         [](image_record& page) {
             page.cursor_visible = 1;
             page.cursor_x = 3;
             page.cursor_y = 3;
         },
         true},
        {"visible cursor outside the page",
         [](image_record& page) {
             page.cursor_visible = 1;
             page.cursor_x = 3;
             page.cursor_y = 30;
         },
         false},
    };
    for (const blink_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh screen and free slots, with a full first frame.
        rebuild_text_screen();
        initialise_frame_slots();
        compare_valid.store(0);
        image_record& page = shown_page();
        page.cursor_visible = 0;
        print_text("NOTHING HERE BLINKS", false);
        c.set_up(page);
        frame_counter.store(0);
        produce_frame();
        const std::int64_t first = newest_frame()->sequence.load();

        frame_counter.store(8);  // the next phase
        produce_frame();
        EXPECT_EQ(newest_frame()->sequence.load() != first, c.frame_expected);
        // last_produced moves on by one whether or not the new phase made a frame.
        EXPECT_EQ(last_produced.load(), first + 1) << "a pass that makes no frame still counts";

        // A later change is drawn in the phase of its own pass.
        put_cell(1, 1, 'X', 0x07);
        produce_frame();
        EXPECT_EQ(cell_pixels(*newest_frame(), 0, 0, 8, 16),
                  expected_cell(16, 'X', light_grey, black));
    }
}

namespace {

// What a presentation that keeps the shown frame (a texture) and brings it up to date
// from the change marks alone would hold: the marked rows of each new frame over the
// picture it had, or the whole frame when it does not hold the frame's base.
class marked_rows_presentation {
public:
    // Keeps a copy of the last frame taken. A new frame is copied whole when its base is 0, when
    // its base is not the frame held, or when the size differs; otherwise only the pixel rows
    // flagged in changed_rows are copied over the held picture.
    void take() {
        bool new_frame = false;
        const std::int32_t shown = take_newest_frame(&new_frame);
        if (shown < 0 || !new_frame) {
            return;
        }
        const frame_slot& slot = frame_slots[shown];
        const auto width = static_cast<std::size_t>(slot.width);
        const auto height = static_cast<std::size_t>(slot.height);
        if (slot.base_sequence == 0 || slot.base_sequence != held_ ||
            picture_.size() != width * height) {
            picture_.assign(slot.pixels, slot.pixels + width * height);
            ++full_;
        } else {
            // changed_rows holds one flag per pixel row of the frame.
            ASSERT_EQ(slot.changed_rows.size(), static_cast<std::size_t>(slot.height));
            for (std::size_t y = 0; y < slot.changed_rows.size(); ++y) {
                if (slot.changed_rows[y] != 0) {
                    std::copy_n(slot.pixels + y * width, width,
                                picture_.begin() + static_cast<std::ptrdiff_t>(y * width));
                    ++rows_;
                }
            }
        }
        // The frame just taken becomes the base the next frame must name to be patched onto it.
        held_ = slot.sequence.load();
    }
    const std::vector<std::uint32_t>& picture() const { return picture_; }
    std::int32_t full_uploads() const { return full_; }
    std::int32_t rows_uploaded() const { return rows_; }

private:
    std::vector<std::uint32_t> picture_;
    std::int64_t held_ = 0;
    std::int32_t full_ = 0;
    std::int32_t rows_ = 0;
};

void scroll_page_up() {
    image_record& page = shown_page();
    const std::size_t row_bytes = static_cast<std::size_t>(page.width) * 2;
    // Each row is width * 2 bytes; moving height - 1 rows up by one row drops the top row, and the
    // last row is then blanked with spaces in 0x07.
    std::memmove(page.data, page.data + row_bytes, row_bytes * (page.height - 1));
    for (std::int32_t column = 1; column <= page.width; ++column) {
        put_cell(page.height, column, ' ', 0x07);
    }
}

void fill_page_with(std::uint8_t first_character, std::uint8_t attribute) {
    image_record& page = shown_page();
    for (std::int32_t row = 1; row <= page.height; ++row) {
        for (std::int32_t column = 1; column <= page.width; ++column) {
            // (row + column) % 50 varies the character across the page, so row 1, column 1 gets
            // the first character plus 2, and a change of colour or content touches every cell.
            put_cell(row, column, static_cast<std::uint8_t>(first_character + (row + column) % 50),
                     attribute);
        }
    }
}

}  // namespace

// A frame made from change marks, and a picture kept up to date from them, show exactly
// what a full redraw of the same page shows. Each change is a few steps with a frame after
// each; the presentation takes every frame, or only the last of each change, so that the
// producer's starting frame lies one or two frames back.
TEST_F(frame_producer, change_marks_cover_every_changed_cell) {
    using step = std::function<void(image_record&)>;
    struct change_case {
        const char* name;
        std::vector<step> steps;
    };
    // The steps of a case are applied to the page shown at that moment, in order, each followed by
    // one pass; the clear fills 2000 cells, the whole 80 x 25 page.
    const std::vector<change_case> cases{
        {"one cell", {[](image_record&) { put_cell(5, 10, 'Z', 0x0C); }}},
        {"cells on two rows, one frame each",
         {[](image_record&) { put_cell(2, 1, 'Q', 0x1E); },
          [](image_record&) { put_cell(24, 80, 'R', 0x2F); }}},
        {"scroll", {[](image_record&) { scroll_page_up(); }}},
        {"scroll twice",
         {[](image_record&) { scroll_page_up(); }, [](image_record&) { scroll_page_up(); }}},
        {"clear", {[](image_record&) { fill_cells(shown_page().data, 2000, text_cell{0x0720}); }}},
        {"colour change", {[](image_record&) { fill_page_with('a', 0x4E); }}},
        {"cursor moves",
         {[](image_record& page) {
              page.cursor_x = 40;
              page.cursor_y = 12;
          },
          [](image_record& page) { page.cursor_x = 41; },
          [](image_record& page) {
              page.cursor_x = 1;
              page.cursor_y = 25;
          }}},
        {"cursor shape changes",
         {[](image_record& page) {
              page.cursor_start = 0;
              page.cursor_stop = 31;
          },
          [](image_record& page) { page.cursor_visible = 0; },
          [](image_record& page) {
              page.cursor_visible = 1;
              page.cursor_start = 2;
              page.cursor_stop = 3;
          }}},
        {"blink phases with a blinking cell",
         {[](image_record&) { put_cell(9, 9, 'B', 0x8A); },
          [](image_record&) { frame_counter.fetch_add(8); },
          [](image_record&) { frame_counter.fetch_add(8); }}},
        {"page switch", {[](image_record&) { display_page.store(page_table[1]); }}},
        {"page switch back", {[](image_record&) { display_page.store(page_table[0]); }}},
    };
    // Both take patterns run the same cases, each run starting from a fresh screen, free slots and
    // phase 8, in which a visible cursor is drawn.
    for (const bool take_every_frame : {true, false}) {
        SCOPED_TRACE(take_every_frame ? "every frame taken" : "last frame of a change taken");
        rebuild_text_screen();
        initialise_frame_slots();
        compare_valid.store(0);
        frame_counter.store(8);
        // Page 1 exists for the page-switch cases; it is filled with digits in attribute 0x3B and
        // shows a cursor too.
        ensure_page(1);
        fill_page_with('A', 0x07);
        image_record& second_page = image_at(page_table[1]);
        for (std::int32_t i = 0; i < second_page.width * second_page.height; ++i) {
            second_page.data[i * 2] = static_cast<std::uint8_t>('0' + i % 10);
            second_page.data[i * 2 + 1] = 0x3B;
        }
        second_page.cursor_visible = 1;
        shown_page().cursor_visible = 1;
        marked_rows_presentation presentation;
        // The first full frame is taken, so later frames can be patched onto it.
        produce_frame();
        presentation.take();
        for (const change_case& c : cases) {
            SCOPED_TRACE(c.name);
            for (const step& change : c.steps) {
                change(shown_page());
                produce_frame();
                if (take_every_frame) {
                    presentation.take();
                }
            }
            // Takes the last frame of the change when it was not taken already; take ignores a
            // frame it has already seen.
            presentation.take();
            const frame_slot* incremental = newest_frame();
            ASSERT_NE(incremental, nullptr);
            const std::vector<std::uint32_t> made = frame_pixels(*incremental);
            const std::vector<std::uint32_t> kept = presentation.picture();

            // Clearing compare_valid makes the next pass a full redraw of the same page, the
            // reference for both the incremental frame and the patched picture.
            compare_valid.store(0);
            produce_frame();
            const std::vector<std::uint32_t> redrawn = frame_pixels(*newest_frame());
            EXPECT_TRUE(made == redrawn) << "the incremental frame differs from a full redraw";
            EXPECT_TRUE(kept == redrawn) << "the marked rows missed a change";
            // The presentation takes the redrawn frame, so the next case starts from it.
            presentation.take();
        }
        // At least one frame must have been brought up to date by rows rather than copied whole.
        EXPECT_GT(presentation.rows_uploaded(), 0) << "no frame was brought up by its marks";
    }
}
