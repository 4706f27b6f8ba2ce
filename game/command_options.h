// SPDX-License-Identifier: GPL-2.0-or-later
// The conventional options of a Linux program, answered before anything of the runtime
// starts and without a display, and the window toolkit's own X options, which are left in
// the arguments for the toolkit to read. The game itself reads no command line: every
// argument that does not start with '-' goes on to the runtime's command_line untouched.
#pragma once

#include <cstdio>
#include <string_view>

// What main does once the arguments are read.
enum class start_action { run_program, show_help, show_version, refuse_option };

// Why an option is refused.
enum class option_refusal {
    // Not an option of command_option_table.
    unknown,
    // An option that takes an argument stands last.
    missing_argument,
    // A toolkit option together with --terminal or --plain, where there is no window.
    window_only,
    // --plain together with --terminal: the game is shown one way or the other.
    plain_with_terminal,
};

struct command_options {
    start_action action = start_action::run_program;
    // The option refused and why (refuse_option only).
    std::string_view refused_option;
    option_refusal refusal = option_refusal::unknown;
    // --terminal: the game is shown in the text terminal it was started from.
    bool in_terminal = false;
    // --plain: the game as lines of text on standard input and output.
    bool plain = false;
    // The argument of the last --transcript option; null when there is none.
    const char* transcript_path = nullptr;
    // The argument of the last -display option; null when there is none.
    const char* display_name = nullptr;
};

// Exit statuses of the program itself; the runtime ends with 0 once it has started.
inline constexpr int exit_no_display = 1;
inline constexpr int exit_usage_error = 2;

// Reads argv[1] to argv[argc - 1] from left to right: the first --help, --version, unknown
// option or option without its argument decides; with none of them the program runs, in
// the terminal when --terminal is among them or as plain text with --plain (toolkit options
// are refused with either, and the two together).
command_options read_command_options(int argc, const char* const* argv);

// The usage text: the synopsis, then one line for each option of command_option_table.
void print_usage(std::FILE* stream);
// The program's title and version on one line.
void print_version(std::FILE* stream);
// The one-line complaint about a refused option, and the usual line pointing to --help.
void report_refused_option(std::FILE* stream, const command_options& options);
// The one-line complaint when the transcript file cannot be opened (reason: strerror's).
void report_transcript_refused(std::FILE* stream, const char* path, const char* reason);
// The one-line complaint when no X display can be opened: display_name is the display as
// Xlib reads it ("" when neither -display nor DISPLAY names one), named_by_option whether
// -display named it, reason why it could not be opened ("" when not known).
void report_no_display(std::FILE* stream, const char* display_name, bool named_by_option,
                       const char* reason = "");
