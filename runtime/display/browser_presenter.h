// SPDX-License-Identifier: GPL-2.0-or-later
// The web page as presenter: frames as pixels on the page's 640 x 400 canvas, keys from the
// page's key events, the runtime's boxes as the page's dialogs. The page (web/page.js) calls
// the functions below on its own thread; the runtime's threads, main included, are workers
// beside it. What the screen says reaches the page's live region through Module.gravelSay.
#pragma once

#include <cstdint>

#include "runtime/display/presenter.h"

extern const presenter browser_presenter;

extern "C" {

// The address of the word that the runtime sets to 1 and wakes (as a futex) when it has a
// new frame for the page, and that browser_draw_frame sets to 0. From this call on the page
// waits on the word instead of being sent Module.gravelFrameReady for each frame. Page
// thread.
std::int32_t browser_frame_word();
// Draws what changed since the canvas was last drawn: the rows the producer marked when the
// canvas holds the frame the newest one was made from, else the whole frame. Nothing while
// the program is held by Pause: the canvas keeps the frame it was held at. Page thread, on
// an animation frame after the runtime's notice of a new frame or after a key.
void browser_draw_frame();
// The next browser_draw_frame draws the whole frame (the page was hidden, its canvas may
// have been dropped). Page thread.
void browser_redraw_all();

// The runtime's key code for a DOM key event (see keyboard/browser_keys.h), 0 when the
// runtime does not take the key and the browser keeps its own action. Page thread.
std::int32_t browser_key_code(const char* code, const char* key, std::int32_t ctrl);
// Delivers a key taken by browser_key_code: down 1 a press (or a repeat), 0 its release.
// Page thread.
void browser_key_event(std::int32_t code, std::int32_t down);
// Bits 0, 1 and 2: Caps Lock, Num Lock and Scroll Lock on, as the last key event had them.
// Page thread.
void browser_lock_keys(std::int32_t locks);
// Asks that the time left be said in the page's live region. Page thread.
void browser_say_time();
// The button chosen in the box the page shows (an answer_* code of common/alert.h). Page
// thread.
void browser_answer_box(std::int32_t answer);
}

// Test seam: the presenter's state as at process start (the canvas's copy given back).
void reset_browser_presenter_for_tests();
