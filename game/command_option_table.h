// The options the program answers. The usage text lists them in this order.
#pragma once

#include <array>
#include <string_view>

enum class option_action { show_help, show_version, play_in_terminal };

struct command_option {
    std::string_view name;
    std::string_view description;
    option_action action;
};

// clang-format off
inline constexpr std::array<command_option, 3> command_option_table = {{
    {"--help",     "show this help and exit",                      option_action::show_help},
    {"--version",  "show the program's name and version and exit", option_action::show_version},
    {"--terminal", "play in this text terminal instead of a window", option_action::play_in_terminal},
}};
// clang-format on
