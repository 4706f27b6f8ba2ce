// SPDX-License-Identifier: GPL-2.0-or-later
// A small modal dialog drawn with core X11, standing in for the host's message box.
#pragma once

#include <cstdint>

// Shows text (lines split at '\n') under caption with OK or Yes/No buttons (the box_*
// type bits of common/alert.h) on a display connection of its own, and returns the
// answer_* code of the button chosen. Enter picks OK/Yes, Y and N pick Yes and No; Escape
// and the close button pick OK and do nothing on a Yes/No box. Returns answer_failed when
// no display can be opened or the dialog cannot be built. Blocks only the calling thread;
// any thread.
std::int32_t x11_message_box(const char* text, const char* caption, std::uint32_t type);
