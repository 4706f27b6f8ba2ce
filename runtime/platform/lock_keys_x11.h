// Lock toggles and modifier keys as the keyboard hardware has them now, read through the
// X keyboard extension on a connection of its own. Without a display everything reads off.
// While the window hook runs, the server reports every change of the lock toggles on the
// hook's connection, so that polling them costs no round trip to the server.
#pragma once

struct _XDisplay;
union _XEvent;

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

// The three lock toggles and the held modifier keys, read from the server. Start-up;
// it shares its connection with sample_lock_toggles, so one caller at a time.
key_sample sample_keys();

// The three lock toggles alone: the last state reported to the window hook while it
// watches them, otherwise read from the server like sample_keys. The frame thread.
lock_toggles sample_lock_toggles();

// Asks the server to report every change of the lock toggles on the window hook's
// connection, and records the state they start from. Returns the connection's event code
// of the keyboard extension, or -1 when the extension is missing (sample_lock_toggles then
// keeps reading the server). Main thread, before the hook's thread uses the connection.
int watch_lock_toggles(_XDisplay* display);
// Takes an event of the keyboard extension from the hook's connection. Hook's thread.
void take_lock_report(const _XEvent& event);
// The hook's connection is going away: sample_lock_toggles reads the server again. Any
// thread.
void stop_watching_lock_toggles();

// A terminal tells nothing of the lock keys: from now on they all read off and no
// connection to an X server is opened. Main thread, before start-up samples the keys.
void use_no_keyboard_server();

// Test seam: replaces the source of sample_keys and sample_lock_toggles; nullptr restores
// the X keyboard.
void set_key_sample_source(key_sample (*source)());
