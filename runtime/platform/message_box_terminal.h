// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's message boxes drawn into the text page the terminal shows: a framed box in
// the middle of the page with the caption in its top edge, the text and the buttons, and
// the keys that answer it. The terminal loop asks for the drawing and the answers.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/keyboard/terminal_keys.h"

// Draws the box for text (lines split at '\n'), caption and type (box_ok or box_yes_no of
// common/alert.h) over cells, a text page of columns x rows cells (character, attribute).
// Lines too long for the page are cut.
void draw_message_box(std::vector<std::uint8_t>& cells, std::int32_t columns, std::int32_t rows,
                      const char* text, const char* caption, std::uint32_t type);

// The answer (answer_* of common/alert.h) that key gives a box of type: Enter answers OK or
// Yes, Y and N answer Yes and No, Escape answers an OK box. answer_failed when the key does
// not answer the box.
std::int32_t message_box_answer(const terminal_key& key, std::uint32_t type);
