// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/display_x11.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct argument_case {
    std::vector<const char*> arguments;  // after the program name
    const char* display;                 // nullptr: none
};

const char* display_of(const std::vector<const char*>& arguments) {
    std::vector<const char*> argv = {"program"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return display_argument(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST(display_x11, display_argument_reads_the_option_as_the_toolkit_does) {
    const argument_case cases[] = {
        {{}, nullptr},
        {{"notes"}, nullptr},
        {{"-display", ":1"}, ":1"},
        {{"notes", "-display", ":1", "-iconic"}, ":1"},
        {{"-display", ":1", "-display", ":2"}, ":2"},
        {{"-display"}, nullptr},
        {{"--display", ":1"}, nullptr},
        {{"-display", "-display", ":3"}, "-display"},
        {{"-geometry", "-display", ":4"}, nullptr},
        {{"-geometry", "+1+1", "-display", ":5"}, ":5"},
    };
    for (const argument_case& c : cases) {
        std::string shown;
        for (const char* argument : c.arguments) {
            shown += std::string(" '") + argument + "'";
        }
        const char* found = display_of(c.arguments);
        EXPECT_EQ(std::string(found ? found : "(none)"),
                  std::string(c.display ? c.display : "(none)"))
            << shown;
    }
}

TEST(display_x11, the_option_overrides_the_variable_in_every_connection) {
    setenv("DISPLAY", ":4093", 1);
    name_x_display(nullptr);
    EXPECT_EQ(std::string(x_display_name()), ":4093");
    EXPECT_FALSE(x_display_named_by_option());
    name_x_display(":4094");
    EXPECT_EQ(std::string(x_display_name()), ":4094");
    EXPECT_TRUE(x_display_named_by_option());
    // No server listens on either number.
    EXPECT_EQ(open_x_display(), nullptr);
    EXPECT_FALSE(hold_x_display());
    release_x_display();
    unsetenv("DISPLAY");
    name_x_display(nullptr);
    EXPECT_EQ(std::string(x_display_name()), "");
}
