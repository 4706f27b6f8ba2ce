// SPDX-License-Identifier: GPL-2.0-or-later
// The options the program answers. The usage text lists them in this order.
#pragma once

#include <array>
#include <string_view>

enum class option_action {
    show_help,
    show_version,
    play_in_terminal,
    play_plain,
    write_transcript,
    pass_to_toolkit
};

struct command_option {
    std::string_view name;
    // The one-letter form, "" when there is none.
    std::string_view short_name;
    // What the argument that follows the option stands for in the usage text; "" when the
    // option takes none.
    std::string_view argument;
    std::string_view description;
    option_action action;
};

// The window toolkit's own X options are read by the toolkit (glutInit); they mean nothing
// in a terminal or in plain text.
// clang-format off
inline constexpr std::array<command_option, 12> command_option_table = {{
    {"--help",     "-h", "",         "show this help and exit",                       option_action::show_help},
    {"--version",  "-V", "",         "show the program's name and version and exit",  option_action::show_version},
    {"--terminal", "",   "",         "play in this text terminal instead of a window", option_action::play_in_terminal},
    {"--plain",    "",   "",         "play as lines of plain text (screen readers, scripts)", option_action::play_plain},
    {"--transcript", "", "FILE",     "append what the screen says, and the commands, to FILE", option_action::write_transcript},
    {"-display",   "",   "DISPLAY",  "open the window on this X display",             option_action::pass_to_toolkit},
    {"-geometry",  "",   "GEOMETRY", "place the window, e.g. +100+50 (its size stays 640x400)", option_action::pass_to_toolkit},
    {"-iconic",    "",   "",         "start with the window iconified",               option_action::pass_to_toolkit},
    {"-direct",    "",   "",         "insist on direct OpenGL rendering",             option_action::pass_to_toolkit},
    {"-indirect",  "",   "",         "insist on indirect OpenGL rendering",           option_action::pass_to_toolkit},
    {"-gldebug",   "",   "",         "report OpenGL errors after each drawing",       option_action::pass_to_toolkit},
    {"-sync",      "",   "",         "make every X call synchronous, for debugging",  option_action::pass_to_toolkit},
}};
// clang-format on
