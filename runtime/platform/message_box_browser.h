// SPDX-License-Identifier: GPL-2.0-or-later
// The runtime's boxes as the page's own dialogs: the page's thread shows the text, caption
// and buttons in an HTML dialog while the thread that asked waits for the answer, as it
// waits for the X dialog on the desktop.
#pragma once

#include <cstdint>

// Shows the box (text lines split at '\n'; box_ok or box_yes_no of common/alert.h) and
// returns the answer_* code of the button chosen. answer_failed once shutdown has begun.
// Any runtime thread; never the page's thread, which must stay free to show the box.
std::int32_t page_message_box(const char* text, const char* caption, std::uint32_t type);

// The page's answer to the box it shows. Page thread.
void answer_page_box(std::int32_t answer);
