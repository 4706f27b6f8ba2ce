// SPDX-License-Identifier: GPL-2.0-or-later
// Frame slots. Three slots rotate between the producer and the presentation: the producer
// owns a slot only while it is in state slot_drawing, the presentation moves ready slots to
// shown and shown ones back to free. The states are the only coordination between the two
// threads, and every change of a state is a compare-and-swap, so that neither side can
// overwrite a change the other has made.
#include "runtime/display/frame_slots.h"

#include <cstddef>
#include <limits>
#include <new>

#include "runtime/core/errors.h"

// Never destroyed: the presentation may still read a slot while the process ends.
frame_exchange_state& frame_exchange = *new frame_exchange_state{};
frame_slot (&frame_slots)[3] = frame_exchange.frame_slots;
std::atomic<std::int64_t>& frame_sequence = frame_exchange.frame_sequence;
std::atomic<std::int64_t>& last_produced = frame_exchange.last_produced;

// Takes a slot into state slot_drawing and returns its index, or -1 when every slot is
// being shown or drawn. A ready slot may be moved to shown by the presentation at any
// moment, so it is claimed by compare-and-swap; free slots are claimed only here.
// The presentation frees the older frames and shows the newest while the states are read,
// so a reading can find neither a free nor a ready slot although one of them exists at
// every moment: "none" counts only when a second reading finds the states unchanged.
std::int32_t claim_slot() {
    for (;;) {
        std::int32_t states[3]{};  // indexed like frame_slots
        for (std::int32_t i = 0; i < 3; ++i) {
            states[i] = frame_slots[i].state.load();
        }
        std::int32_t chosen = -1;
        std::int32_t expected = slot_free;
        for (std::int32_t i = 2; i >= 0; --i) {
            if (states[i] == slot_free) {
                chosen = i;
                break;
            }
        }
        if (chosen < 0) {
            expected = slot_ready;
            std::int64_t oldest = 0;
            for (std::int32_t i = 0; i < 3; ++i) {
                const std::int64_t sequence = frame_slots[i].sequence.load();
                if (states[i] == slot_ready && (chosen < 0 || sequence < oldest)) {
                    chosen = i;
                    oldest = sequence;
                }
            }
        }
        if (chosen < 0) {
            bool moved = false;
            for (std::int32_t i = 0; i < 3; ++i) {
                moved = moved || frame_slots[i].state.load() != states[i];
            }
            if (moved) {
                continue;
            }
            return -1;
        }
        if (frame_slots[chosen].state.compare_exchange_strong(expected, slot_drawing)) {
            return chosen;
        }
    }
}

std::int32_t newest_other_frame(std::int32_t own) {
    std::int32_t newest = -1;
    std::int64_t newest_sequence = 0;
    for (std::int32_t i = 0; i < 3; ++i) {
        const std::int32_t state = frame_slots[i].state.load();
        const std::int64_t sequence = frame_slots[i].sequence.load();
        if (i != own && (state == slot_ready || state == slot_shown) &&
            sequence > newest_sequence) {
            newest = i;
            newest_sequence = sequence;
        }
    }
    return newest;
}

std::int64_t frame_bytes(std::int32_t width, std::int32_t height) {
    return static_cast<std::int64_t>(width) * height * 4;
}

// Pixels are reallocated only when the frame needs more than the slot holds, rather than
// being drawn through a pointer to nothing.
void size_slot(frame_slot& slot, std::int32_t width, std::int32_t height) {
    const std::int64_t bytes = frame_bytes(width, height);
    if (slot.capacity < bytes) {
        delete[] slot.pixels;
        slot.pixels = nullptr;
        slot.capacity = 0;
        if (bytes > std::numeric_limits<std::int32_t>::max()) {
            raise_critical(error_critical_out_of_memory);
        }
        slot.pixels = new (std::nothrow) std::uint32_t[static_cast<std::size_t>(bytes / 4)];
        if (slot.pixels == nullptr) {
            raise_critical(error_critical_out_of_memory);
        }
        slot.capacity = static_cast<std::int32_t>(bytes);
        slot.held_sequence = 0;
    }
    if (slot.width != width || slot.height != height) {
        slot.held_sequence = 0;  // the old pixels lie in another layout
    }
    slot.width = width;
    slot.height = height;
    slot.changed_rows.assign(static_cast<std::size_t>(height), 0);
    slot.base_sequence = 0;
}

void initialise_frame_slots() {
    for (frame_slot& slot : frame_slots) {
        slot.state.store(slot_free);
        slot.sequence.store(0);
        // Null at start-up; a runtime set up again (as tests do) gives back the old pixels.
        delete[] slot.pixels;
        slot.pixels = nullptr;
        slot.width = 0;
        slot.height = 0;
        slot.capacity = 0;
        slot.cells = frame_cells{};
        slot.base_sequence = 0;
        slot.changed_rows.clear();
        slot.held_sequence = 0;
    }
}

std::int32_t take_newest_frame(bool* new_frame) {
    for (;;) {
        std::int32_t shown = -1;
        for (std::int32_t i = 0; i < 3; ++i) {
            if (frame_slots[i].state.load() == slot_shown) {
                shown = i;
            }
        }
        // A shown slot is the presentation's alone: its sequence cannot change under it.
        const std::int64_t shown_sequence = shown >= 0 ? frame_slots[shown].sequence.load() : 0;
        std::int32_t newest = -1;
        std::int64_t newest_sequence = shown_sequence;
        for (std::int32_t i = 0; i < 3; ++i) {
            const std::int64_t sequence = frame_slots[i].sequence.load();
            if (frame_slots[i].state.load() == slot_ready && sequence > newest_sequence) {
                newest = i;
                newest_sequence = sequence;
            }
        }
        if (void (*stall)() = frame_exchange.handoff_stall.load(); stall != nullptr) {
            stall();
        }
        if (newest == -1) {
            *new_frame = false;
            return shown;
        }
        // The producer may have taken the ready slot back to draw into it since it was
        // chosen; then the choice is made again from what the slots hold now.
        std::int32_t expected = slot_ready;
        if (!frame_slots[newest].state.compare_exchange_strong(expected, slot_shown)) {
            continue;
        }
        // Taken: its sequence is the one it was finished with, and no newer frame can be
        // ready unless it was finished after the choice, which the next call shows.
        const std::int64_t sequence = frame_slots[newest].sequence.load();
        for (std::int32_t i = 0; i < 3; ++i) {
            if (i == newest || frame_slots[i].sequence.load() >= sequence) {
                continue;
            }
            std::int32_t was_shown = slot_shown;
            std::int32_t was_ready = slot_ready;
            // A ready slot that the producer claims meanwhile stays the producer's.
            if (!frame_slots[i].state.compare_exchange_strong(was_shown, slot_free)) {
                frame_slots[i].state.compare_exchange_strong(was_ready, slot_free);
            }
        }
        *new_frame = true;
        return newest;
    }
}

void set_frame_ready_notice(void (*notice)()) {
    frame_exchange.frame_ready_notice.store(notice);
}

void announce_frame_ready() {
    if (void (*notice)() = frame_exchange.frame_ready_notice.load(); notice != nullptr) {
        notice();
    }
}

void set_slot_handoff_stall(void (*stall)()) {
    frame_exchange.handoff_stall.store(stall);
}

void reset_frame_slots_for_tests() {
    initialise_frame_slots();
    frame_sequence.store(1);
    last_produced.store(0);
    frame_exchange.handoff_stall.store(nullptr);
    frame_exchange.frame_ready_notice.store(nullptr);
}
