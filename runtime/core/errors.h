// SPDX-License-Identifier: GPL-2.0-or-later
// Statement events and runtime errors. Runtime operations never return failures: they
// record an error with raise_error; the program tests events_pending after every statement
// and calls event_check, which reports the error, holds a suspended program and parks the
// program thread when shutdown has begun.
#pragma once

#include <atomic>
#include <cstdint>

using error_code = std::uint32_t;

// The state of statement events and errors. Trivially destructible: other threads set
// events_pending and suspended while the process ends.
struct error_state {
    // First error raised and not yet reported; 0 for none. Program thread only.
    error_code pending_error;
    // Set by anything that needs event_check to run; cleared only by event_check.
    std::atomic<std::int32_t> events_pending;
    // Bit 0 set while the Pause key holds the program; cleared by the next key press.
    std::atomic<std::uint8_t> suspended;
    // Where the error being reported arose: event_check's arguments. Program thread only.
    std::uint32_t error_line;
    std::uint32_t error_include_line;
    const char* error_include_file;
};
extern error_state runtime_errors;

// The state by the names the rest of the runtime uses.
inline error_code& pending_error = runtime_errors.pending_error;
inline std::atomic<std::int32_t>& events_pending = runtime_errors.events_pending;
inline std::atomic<std::uint8_t>& suspended = runtime_errors.suspended;
inline std::uint32_t& error_line = runtime_errors.error_line;
inline std::uint32_t& error_include_line = runtime_errors.error_include_line;
inline const char*& error_include_file = runtime_errors.error_include_file;

// The codes the runtime raises by name; error_messages.h holds the texts and the critical
// ranges (11, 256 and 257 among them), which end the process inside raise_error.
inline constexpr std::int32_t error_return_without_gosub = 3;
inline constexpr std::int32_t error_illegal_function_call = 5;
inline constexpr std::int32_t error_out_of_memory = 7;
inline constexpr std::int32_t error_subscript_out_of_range = 9;
inline constexpr std::int32_t error_division_by_zero = 11;
inline constexpr std::int32_t error_type_mismatch = 13;
inline constexpr std::int32_t error_out_of_stack_space = 256;
inline constexpr std::int32_t error_critical_out_of_memory = 257;
inline constexpr std::int32_t error_invalid_handle = 258;

// Records code (critical codes end the process inside the call). Program thread.
void raise_error(std::int32_t code);
// raise_error for a code of a critical range: shows its box and ends the process. Any thread.
[[noreturn]] void raise_critical(std::int32_t code);
// The per-statement event check. Program thread; does not return when shutdown has begun.
void event_check(std::uint32_t line, std::uint32_t include_line, const char* include_file);
// Shows the dialog for pending_error; called only by event_check.
void report_error();

// The message of an error code as the dialog shows it ("Unprintable error" when unknown).
const char* error_message(error_code code);

// Test seam: no error pending, no hold, as at process start.
void reset_errors_for_tests();
