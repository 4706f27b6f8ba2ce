// SPDX-License-Identifier: GPL-2.0-or-later
// The process entry: the runtime's tables in their fixed order, then the threads and the
// window.
#pragma once

#include <cstdint>

#include "runtime/values/string_value.h"

// What start-up records of the process it starts in. Trivially destructible.
struct startup_state {
    // The arguments after the program name joined by single spaces (permanent).
    string_value* command_line;
    // The working directory the process was started in (permanent).
    string_value* start_directory;
    std::int32_t argument_count;
    char** argument_vector;
    // Number of environment entries plus one.
    std::int32_t environment_count;
};
extern startup_state runtime_startup;

// The values by the names the rest of the runtime uses.
inline string_value*& command_line = runtime_startup.command_line;
inline string_value*& start_directory = runtime_startup.start_directory;
inline std::int32_t& argument_count = runtime_startup.argument_count;
inline char**& argument_vector = runtime_startup.argument_vector;
inline std::int32_t& environment_count = runtime_startup.environment_count;

// Everything start-up does before the threads and the window: every table, the clock base, the
// sampled lock and modifier keys and the 80 x 25 text screen; changes the working directory to the
// executable's folder. Needs no display. Main thread, once, before any runtime thread runs.
void initialise_runtime(int argc, char** argv);

// The whole start-up, then the window loop. Never returns while the program runs: the
// process ends from the frame thread with status 0, or with status 1 when the display
// mode is not possible. program runs on the program thread and ends in end_program.
int runtime_main(int argc, char** argv, void (*program)());

struct presenter;
// The same with the presenter chosen by the caller (presenter.h): the window or the terminal.
// Returns 1 when the presenter cannot show anything.
int runtime_main(int argc, char** argv, void (*program)(), const presenter& shown_by);

// Test seam: nothing recorded, as at process start.
void reset_startup_for_tests();
