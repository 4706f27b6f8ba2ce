// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal presenter's loop on the main thread, in place of the window loop: it waits on
// standard input with the refresh period as time-out, turns the bytes into key presses and
// releases, writes the newest frame's changed cells, and shows the runtime's boxes.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/keyboard/terminal_keys.h"

// Hands a decoded key to the keyboard as the window would: the modifiers it was typed with
// pressed around it, then its press and its release. Ctrl+C is Break, Ctrl+S is Pause.
// Main thread.
void deliver_terminal_key(const terminal_key& key);

// Test seam: closes the wake pipe and puts the loop's state back as at process start (the
// signal handlers stay installed). Main thread, while no loop runs.
void reset_terminal_loop_for_tests();
