// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/presentation_damage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t frame_height = 400;

// Bands written as text ("whole", "none", "16-32 256-272") so a failure reads plainly.
std::string text_of(const damage_rows& rows) {
    if (rows.whole) {
        return "whole";
    }
    if (rows.count == 0) {
        return "none";
    }
    std::string text;
    for (std::int32_t i = 0; i < rows.count; ++i) {
        text += (i == 0 ? "" : " ") + std::to_string(rows.bands[i].first) + "-" +
                std::to_string(rows.bands[i].end);
    }
    return text;
}

std::vector<std::uint8_t> marks_of(const std::vector<row_band>& bands) {
    std::vector<std::uint8_t> marks(frame_height, 0);
    for (row_band band : bands) {
        for (std::int32_t y = band.first; y < band.end; ++y) {
            marks[static_cast<std::size_t>(y)] = 1;
        }
    }
    return marks;
}

TEST(presentation_damage, changed_rows_become_bands) {
    struct band_case {
        const char* name;
        std::int64_t base;
        std::vector<row_band> marked;
        const char* expected;
    };
    const band_case cases[] = {
        {"a frame made from none is whole", 0, {{16, 32}}, "whole"},
        {"nothing marked", 1, {}, "none"},
        {"the countdown's row", 1, {{16, 32}}, "16-32"},
        {"touching runs are one band", 1, {{16, 32}, {32, 48}}, "16-48"},
        {"the first and last rows", 1, {{0, 1}, {399, 400}}, "0-1 399-400"},
        {"the clock and an echo", 1, {{16, 32}, {256, 272}}, "16-32 256-272"},
        // Five runs: the two closest (gap 8) are joined.
        {"more runs than bands",
         1,
         {{0, 16}, {100, 116}, {124, 140}, {200, 216}, {300, 316}},
         "0-16 100-140 200-216 300-316"},
    };
    for (const band_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> marks = marks_of(c.marked);
        frame_change change{2, c.base, marks.data(), frame_height};
        EXPECT_EQ(text_of(changed_bands(change)), c.expected);
    }
    frame_change unmarked{2, 1, nullptr, frame_height};
    EXPECT_EQ(text_of(changed_bands(unmarked)), "whole");
}

// One present of a case: the frame shown, what happened to the window before it, and what
// the present must draw and show.
struct step {
    std::int64_t sequence;
    std::int64_t base;
    std::vector<row_band> marked;
    std::int32_t age;  // the driver's answer, for present_method::buffer_age
    bool forget;       // an expose, resize or mode change before the present
    bool presented;    // false: the swap is held back (Pause)
    const char* draw;
    const char* present;
    bool swap;
};

struct plan_case {
    const char* name;
    present_method method;
    std::vector<step> steps;
};

constexpr row_band clock_rows{16, 32};
constexpr row_band echo_rows{256, 272};

