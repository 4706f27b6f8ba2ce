// SPDX-License-Identifier: GPL-2.0-or-later
// The lock toggles as the page last saw them: a page cannot read the keyboard, but every key
// event it gets carries the state of Caps Lock, Num Lock and Scroll Lock.
#pragma once

#include "runtime/keyboard/lock_keys.h"

// The reader the page's presenter installs with set_lock_key_reader.
extern const lock_key_reader page_lock_key_reader;

// Page thread, on every key event.
void set_page_lock_toggles(bool caps_lock_on, bool num_lock_on, bool scroll_lock_on);
