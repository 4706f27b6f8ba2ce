// SPDX-License-Identifier: GPL-2.0-or-later
// Presentation damage: which rows of the window must be drawn again and which shown, so
// that a frame that changed a few rows costs a few rows. It keeps track of what the
// window's two buffers really hold (which frame, or not known) across partial draws,
// whole swaps, skipped swaps and window changes. Plain code without GL; the window's
// present path asks it and does what it says.
#pragma once

#include <cstdint>

// Pixel rows of the frame, top-down, first included, end excluded.
struct row_band {
    std::int32_t first;
    std::int32_t end;
};

// More separate bands than this are joined (the closest ones first): each band is a clear,
// a draw and a present of its own.
inline constexpr std::int32_t damage_band_limit = 4;

// Rows to draw or present: the whole window, or count bands in order, apart from each other.
struct damage_rows {
    bool whole;
    std::int32_t count;
    row_band bands[damage_band_limit];
};

// How the window's back buffer reaches the screen.
enum class present_method : std::int32_t {
    // A whole swap, after which the back buffer's content is not known.
    whole_swap,
    // A whole swap, after which the driver says which earlier frame the back buffer holds.
    buffer_age,
    // Rectangles copied from the back buffer to the window; the back buffer keeps what was
    // drawn into it. The whole window is still a whole swap.
    copy_rectangles,
};

// A frame to show: its sequence, and its rows that differ from the frame base_sequence
// (changed_rows one entry per pixel row, non-zero = changed; nullptr or base 0: all rows).
struct frame_change {
    std::int64_t sequence;
    std::int64_t base_sequence;
    const std::uint8_t* changed_rows;
    std::int32_t height;
};

inline constexpr std::int32_t damage_history_length = 8;

// What the buffers hold. A sequence 0 is a buffer whose content is not known.
struct presentation_damage_state {
    std::int64_t back_sequence;
    std::int64_t front_sequence;
    // The frames drawn into the back buffer, newest first, each with the rows that differ
    // from the frame drawn before it.
    std::int32_t drawn_count;
    std::int64_t drawn_sequence[damage_history_length];
    damage_rows drawn_damage[damage_history_length];
    // The frames shown by whole swaps, newest first: a back buffer of age n holds the
    // frame swapped n swaps ago.
    std::int32_t swapped_count;
    std::int64_t swapped_sequence[damage_history_length];
};

// The window's record, used by the present path on the main thread.
extern presentation_damage_state presentation_damage;
void reset_presentation_damage_for_tests();

struct present_plan {
    damage_rows draw;     // rows to clear and draw into the back buffer
    damage_rows present;  // rows to bring to the window (whole for a whole swap)
    bool swap;            // a whole swap rather than copied rectangles
};

// What showing change takes with method; buffer_age is the driver's age of the back
// buffer (0 or less: not known) and counts only for present_method::buffer_age.
present_plan plan_present(const presentation_damage_state& state, const frame_change& change,
                          present_method method, std::int32_t buffer_age);

// Records that plan was carried out for change: the back buffer now holds the frame, and
// the window too unless presented is false (a swap held back while the program is
// suspended).
void note_present(presentation_damage_state& state, const frame_change& change,
                  const present_plan& plan, bool presented);

// The window was uncovered, resized or changed mode: neither buffer is known any longer.
void forget_buffers(presentation_damage_state& state);

// The rows changed in change, as bands (whole when they are not known).
damage_rows changed_bands(const frame_change& change);

// A band of frame rows as window rows, top-down, for a frame placed top rows from the
// window's top and scaled by scale, widened by one row on each side against rounding and
// clipped to the window's height.
row_band window_rows(row_band frame_rows, std::int32_t top, float scale,
                     std::int32_t window_height);
