#include "game/command_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "game/command_option_table.h"

namespace {

struct reading_case {
    std::vector<const char*> arguments;  // after the program name
    start_action action;
    std::string_view unknown_option;
    bool in_terminal = false;
};

command_options read(const std::vector<const char*>& arguments) {
    std::vector<const char*> argv = {"grease-on-the-gravel"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return read_command_options(static_cast<int>(argv.size()), argv.data());
}

// What print_usage and the reports write, read back through a temporary file.
template <typename Writer>
std::string written(Writer writer) {
    std::FILE* file = std::tmpfile();
    writer(file);
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    std::size_t got = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(got);
    return text;
}

}  // namespace

TEST(command_options, the_first_deciding_argument_wins) {
    const reading_case cases[] = {
        {{}, start_action::run_program, ""},
        {{"notes", "b c"}, start_action::run_program, ""},
        {{""}, start_action::run_program, ""},
        {{"--help"}, start_action::show_help, ""},
        {{"--version"}, start_action::show_version, ""},
        {{"notes", "--version"}, start_action::show_version, ""},
        {{"--help", "--bogus"}, start_action::show_help, ""},
        {{"--version", "--help"}, start_action::show_version, ""},
        {{"--bogus", "--help"}, start_action::refuse_option, "--bogus"},
        {{"-h"}, start_action::refuse_option, "-h"},
        {{"-"}, start_action::refuse_option, "-"},
        {{"--"}, start_action::refuse_option, "--"},
        {{"--help=all"}, start_action::refuse_option, "--help=all"},
        {{"--HELP"}, start_action::refuse_option, "--HELP"},
        {{"-display", ":1"}, start_action::refuse_option, "-display"},
        {{"--terminal"}, start_action::run_program, "", true},
        {{"notes", "--terminal"}, start_action::run_program, "", true},
        {{"--terminal", "--help"}, start_action::show_help, "", true},
        {{"--terminal", "-t"}, start_action::refuse_option, "-t", true},
        {{"--terminals"}, start_action::refuse_option, "--terminals"},
    };
    for (const reading_case& c : cases) {
        command_options options = read(c.arguments);
        std::string shown;
        for (const char* argument : c.arguments) {
            shown += std::string(" '") + argument + "'";
        }
        EXPECT_EQ(options.action, c.action) << shown;
        EXPECT_EQ(options.unknown_option, c.unknown_option) << shown;
        EXPECT_EQ(options.in_terminal, c.in_terminal) << shown;
    }
}

TEST(command_options, usage_lists_every_option_of_the_table) {
    std::string usage = written([](std::FILE* file) { print_usage(file); });
    EXPECT_EQ(usage.rfind("Usage: grease-on-the-gravel ", 0), 0u) << usage;
    for (const command_option& option : command_option_table) {
        std::string line = std::string("  ") + std::string(option.name);
        EXPECT_NE(usage.find(line), std::string::npos) << option.name;
        EXPECT_NE(usage.find(option.description), std::string::npos) << option.name;
    }
}

TEST(command_options, reports_are_one_line_each) {
    const std::string reports[] = {
        written([](std::FILE* file) { report_unknown_option(file, "--bogus"); }),
        written([](std::FILE* file) { report_no_display(file, nullptr); }),
        written([](std::FILE* file) { report_no_display(file, ""); }),
        written([](std::FILE* file) { report_no_display(file, ":7"); }),
        written([](std::FILE* file) { print_version(file); }),
    };
    for (const std::string& report : reports) {
        ASSERT_FALSE(report.empty());
        EXPECT_EQ(report.find('\n'), report.size() - 1) << report;
    }
    EXPECT_NE(reports[0].find("'--bogus'"), std::string::npos) << reports[0];
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NE(reports[i].find("DISPLAY"), std::string::npos) << reports[i];
    }
    EXPECT_NE(reports[3].find("\":7\""), std::string::npos) << reports[3];
}
