// Lock toggles and modifier keys as the keyboard hardware has them now, read through the
// X keyboard extension on a connection of its own. Without a display everything reads off.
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

// The three lock toggles and the held modifier keys. Start-up and then the frame thread
// only (one caller at a time).
key_sample sample_keys();

// Test seam: replaces the source of sample_keys; nullptr restores the X keyboard.
void set_key_sample_source(key_sample (*source)());
