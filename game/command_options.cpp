// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/command_options.h"

#include <algorithm>
#include <string>

#include "game/command_option_table.h"
#include "game/program_version.h"

namespace {

// Fits the longest option with its argument ("--transcript FILE") with two spaces to spare.
constexpr std::size_t option_column_width = 25;

// Writes the bytes of text as they stand, with no formatting and no need for a terminating null,
// so a built std::string or a view into the table goes out the same way.
void write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Searches the table in its order for an exact match of the long or the one-letter form; "--he",
// "--help=x" or a bundle such as "-hV" match nothing. The empty test keeps an option without a
// short form from matching an empty argument.
const command_option* find_option(std::string_view argument) {
    for (const command_option& option : command_option_table) {
        if (option.name == argument ||
            (!option.short_name.empty() && option.short_name == argument)) {
            // A pointer into the constexpr table, so it stays valid for the whole run.
            return &option;
        }
    }
    return nullptr;
}

// Takes options by value so the flags read so far go with the refusal; report_refused_option reads
// plain for a window_only refusal.
command_options refused(command_options options, std::string_view option, option_refusal why) {
    options.action = start_action::refuse_option;
    // A view into argv or into a literal, so it lives as long as argv does.
    options.refused_option = option;
    options.refusal = why;
    return options;
}

// Appends the lines of one of the two groups, in table order. Non-toolkit options without a short
// form get four spaces in its place, so "      --terminal" lines up with "  -h, --help"; toolkit
// options have no short forms and get no such indent.
void add_option_lines(std::string& text, bool toolkit_options) {
    for (const command_option& option : command_option_table) {
        if ((option.action == option_action::pass_to_toolkit) != toolkit_options) {
            continue;
        }
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about the temporaries
        // of an operator+ chain in an optimised build.
        std::string label = "  ";
        if (!option.short_name.empty()) {
            label += option.short_name;
            label += ", ";
        } else if (!toolkit_options) {
            label += "    ";
        }
        label += option.name;
        if (!option.argument.empty()) {
            label += ' ';
            label += option.argument;
        }
        // Pads to column 25, or adds two spaces when the label is wider, so a description never
        // touches its option. Example: "  " + "    " + "--transcript" + " FILE" is 23 characters,
        // so it is padded to 25.
        label.resize(std::max(label.size() + 2, option_column_width), ' ');
        text += label;
        text += option.description;
        text += '\n';
    }
}

}  // namespace

// Arguments not starting with '-', and empty ones, are skipped; a lone "-" goes to find_option and
// is refused as unknown. The first deciding option wins: "--help --bogus" shows help, "--bogus
// --help" refuses --bogus. The two conflict checks run only after the loop, so an unknown option
// or a missing argument is reported before them.
command_options read_command_options(int argc, const char* const* argv) {
    command_options options;
    std::string_view first_toolkit_option;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.empty() || argument.front() != '-') {
            continue;
        }
        const command_option* found = find_option(argument);
        if (found == nullptr) {
            return refused(options, argument, option_refusal::unknown);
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
            case option_action::play_plain:
                options.plain = true;
                break;
            case option_action::write_transcript:
                // The option stands last, so there is no value to take.
                if (i + 1 == argc) {
                    return refused(options, argument, option_refusal::missing_argument);
                }
                // The value is taken whatever it looks like, so "--transcript -x" names a file
                // "-x"; a later --transcript replaces the path.
                ++i;
                options.transcript_path = argv[i];
                break;
            case option_action::pass_to_toolkit:
                if (first_toolkit_option.empty()) {
                    // Kept from the first toolkit option on, so "-iconic --terminal" is refused
                    // naming -iconic even though --terminal comes after it.
                    first_toolkit_option = argument;
                }
                if (!found->argument.empty()) {
                    // As the toolkit does, the next argument is the value whatever it
                    // looks like.
                    if (i + 1 == argc) {
                        return refused(options, argument, option_refusal::missing_argument);
                    }
                    ++i;
                    // Only the -display value is kept; the other values are still stepped over, so
                    // "-geometry -5+0" is not read as an unknown option "-5+0".
                    if (found->name == "-display") {
                        options.display_name = argv[i];
                    }
                }
                break;
        }
    }
    if (options.in_terminal && options.plain) {
        // Named as "--plain" whichever of the two came first.
        return refused(options, "--plain", option_refusal::plain_with_terminal);
    }
    if ((options.in_terminal || options.plain) && !first_toolkit_option.empty()) {
        return refused(options, first_toolkit_option, option_refusal::window_only);
    }
    return options;
}

