// Sleeping and yielding on the Linux host.
#pragma once

#include <cstdint>

// Gives up the processor for at least ms milliseconds of real time; 0 only yields.
// Test seam: the clock's test source replaces this (see core/clock.h).
void sleep_ms(std::int64_t ms);

// Gives up the processor for a real minimal time (about a millisecond). A plain yield
// returns at once on Linux when nothing else is runnable, so a poll loop built on it
// would keep a core busy.
void sleep_minimal();
