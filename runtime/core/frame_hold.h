// SPDX-License-Identifier: GPL-2.0-or-later
// The hold handshake that pauses frame production while the program replaces or resizes
// the display page's storage: page code asks, the frame producer grants at the start and
// the end of every pass (run_flags.h holds the flag they share).
#pragma once

// Program thread, around code that replaces or resizes the display page's storage. Waits
// for the producer's grant only while the threads run with automatic presentation on, and
// stops waiting once shutdown has begun (the frame thread then produces no more).
void hold_frame_production();
void release_frame_production();
