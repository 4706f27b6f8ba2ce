// SPDX-License-Identifier: GPL-2.0-or-later
// The host's own sleep, under platform/sleep.h's observer and the clock's test source.
#pragma once

#include <cstdint>

// Sleeps the calling thread at least ms (more than 0) milliseconds of real time, with
// nothing to wake it sooner. Any thread but the browser's page thread.
void host_sleep_ms(std::int64_t ms);
