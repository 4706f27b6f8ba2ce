// SPDX-License-Identifier: GPL-2.0-or-later
// Sleeping and yielding on the Linux host.
#pragma once

#include <cstdint>

// Gives up the processor for at least ms milliseconds of real time; 0 only yields.
// Test seam: the clock's test source replaces this (see core/clock.h).
void sleep_ms(std::int64_t ms);

// Gives up the processor for a real minimal time (about a millisecond). A plain yield
// returns at once on Linux when nothing else is runnable, so a poll loop built on it
// would keep a core busy. Test seam: the clock's test source takes it as a sleep of 1 ms.
void sleep_minimal();

// Test seam: the observer is told of every sleep the runtime is about to take, whether it
// goes to the kernel or through the clock's test source: 0 for a yield, else the longest
// time it may last in milliseconds (a nap counts as 1, a wait until woken as its timeout).
// nullptr (the default) tells nobody. Any thread.
void set_sleep_observer(void (*observer)(std::int64_t ms));

// For the runtime's sleeps that are not taken here (core/wakeups.cpp): tells the observer.
void report_sleep(std::int64_t ms);

// Test seam: no observer, as at process start.
void reset_sleep_for_tests();
