// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/command_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "game/command_option_table.h"

namespace {

// One row of the reading table. The defaults let a short row name only the arguments, the action
// and the refused option. refusal is only looked at when the action is a refusal, and a null
// display_name or transcript_path means the option was not expected at all.
struct reading_case {
    std::vector<const char*> arguments;  // after the program name
    start_action action;
    std::string_view refused_option;
    option_refusal refusal = option_refusal::unknown;
    bool in_terminal = false;
    const char* display_name = nullptr;
    bool plain = false;
    const char* transcript_path = nullptr;
};

// Puts the program name in front so that argc and argv look as a real process hands them over, and
// the table can list only what follows it; argc is taken from the vector's size.
command_options read(const std::vector<const char*>& arguments) {
    std::vector<const char*> argv = {"grease-on-the-gravel"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return read_command_options(static_cast<int>(argv.size()), argv.data());
}

// What print_usage and the reports write, read back through a temporary file.
template <typename Writer>
std::string written(Writer writer) {
    // The writer leaves the file position at the end of what it wrote, which is what ftell
    // measures below.
    std::FILE* file = std::tmpfile();
    writer(file);
    // The length written sizes the buffer: a report of 40 bytes gives 40 characters. The file is
    // then rewound and read back into it.
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    std::size_t got = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    // Trims the buffer to what fread actually returned, should it deliver less than ftell
    // reported.
    text.resize(got);
    return text;
}

}  // namespace

// Reading stops at the first argument that decides the action. {"--help", "--bogus"} shows help,
// while {"--bogus", "--help"} refuses '--bogus'. Options that only set a field, such as --terminal
// or -display, let reading go on.
TEST(command_options, the_first_deciding_argument_wins) {
    constexpr auto run = start_action::run_program;
    constexpr auto refuse = start_action::refuse_option;
    constexpr auto unknown = option_refusal::unknown;
    constexpr auto missing = option_refusal::missing_argument;
    constexpr auto window_only = option_refusal::window_only;
    // Fields follow the order of reading_case: refused option, refusal, in_terminal, display_name,
    // plain and transcript_path. A later value replaces an earlier one, so {"-display", ":1",
    // "-display", ":2"} expects ":2".
    const reading_case cases[] = {
        {{}, run, ""},
        {{"notes", "b c"}, run, ""},
        {{""}, run, ""},
        {{"--help"}, start_action::show_help, ""},
        {{"-h"}, start_action::show_help, ""},
        {{"--version"}, start_action::show_version, ""},
        {{"-V"}, start_action::show_version, ""},
        {{"notes", "--version"}, start_action::show_version, ""},
        {{"--help", "--bogus"}, start_action::show_help, ""},
        {{"--version", "--help"}, start_action::show_version, ""},
        {{"-V", "-h"}, start_action::show_version, ""},
        {{"--bogus", "--help"}, refuse, "--bogus", unknown},
        {{"-v"}, refuse, "-v", unknown},
        {{"-H"}, refuse, "-H", unknown},
        {{"-hV"}, refuse, "-hV", unknown},
        {{"-"}, refuse, "-", unknown},
        {{"--"}, refuse, "--", unknown},
        {{"--help=all"}, refuse, "--help=all", unknown},
        {{"--HELP"}, refuse, "--HELP", unknown},
        {{"--terminal"}, run, "", unknown, true},
        {{"notes", "--terminal"}, run, "", unknown, true},
        {{"--terminal", "--help"}, start_action::show_help, "", unknown, true},
        {{"--terminal", "-t"}, refuse, "-t", unknown, true},
        {{"--terminals"}, refuse, "--terminals", unknown},
        // The toolkit's options run the program and stay for glutInit to read.
        {{"-display", ":1"}, run, "", unknown, false, ":1"},
        {{"-display", ":1", "-display", ":2"}, run, "", unknown, false, ":2"},
        {{"-geometry", "+10+20", "-iconic", "-direct", "-gldebug", "-sync"}, run, ""},
        {{"-indirect", "notes"}, run, ""},
        // Their value is taken whatever it looks like, as the toolkit takes it.
        {{"-display", "--help"}, run, "", unknown, false, "--help"},
        {{"-geometry", "-0-0"}, run, ""},
        {{"-display"}, refuse, "-display", missing},
        {{"-iconic", "-geometry"}, refuse, "-geometry", missing},
        {{"-display", ":1", "--bogus"}, refuse, "--bogus", unknown, false, ":1"},
        {{"-display", ":1", "--version"}, start_action::show_version, "", unknown, false, ":1"},
        {{"-displa", ":1"}, refuse, "-displa", unknown},
        {{"--display", ":1"}, refuse, "--display", unknown},
        // A terminal has no window for them, wherever --terminal stands.
        {{"--terminal", "-display", ":1"}, refuse, "-display", window_only, true, ":1"},
        {{"-iconic", "-sync", "--terminal"}, refuse, "-iconic", window_only, true},
        {{"--terminal", "-geometry", "+1+1", "--help"}, start_action::show_help, "", unknown, true},
        // Plain text: no window either, and not together with the terminal.
        {{"--plain"}, run, "", unknown, false, nullptr, true},
        {{"--plain", "-iconic"}, refuse, "-iconic", window_only, false, nullptr, true},
        {{"--plain", "--terminal"},
         refuse,
         "--plain",
         option_refusal::plain_with_terminal,
         true,
         nullptr,
         true},
        {{"--terminal", "--plain", "-sync"},
         refuse,
         "--plain",
         option_refusal::plain_with_terminal,
         true,
         nullptr,
         true},
        // The transcript's file is taken whatever it looks like, in every mode.
        {{"--transcript", "t.txt"}, run, "", unknown, false, nullptr, false, "t.txt"},
        {{"--plain", "--transcript", "--help"}, run, "", unknown, false, nullptr, true, "--help"},
        {{"--terminal", "--transcript", "a", "--transcript", "b"},
         run,
         "",
         unknown,
         true,
         nullptr,
         false,
         "b"},
        {{"--transcript"}, refuse, "--transcript", missing},
    };
    // Every row is checked on all fields, so a row also pins down what it leaves at its default,
    // such as in_terminal staying false.
    for (const reading_case& c : cases) {
        command_options options = read(c.arguments);
        // The arguments are quoted one by one so that a failure names its row; {"--terminal",
        // "-t"} shows as " '--terminal' '-t'" and an empty argument as " ''".
        std::string shown;
        for (const char* argument : c.arguments) {
            shown += std::string(" '") + argument + "'";
        }
        EXPECT_EQ(options.action, c.action) << shown;
        EXPECT_EQ(options.refused_option, c.refused_option) << shown;
        // Rows that do not refuse leave refusal at its default, which says nothing about what
        // reading stores there, so it is compared only for refusals.
        if (c.action == refuse) {
            EXPECT_EQ(options.refusal, c.refusal) << shown;
        }
        EXPECT_EQ(options.in_terminal, c.in_terminal) << shown;
        EXPECT_EQ(options.plain, c.plain) << shown;
        // Null pointers are compared as "(none)" because a string_view may not be built from a
        // null pointer; this also tells an absent path from an empty one.
        EXPECT_EQ(std::string_view(options.transcript_path ? options.transcript_path : "(none)"),
                  std::string_view(c.transcript_path ? c.transcript_path : "(none)"))
            << shown;
        EXPECT_EQ(std::string_view(options.display_name ? options.display_name : "(none)"),
                  std::string_view(c.display_name ? c.display_name : "(none)"))
            << shown;
    }
}

// print_usage must begin with "Usage: grease-on-the-gravel " (rfind from position 0 tests for a
// prefix). Each option of the table must also show its label, set off by two spaces, on the same
// line as its description.
TEST(command_options, usage_lists_every_option_of_the_table) {
    std::string usage = written([](std::FILE* file) { print_usage(file); });
    EXPECT_EQ(usage.rfind("Usage: grease-on-the-gravel ", 0), 0u) << usage;
    for (const command_option& option : command_option_table) {
        // The option, its short form and its argument on the line of its description.
        std::size_t at = usage.find(std::string(option.description));
        ASSERT_NE(at, std::string::npos) << option.name;
        // When the description is on the first line, rfind returns npos, and npos + 1 wraps to 0,
        // the start of the text.
        std::size_t line_start = usage.rfind('\n', at) + 1;
        std::string line = usage.substr(line_start, at - line_start);
        // The label is built as usage prints it: a short form "-h" with the name "--help" gives
        // "-h, --help", and an argument is appended after a space, as in "-display" followed by
        // its argument.
        std::string label(option.name);
        if (!option.argument.empty()) {
            label += " " + std::string(option.argument);
        }
        if (!option.short_name.empty()) {
            label = std::string(option.short_name) + ", " + label;
        }
        EXPECT_NE(line.find("  " + label + "  "), std::string::npos) << line;
    }
}

// Each report must end with its only newline, so find('\n') must land on the last character.
TEST(command_options, reports_are_one_line_each) {
    const std::string reports[] = {
        written([](std::FILE* file) { report_no_display(file, nullptr, false); }),
        written([](std::FILE* file) { report_no_display(file, "", false); }),
        written([](std::FILE* file) { report_no_display(file, ":7", false); }),
        written([](std::FILE* file) { print_version(file); }),
        written([](std::FILE* file) { report_no_display(file, ":8", true); }),
        written([](std::FILE* file) {
            report_no_display(file, ":9", false, "no X server is running there");
        }),
        written([](std::FILE* file) {
            report_transcript_refused(file, "/no/such/t.txt", "No such file or directory");
        }),
    };
    for (const std::string& report : reports) {
        ASSERT_FALSE(report.empty());
        EXPECT_EQ(report.find('\n'), report.size() - 1) << report;
    }
    // Reports 0 to 2 name no display or take it from the environment (null, empty, ":7"), so each
    // must mention DISPLAY.
    for (int i = 0; i <= 2; ++i) {
        EXPECT_NE(reports[i].find("DISPLAY"), std::string::npos) << reports[i];
    }
    EXPECT_NE(reports[2].find("\":7\""), std::string::npos) << reports[2];
    // Named by the option, the report says so rather than blame DISPLAY.
    EXPECT_NE(reports[4].find("\":8\" named by -display"), std::string::npos) << reports[4];
    // Report 4 names its display through -display, so the word DISPLAY must not appear in it at
    // all.
    EXPECT_EQ(reports[4].find("DISPLAY"), std::string::npos) << reports[4];
    // Why the display could not be opened follows its name.
    EXPECT_NE(reports[5].find("\":9\" named by the DISPLAY variable: no X server is running there"),
              std::string::npos)
        << reports[5];
    // The reason passed in follows the quoted path after a colon.
    EXPECT_NE(reports[6].find("\"/no/such/t.txt\": No such file"), std::string::npos) << reports[6];
}

// A refusal prints one line of complaint and then the fixed line pointing to --help. The whole
// text is compared, so wording, quoting and newlines all count.
TEST(command_options, a_refused_option_is_one_line_and_a_pointer_to_help) {
    struct refusal_case {
        std::vector<const char*> arguments;
        std::string complaint;
    };
    const std::vector<refusal_case> cases{
        {{"--bogus"}, "grease-on-the-gravel: unknown option '--bogus'\n"},
        {{"-display"}, "grease-on-the-gravel: option '-display' needs an argument\n"},
        {{"--terminal", "-iconic"},
         "grease-on-the-gravel: option '-iconic' is for the window and means nothing with "
         "--terminal\n"},
        {{"--plain", "-sync"},
         "grease-on-the-gravel: option '-sync' is for the window and means nothing with "
         "--plain\n"},
        {{"--plain", "--terminal"},
         "grease-on-the-gravel: options '--plain' and '--terminal' cannot be used together\n"},
    };
    for (const refusal_case& c : cases) {
        // The options come from real reading rather than being built by hand, so the refused
        // option and the kind of refusal that report_refused_option receives are the ones reading
        // stores.
        const command_options options = read(c.arguments);
        const std::string report =
            written([&options](std::FILE* file) { report_refused_option(file, options); });
        EXPECT_EQ(report,
                  c.complaint + "Try 'grease-on-the-gravel --help' for more information.\n");
    }
}
