// The conventional options of a Linux program, answered before anything of the runtime
// starts and without a display. The game itself reads no command line: every argument
// that does not start with '-' goes on to the runtime's command_line untouched.
#pragma once

#include <cstdio>
#include <string_view>

// What main does once the arguments are read.
enum class start_action { run_program, show_help, show_version, refuse_option };

struct command_options {
    start_action action = start_action::run_program;
    // The first argument that starts with '-' but names no option (refuse_option only).
    std::string_view unknown_option;
    // --terminal: the game is shown in the text terminal it was started from.
    bool in_terminal = false;
};

// Exit statuses of the program itself; the runtime ends with 0 once it has started.
inline constexpr int exit_no_display = 1;
inline constexpr int exit_usage_error = 2;

// Reads argv[1] to argv[argc - 1] from left to right: the first --help, --version or
// unknown option decides; with none of them the program runs, in the terminal when
// --terminal is among them.
command_options read_command_options(int argc, const char* const* argv);

// The usage text: the synopsis, then one line for each option of command_option_table.
void print_usage(std::FILE* stream);
// The program's title and version on one line.
void print_version(std::FILE* stream);
// The one-line complaint about an option that is not known (the usage follows it).
void report_unknown_option(std::FILE* stream, std::string_view option);
// The one-line complaint when no X display can be opened; display_name is the value of the
// DISPLAY variable, or null when it is not set.
void report_no_display(std::FILE* stream, const char* display_name);
