// SPDX-License-Identifier: GPL-2.0-or-later
// What every fuzz target shares: the headless runtime started once per process, quiet
// stand-ins for the message boxes and the sleeps, and a way to stop on a broken invariant
// that libFuzzer records as a crash together with its input.
#pragma once

#include <cstdint>

// Low memory, strings, scratch memory, fonts and palettes, the image table with the 80 x 25
// screen of eight pages, the frame slots and the keyboard; no threads and no window. Safe to
// call more than once: only the first call starts anything.
void start_fuzz_runtime();

// Clears an error raised by design (the program would answer Yes and go on), so that the
// next statement runs. Returns the error that was pending.
std::uint32_t take_pending_error();

// Reports what went wrong and aborts, so that libFuzzer keeps the input as a finding.
[[noreturn]] void fuzz_failure(const char* what);

// A fuzz_failure unless condition holds.
inline void fuzz_check(bool condition, const char* what) {
    if (!condition) {
        fuzz_failure(what);
    }
}
