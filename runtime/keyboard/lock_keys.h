// SPDX-License-Identifier: GPL-2.0-or-later
// Lock toggles and modifier keys as the keyboard hardware has them now. Only a presenter
// with a keyboard of its own (the window's X keyboard) can tell; it installs its reader at
// start-up. Without one everything reads off: a terminal tells nothing of the lock keys.
#pragma once

struct key_sample {
    bool caps_lock_on;
    bool num_lock_on;
    bool scroll_lock_on;
    bool scroll_lock_down;
    bool left_shift_down;
    bool right_shift_down;
    bool left_ctrl_down;
    bool right_ctrl_down;
    bool left_alt_down;
    bool right_alt_down;
};

struct lock_toggles {
    bool caps_lock_on;
    bool num_lock_on;
    bool scroll_lock_on;
};

struct lock_key_reader {
    // The lock toggles and the held modifier keys. Start-up.
    key_sample (*keys)();
    // The three lock toggles alone, as cheaply as the keyboard allows. The frame thread.
    lock_toggles (*toggles)();
};

// Main thread, before start-up samples the keys; a reader of nullptrs reads everything off.
void set_lock_key_reader(lock_key_reader reader);

// The three lock toggles and the held modifier keys. Start-up.
key_sample sample_keys();
// The three lock toggles alone. The frame thread.
lock_toggles sample_lock_toggles();

// Test seam: replaces the reader's source of sample_keys and sample_lock_toggles; nullptr
// restores the reader.
void set_key_sample_source(key_sample (*source)());

// Test seam: no reader and no test source, as at process start.
void reset_lock_keys_for_tests();
