// SPDX-License-Identifier: GPL-2.0-or-later
// Change marks. Most passes change a handful of cells, so a new frame starts as a copy of
// the newest finished one. The slot it is drawn into usually still holds a frame one or two
// passes old; following the marks from the newest frame back to that one tells which rows
// differ, and only those are copied. The slots other than the producer's own are not
// written meanwhile (the presentation only reads them), so the chain can be followed safely.
#include "runtime/display/frame_change_marks.h"

#include <algorithm>
#include <cstddef>

namespace {

// The slot other than own that holds the finished frame of sequence, or nullptr.
const frame_slot* slot_holding(std::int64_t sequence, std::int32_t own) {
    for (std::int32_t i = 0; i < 3; ++i) {
        if (i != own && sequence != 0 && frame_slots[i].held_sequence == sequence) {
            return &frame_slots[i];
        }
    }
    return nullptr;
}

}  // namespace

void mark_every_row(frame_slot& slot) {
    std::fill(slot.changed_rows.begin(), slot.changed_rows.end(), 1);
    slot.base_sequence = 0;
}

bool rows_changed_since(const frame_slot& slot, std::int32_t own, const frame_slot& newest,
                        std::vector<std::uint8_t>& rows) {
    rows.assign(static_cast<std::size_t>(slot.height), 0);
    const frame_slot* frame = &newest;
    for (std::int32_t step = 0; step < 3 && frame != nullptr; ++step) {
        if (slot.held_sequence == 0 || frame->held_sequence == slot.held_sequence) {
            return slot.held_sequence != 0;
        }
        if (frame->base_sequence == 0 || frame->width != slot.width ||
            frame->height != slot.height) {
            return false;
        }
        for (std::size_t y = 0; y < rows.size(); ++y) {
            rows[y] |= frame->changed_rows[y];
        }
        if (frame->base_sequence == slot.held_sequence) {
            return true;
        }
        frame = slot_holding(frame->base_sequence, own);
    }
    return false;
}

void copy_previous_frame(frame_slot& slot, std::int32_t own, const frame_slot& previous,
                         std::vector<std::uint8_t>& rows) {
    const auto width = static_cast<std::size_t>(slot.width);
    if (!rows_changed_since(slot, own, previous, rows)) {
        std::copy_n(previous.pixels, width * static_cast<std::size_t>(slot.height), slot.pixels);
        return;
    }
    std::size_t y = 0;
    while (y < rows.size()) {
        if (rows[y] == 0) {
            ++y;
            continue;
        }
        std::size_t end = y;
        while (end < rows.size() && rows[end] != 0) {
            ++end;
        }
        std::copy_n(previous.pixels + y * width, (end - y) * width, slot.pixels + y * width);
        y = end;
    }
}
