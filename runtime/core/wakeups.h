// SPDX-License-Identifier: GPL-2.0-or-later
// Sleeps that an event cuts short. A thread with nothing to do until something happens (a
// program waiting for a key, the Pause hold, an idle event-timer or frame pass) sleeps here
// with a bounded timeout; whatever it might be waiting for wakes it at once: key intake,
// a close request, a pending event, the end of the program and the start of shutdown.
//
// A sleeper reads the generation before it looks at what it waits for, then sleeps only
// while the generation is unchanged, so a wake-up between the look and the sleep is never
// lost. The timeout keeps every loop that sleeps here making its periodic checks; it is
// real time, counted by the kernel.
#pragma once

#include <cstdint>

// The number of wake-ups so far. Any thread.
std::uint32_t wake_generation();

// Wakes every sleeper. Any thread, cheap when nobody sleeps.
void wake_sleepers();

// Sleeps until wake_sleepers has been called since generation was read, or until timeout_ms
// have passed; returns whether it was woken. With a test clock source installed (see
// core/clock.h) it sleeps the timeout through that source instead, once.
bool sleep_until_woken(std::uint32_t generation, std::int64_t timeout_ms);

// Program thread: operations whose effect a loop may watch besides the keys (printing,
// reading the clock, pacing) count here, so that a key read sleeps long only in a loop that
// does nothing but poll the keys.
void note_program_activity();
std::uint32_t program_activity();

// Program thread: the stretch in which a key read sleeps in a loop that does nothing but
// poll the keys (keyboard/key_reading.cpp). The program can change nothing on the screen
// until it leaves, so the frame thread may rest meanwhile; woken says whether the sleep
// ended by a wake-up. One that ended by its timeout wakes the sleepers, a resting frame
// thread among them, since the program may go on to draw.
void begin_key_wait();
void end_key_wait(bool woken);
// Any thread: odd while the program sleeps in a key wait; a new number for every wait. The
// same odd number read before and after a look at the screen means the program drew
// nothing in between.
std::uint32_t key_wait_mark();

// Test seam: no wake-up and no activity counted, as at process start. No runtime thread
// may be running.
void reset_wakeups_for_tests();
