// Statement events and runtime errors. Runtime operations never return failures: they
// record an error with raise_error; the program tests events_pending after every statement
// and calls event_check, which reports the error, holds a suspended program and parks the
// program thread when shutdown has begun.
#pragma once

#include <atomic>
#include <cstdint>

using error_code = std::uint32_t;

// First error raised and not yet reported; 0 for none. Program thread only.
extern error_code pending_error;
// Set by anything that needs event_check to run; cleared only by event_check.
extern std::atomic<std::int32_t> events_pending;
// Bit 0 set while the Pause key holds the program; cleared by the next key press.
extern std::atomic<std::uint8_t> suspended;

extern std::uint32_t error_line;
extern std::uint32_t error_include_line;
extern const char* error_include_file;

// Records code (critical codes end the process inside the call). Program thread.
void raise_error(std::int32_t code);
// The per-statement event check. Program thread; does not return when shutdown has begun.
void event_check(std::uint32_t line, std::uint32_t include_line, const char* include_file);
// Shows the dialog for pending_error; called only by event_check.
void report_error();

// The message of an error code as the dialog shows it ("Unprintable error" when unknown).
const char* error_message(error_code code);