TEST(presentation_damage, each_present_draws_and_shows_what_the_buffers_lack) {
    const plan_case cases[] = {
        {"copied rectangles: only the changed rows",
         present_method::copy_rectangles,
         {{1, 0, {}, 0, false, true, "whole", "whole", true},
          // A swap leaves the back buffer unknown: drawn whole once, shown in part.
          {2, 1, {clock_rows}, 0, false, true, "whole", "16-32", false},
          {3, 2, {echo_rows}, 0, false, true, "256-272", "256-272", false},
          {4, 3, {clock_rows, echo_rows}, 0, false, true, "16-32 256-272", "16-32 256-272", false},
          {5, 4, {}, 0, false, true, "none", "none", false}}},
        {"copied rectangles: a frame made from one never drawn is whole",
         present_method::copy_rectangles,
         {{1, 0, {}, 0, false, true, "whole", "whole", true},
          {2, 1, {clock_rows}, 0, false, true, "whole", "16-32", false},
          {3, 2, {clock_rows}, 0, false, true, "16-32", "16-32", false},
          {5, 4, {clock_rows}, 0, false, true, "whole", "whole", true}}},
        {"copied rectangles: an expose or a mode change shows the whole window",
         present_method::copy_rectangles,
         {{1, 0, {}, 0, false, true, "whole", "whole", true},
          {2, 1, {clock_rows}, 0, true, true, "whole", "whole", true},
          {2, 1, {clock_rows}, 0, true, true, "whole", "whole", true},
          {3, 2, {echo_rows}, 0, false, true, "whole", "256-272", false},
          {4, 3, {echo_rows}, 0, false, true, "256-272", "256-272", false}}},
        {"copied rectangles: after a held-back present the window is shown whole",
         present_method::copy_rectangles,
         {{1, 0, {}, 0, false, true, "whole", "whole", true},
          {2, 1, {clock_rows}, 0, false, true, "whole", "16-32", false},
          {3, 2, {clock_rows}, 0, false, false, "16-32", "16-32", false},
          {4, 3, {echo_rows}, 0, false, false, "256-272", "whole", true},
          // The owed present once the program goes on: nothing to draw, all to show.
          {4, 3, {echo_rows}, 0, false, true, "none", "whole", true},
          {5, 4, {clock_rows}, 0, false, true, "whole", "16-32", false},
          {6, 5, {clock_rows}, 0, false, true, "16-32", "16-32", false}}},
        {"whole swaps: the back buffer is never known",
         present_method::whole_swap,
         {{1, 0, {}, 0, false, true, "whole", "whole", true},
          {2, 1, {clock_rows}, 0, false, true, "whole", "whole", true},
          {3, 2, {clock_rows}, 0, false, false, "whole", "whole", true},
          // Held back: the back buffer holds the frame, the window does not.
          {3, 2, {clock_rows}, 0, false, true, "none", "whole", true},
          // The window shows the frame: nothing at all to do.
          {3, 2, {clock_rows}, 0, false, true, "none", "none", false}}},
        {"buffer age: the rows changed since the frame the back buffer holds",
         present_method::buffer_age,
         {{1, 0, {}, 0, false, true, "whole", "whole", true},
          {2, 1, {clock_rows}, 0, false, true, "whole", "whole", true},
          // Age 2: the back buffer holds frame 1, two swaps ago.
          {3, 2, {echo_rows}, 2, false, true, "16-32 256-272", "whole", true},
          // Age 1: it holds frame 3, the one just swapped in.
          {4, 3, {clock_rows}, 1, false, true, "16-32", "whole", true},
          // An age beyond the frames swapped so far is not known.
          {5, 4, {clock_rows}, 9, false, true, "whole", "whole", true},
          {6, 5, {clock_rows}, 3, true, true, "whole", "whole", true}}},
    };
    for (const plan_case& c : cases) {
        presentation_damage_state state{};
        std::int32_t number = 0;
        for (const step& s : c.steps) {
            SCOPED_TRACE(testing::Message() << c.name << ", present " << ++number);
            if (s.forget) {
                forget_buffers(state);
            }
            std::vector<std::uint8_t> marks = marks_of(s.marked);
            frame_change change{s.sequence, s.base, marks.data(), frame_height};
            present_plan plan = plan_present(state, change, c.method, s.age);
            EXPECT_EQ(text_of(plan.draw), s.draw);
            EXPECT_EQ(text_of(plan.present), s.present);
            EXPECT_EQ(plan.swap, s.swap);
            note_present(state, change, plan, s.presented);
        }
    }
}

TEST(presentation_damage, the_history_keeps_only_the_latest_frames) {
    presentation_damage_state state{};
    std::vector<std::uint8_t> marks = marks_of({clock_rows});
    for (std::int64_t sequence = 1; sequence <= 2 * damage_history_length; ++sequence) {
        frame_change change{sequence, sequence - 1, marks.data(), frame_height};
        note_present(state, change, plan_present(state, change, present_method::buffer_age, 1),
                     true);
    }
    EXPECT_EQ(state.drawn_count, damage_history_length);
    EXPECT_EQ(state.swapped_count, damage_history_length);
    frame_change next{2 * damage_history_length + 1, 2 * damage_history_length, marks.data(),
                      frame_height};
    EXPECT_EQ(
        text_of(plan_present(state, next, present_method::buffer_age, damage_history_length).draw),
        "16-32");
}

TEST(presentation_damage, frame_rows_map_to_window_rows) {
    struct mapping_case {
        row_band frame_rows;
        std::int32_t top;
        float scale;
        std::int32_t window_height;
        row_band expected;
    };
    const mapping_case cases[] = {
        // At the frame's own size: one row more on each side.
        {{16, 32}, 0, 1.0f, 400, {15, 33}},
        {{0, 16}, 0, 1.0f, 400, {0, 17}},
        {{384, 400}, 0, 1.0f, 400, {383, 400}},
        // Full screen with bars above and below, twice the size.
        {{16, 32}, 112, 2.0f, 1024, {143, 177}},
        // A scale that does not divide: the rows that sample the band and one more.
        {{16, 32}, 0, 2.7f, 1080, {42, 88}},
    };
    for (const mapping_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame_rows.first << "-" << c.frame_rows.end << " top "
                                        << c.top << " scale " << c.scale);
        row_band got = window_rows(c.frame_rows, c.top, c.scale, c.window_height);
        EXPECT_EQ(got.first, c.expected.first);
        EXPECT_EQ(got.end, c.expected.end);
    }
}

TEST(presentation_damage, reset_forgets_the_window_record) {
    std::vector<std::uint8_t> marks = marks_of({clock_rows});
    frame_change change{1, 0, marks.data(), frame_height};
    note_present(presentation_damage, change,
                 plan_present(presentation_damage, change, present_method::copy_rectangles, 0),
                 true);
    reset_presentation_damage_for_tests();
    EXPECT_EQ(presentation_damage.front_sequence, 0);
    EXPECT_EQ(presentation_damage.drawn_count, 0);
}

}  // namespace
