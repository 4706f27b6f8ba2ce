// The lock toggles as the page last saw them: a page cannot read the keyboard, but every key
// event it gets carries the state of Caps Lock, Num Lock and Scroll Lock. sample_keys and
// sample_lock_toggles of lock_keys_x11.h return this state in the browser build.
#pragma once

// Page thread, on every key event.
void set_page_lock_toggles(bool caps_lock_on, bool num_lock_on, bool scroll_lock_on);
