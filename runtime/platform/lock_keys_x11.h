// SPDX-License-Identifier: GPL-2.0-or-later
// Lock toggles and modifier keys as the keyboard hardware has them now, read through the
// X keyboard extension on a connection of its own. Without a display everything reads off.
// While the window hook runs, the server reports every change of the lock toggles on the
// hook's connection, so that polling them costs no round trip to the server.
#pragma once

#include "runtime/keyboard/lock_keys.h"

struct _XDisplay;
union _XEvent;

// The three lock toggles and the held modifier keys, read from the server. Start-up;
// it shares its connection with x11_lock_toggles, so one caller at a time.
key_sample x11_sample_keys();

// The three lock toggles alone: the last state reported to the window hook while it
// watches them, otherwise read from the server like x11_sample_keys. The frame thread.
lock_toggles x11_lock_toggles();

// The reader of the two above, for set_lock_key_reader.
inline constexpr lock_key_reader x11_lock_key_reader = {x11_sample_keys, x11_lock_toggles};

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

// Test seam: the reader's connection closed and everything it learnt of the keymap
// forgotten, as at process start, so that the next sample connects and reads the keymap
// again.
void reset_lock_keys_x11_for_tests();
