// The options the program answers. The usage text lists them in this order.
#pragma once

#include <array>
#include <string_view>

enum class option_action { show_help, show_version };

struct command_option {
    std::string_view name;
    std::string_view description;
    option_action action;
};

// clang-format off
inline constexpr std::array<command_option, 2> command_option_table = {{
    {"--help",    "show this help and exit",                      option_action::show_help},
    {"--version", "show the program's name and version and exit", option_action::show_version},
}};
// clang-format on