// Builds the whole text in one string and writes it with a single call.
void print_usage(std::FILE* stream) {
    std::string text = "Usage: ";
    text += program_name;
    text += " [OPTION]...\n";
    text += "A detective text adventure against the clock, in an 80 x 25 text window.\n\n";
    add_option_lines(text, false);
    text += "\nWindow options, read by the window toolkit (not with --terminal or --plain):\n";
    add_option_lines(text, true);
    text +=
        "\nWith --plain each screen is written once it stands still, as lines of text (an empty\n"
        "line between screens; decoration, the ticking clock and your own typing left out),\n"
        "and each line read is typed into the game followed by Enter, once the game waits for\n"
        "it. A line that is only ? says the time left. The end of the input ends the game.\n"
        "\nThe window needs an X display (-display or the DISPLAY variable); --terminal and\n"
        "--plain need none. Exit status: 0 when the game ends or its window is closed, 1 when\n"
        "neither the window nor the terminal can be used, 2 for an unknown or misused option\n"
        "or a transcript file that cannot be opened.\n";
    write(stream, text);
}

void print_version(std::FILE* stream) {
    std::string text(program_title);
    text += ' ';
    text += program_version;
    text += '\n';
    write(stream, text);
}

// A window_only refusal has exactly one of plain and in_terminal set, since the loop's caller
// checks plain_with_terminal first, so the choice below names the option that was given.
void report_refused_option(std::FILE* stream, const command_options& options) {
    std::string text(program_name);
    switch (options.refusal) {
        case option_refusal::unknown:
            text += ": unknown option '";
            text += options.refused_option;
            text += "'\n";
            break;
        case option_refusal::missing_argument:
            text += ": option '";
            text += options.refused_option;
            text += "' needs an argument\n";
            break;
        case option_refusal::window_only:
            text += ": option '";
            text += options.refused_option;
            text += "' is for the window and means nothing with ";
            text += options.plain ? "--plain\n" : "--terminal\n";
            break;
        case option_refusal::plain_with_terminal:
            text += ": options '--plain' and '--terminal' cannot be used together\n";
            break;
    }
    text += "Try '";
    text += program_name;
    text += " --help' for more information.\n";
    write(stream, text);
}

void report_transcript_refused(std::FILE* stream, const char* path, const char* reason) {
    std::string text(program_name);
    text += ": cannot open the transcript file \"";
    text += path;
    text += "\": ";
    text += reason;
    text += '\n';
    write(stream, text);
}

// A null or empty display_name gives the DISPLAY message alone; named_by_option and reason are
// then not used.
void report_no_display(std::FILE* stream, const char* display_name, bool named_by_option,
                       const char* reason) {
    std::string text(program_name);
    if (display_name == nullptr || display_name[0] == '\0') {
        text += ": no X display to open the window on: the DISPLAY variable is not set";
    } else {
        text += ": cannot open the X display \"";
        text += display_name;
        text += named_by_option ? "\" named by -display" : "\" named by the DISPLAY variable";
        // A null or empty reason adds nothing, so the line goes straight on to the --terminal
        // hint.
        if (reason != nullptr && reason[0] != '\0') {
            text += ": ";
            text += reason;
        }
    }
    text += " (--terminal plays in this terminal instead)\n";
    write(stream, text);
}
