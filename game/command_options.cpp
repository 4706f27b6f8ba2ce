#include "game/command_options.h"

#include <algorithm>
#include <string>

#include "game/command_option_table.h"
#include "game/program_version.h"

namespace {

// Fits the longest option name of the table with two spaces to spare.
constexpr int option_column_width = 12;

void write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

command_options read_command_options(int argc, const char* const* argv) {
    command_options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.empty() || argument.front() != '-') {
            continue;
        }
        const command_option* found = nullptr;
        for (const command_option& option : command_option_table) {
            if (option.name == argument) {
                found = &option;
                break;
            }
        }
        if (found == nullptr) {
            options.action = start_action::refuse_option;
            options.unknown_option = argument;
            return options;
        }
        switch (found->action) {
            case option_action::show_help:
                options.action = start_action::show_help;
                return options;
            case option_action::show_version:
                options.action = start_action::show_version;
                return options;
            case option_action::play_in_terminal:
                options.in_terminal = true;
                break;
        }
    }
    return options;
}

void print_usage(std::FILE* stream) {
    std::string text = "Usage: ";
    text += program_name;
    text += " [OPTION]\n";
    text += "A detective text adventure against the clock, in an 80 x 25 text window.\n\n";
    for (const command_option& option : command_option_table) {
        std::string name(option.name);
        name.resize(std::max<std::size_t>(name.size() + 2, option_column_width), ' ');
        text += "  ";
        text += name;
        text += option.description;
        text += '\n';
    }
    text +=
        "\nThe window needs an X display (the DISPLAY variable); --terminal needs none.\n"
        "Exit status: 0 when the game ends or its window is closed, 1 when neither the\n"
        "window nor the terminal can be used, 2 for an unknown option.\n";
    write(stream, text);
}

void print_version(std::FILE* stream) {
    write(stream, std::string(program_title) + " " + std::string(program_version) + "\n");
}

void report_unknown_option(std::FILE* stream, std::string_view option) {
    write(stream, std::string(program_name) + ": unknown option '" + std::string(option) + "'\n");
}

void report_no_display(std::FILE* stream, const char* display_name) {
    std::string text(program_name);
    if (display_name == nullptr || display_name[0] == '\0') {
        text += ": no X display to open the window on: the DISPLAY variable is not set";
    } else {
        text += ": cannot open the X display \"";
        text += display_name;
        text += "\" named by the DISPLAY variable";
    }
    text += " (--terminal plays in this terminal instead)\n";
    write(stream, text);
}
