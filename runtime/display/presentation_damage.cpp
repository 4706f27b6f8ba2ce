// SPDX-License-Identifier: GPL-2.0-or-later
// At the prompt the countdown changes ten cells 30 times a second; drawing and presenting
// the whole window for them cost more than everything else the game does while it waits.
// The frame producer marks the rows each frame changed. This unit turns those marks into
// the rows the window must draw and show, which depends on what each of the window's
// buffers holds: the back buffer may hold the last frame drawn (rectangles copied out of
// it leave it as it was), an older frame (a swap, with the driver telling its age) or
// nothing known (a plain swap, an expose, a resize, a mode change). Whatever is not known
// is drawn and shown whole, so a partial present shows the very pixels a whole one would.
#include "runtime/display/presentation_damage.h"

#include <algorithm>
#include <cmath>

presentation_damage_state presentation_damage{};

void reset_presentation_damage_for_tests() {
    presentation_damage = presentation_damage_state{};
}

namespace {

damage_rows whole_rows() {
    damage_rows rows{};
    rows.whole = true;
    return rows;
}

// Joins the two bands with the smallest gap between them until the limit is kept.
void join_closest(row_band* bands, std::int32_t& count) {
    while (count > damage_band_limit) {
        std::int32_t closest = 0;
        for (std::int32_t i = 1; i + 1 < count; ++i) {
            if (bands[i + 1].first - bands[i].end < bands[closest + 1].first - bands[closest].end) {
                closest = i;
            }
        }
        bands[closest].end = bands[closest + 1].end;
        for (std::int32_t i = closest + 1; i + 1 < count; ++i) {
            bands[i] = bands[i + 1];
        }
        --count;
    }
}

// Adds band, keeping the bands in order and apart (touching bands become one).
void add_band(damage_rows& rows, row_band band) {
    if (rows.whole || band.end <= band.first) {
        return;
    }
    // One slot over the limit, joined away right after.
    row_band merged[damage_band_limit + 1];
    std::int32_t count = 0;
    auto append = [&merged, &count](row_band next) {
        if (count > 0 && next.first <= merged[count - 1].end) {
            merged[count - 1].end = std::max(merged[count - 1].end, next.end);
        } else {
            merged[count++] = next;
        }
    };
    bool placed = false;
    for (std::int32_t i = 0; i < rows.count; ++i) {
        if (!placed && band.first < rows.bands[i].first) {
            append(band);
            placed = true;
        }
        append(rows.bands[i]);
    }
    if (!placed) {
        append(band);
    }
    join_closest(merged, count);
    rows.count = count;
    std::copy(merged, merged + count, rows.bands);
}

void add_rows(damage_rows& rows, const damage_rows& more) {
    if (more.whole) {
        rows = whole_rows();
        return;
    }
    for (std::int32_t i = 0; i < more.count; ++i) {
        add_band(rows, more.bands[i]);
    }
}

// The rows in which change differs from the newest frame drawn.
damage_rows change_since_drawn(const presentation_damage_state& state, const frame_change& change) {
    if (state.drawn_count == 0) {
        return whole_rows();
    }
    if (change.sequence == state.drawn_sequence[0]) {
        return damage_rows{};
    }
    if (change.base_sequence != state.drawn_sequence[0]) {
        return whole_rows();
    }
    return changed_bands(change);
}

// The rows in which change differs from the frame held, a drawn frame (0: not known).
damage_rows damage_since(const presentation_damage_state& state, std::int64_t held,
                         const frame_change& change) {
    if (held == 0) {
        return whole_rows();
    }
    if (held == change.sequence) {
        return damage_rows{};
    }
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < state.drawn_count; ++i) {
        if (state.drawn_sequence[i] == held) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        return whole_rows();
    }
    damage_rows rows = change_since_drawn(state, change);
    for (std::int32_t i = 0; i < found && !rows.whole; ++i) {
        add_rows(rows, state.drawn_damage[i]);
    }
    return rows;
}

}  // namespace

damage_rows changed_bands(const frame_change& change) {
    if (change.changed_rows == nullptr || change.base_sequence == 0 || change.height <= 0) {
        return whole_rows();
    }
    damage_rows rows{};
    std::int32_t y = 0;
    while (y < change.height) {
        if (change.changed_rows[y] == 0) {
            ++y;
            continue;
        }
        std::int32_t end = y;
        while (end < change.height && change.changed_rows[end] != 0) {
            ++end;
        }
        add_band(rows, row_band{y, end});
        y = end;
    }
    return rows;
}

present_plan plan_present(const presentation_damage_state& state, const frame_change& change,
                          present_method method, std::int32_t buffer_age) {
    present_plan plan{};
    if (state.front_sequence != 0 && state.front_sequence == change.sequence) {
        return plan;  // the window shows the frame already
    }
    std::int64_t back = state.back_sequence;
    if (back == 0 && method == present_method::buffer_age && buffer_age > 0 &&
        buffer_age <= state.swapped_count) {
        back = state.swapped_sequence[buffer_age - 1];
    }
    plan.draw = damage_since(state, back, change);
    if (method == present_method::copy_rectangles) {
        plan.present = damage_since(state, state.front_sequence, change);
        // The whole window is swapped in even so: after a resize the back buffer takes the
        // window's new size only at a swap, and a copy of the new size would overrun it.
        plan.swap = plan.present.whole;
        return plan;
    }
    plan.present = whole_rows();
    plan.swap = true;
    return plan;
}

void note_present(presentation_damage_state& state, const frame_change& change,
                  const present_plan& plan, bool presented) {
    if (state.drawn_count == 0 || state.drawn_sequence[0] != change.sequence) {
        damage_rows since = change_since_drawn(state, change);
        std::int32_t kept = std::min(state.drawn_count, damage_history_length - 1);
        for (std::int32_t i = kept; i > 0; --i) {
            state.drawn_sequence[i] = state.drawn_sequence[i - 1];
            state.drawn_damage[i] = state.drawn_damage[i - 1];
        }
        state.drawn_sequence[0] = change.sequence;
        state.drawn_damage[0] = since;
        state.drawn_count = kept + 1;
    }
    state.back_sequence = change.sequence;
    if (!presented) {
        // The window still shows an older frame; the next present shows it whole.
        state.front_sequence = 0;
        return;
    }
    state.front_sequence = change.sequence;
    if (plan.swap) {
        std::int32_t kept = std::min(state.swapped_count, damage_history_length - 1);
        for (std::int32_t i = kept; i > 0; --i) {
            state.swapped_sequence[i] = state.swapped_sequence[i - 1];
        }
        state.swapped_sequence[0] = change.sequence;
        state.swapped_count = kept + 1;
        // Which frame the back buffer holds now, if any, only the driver can tell.
        state.back_sequence = 0;
    }
}

void forget_buffers(presentation_damage_state& state) {
    state = presentation_damage_state{};
}

row_band window_rows(row_band frame_rows, std::int32_t top, float scale,
                     std::int32_t window_height) {
    auto first =
        top + static_cast<std::int32_t>(std::floor(static_cast<float>(frame_rows.first) * scale)) -
        1;
    auto end =
        top + static_cast<std::int32_t>(std::ceil(static_cast<float>(frame_rows.end) * scale)) + 1;
    return row_band{std::clamp(first, 0, window_height), std::clamp(end, 0, window_height)};
}
