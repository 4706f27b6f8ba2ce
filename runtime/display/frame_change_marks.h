// SPDX-License-Identifier: GPL-2.0-or-later
// Change marks between frames: which pixel rows a frame drew again over the frame it
// started from, and the chain of those marks that lets a slot be brought up to the newest
// frame by copying the changed rows alone. Producer only.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/display/frame_slots.h"

// Every row of the slot's frame is new.
void mark_every_row(frame_slot& slot);

// Rows in which the frame in newest differs from the older frame still in the producer's
// own slot (index own): the change marks of every frame from newest back to the own slot's,
// when each of those frames is still held by a slot, ORed into rows. Returns false when the
// chain is broken (a full copy is needed).
bool rows_changed_since(const frame_slot& slot, std::int32_t own, const frame_slot& newest,
                        std::vector<std::uint8_t>& rows);

// Makes the slot's pixels those of the frame in previous (same size): only the rows that
// changed since the frame the slot still holds, or all of them. rows is the caller's
// scratch, kept so that a pass allocates nothing.
void copy_previous_frame(frame_slot& slot, std::int32_t own, const frame_slot& previous,
                         std::vector<std::uint8_t>& rows);
