// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/terminal_capabilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One terminal name and what reading its terminfo entry should give, compared below field by field
// as entry_found, cursor_addressing and colours.
struct entry_case {
    const char* term;
    terminal_capabilities expected;
};

// Entries of Debian's ncurses-base, which every system has.
TEST(terminal_capabilities, reads_the_system_terminfo_entries) {
    // dumb and vt100 expect -1 colours, the same as the names with no entry, while linux expects 8
    // and screen-256color 256; an empty TERM and an unset one (nullptr) are both read as having no
    // entry.
    const std::vector<entry_case> cases{
        {"dumb", {true, false, -1}},
        {"vt100", {true, true, -1}},
        {"linux", {true, true, 8}},
        {"screen-256color", {true, true, 256}},
        {"no-such-terminal-anywhere", {false, false, -1}},
        {"", {false, false, -1}},
        {nullptr, {false, false, -1}},
    };
    for (const entry_case& test : cases) {
        const terminal_capabilities found = read_terminal_capabilities(test.term);
        // A std::string cannot be built from a null pointer, so the unset case gets a label of its
        // own.
        const std::string name = test.term == nullptr ? "(unset)" : test.term;
        EXPECT_EQ(found.entry_found, test.expected.entry_found) << name;
        EXPECT_EQ(found.cursor_addressing, test.expected.cursor_addressing) << name;
        EXPECT_EQ(found.colours, test.expected.colours) << name;
    }
}

// A printing terminal of our own, compiled with tic into a private TERMINFO folder.
TEST(terminal_capabilities, an_entry_without_cursor_addressing_is_refused) {
    // The process id in the folder's name keeps runs side by side from sharing one folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("terminfo_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path source = folder / "source";
    // The entry gives columns, lines, bell, carriage return and line feed but no cup capability,
    // which is what leaves it without cursor addressing.
    std::ofstream(source) << "gravel-printer|a terminal that cannot move its cursor,\n"
                             "\tcols#80, lines#25, bel=^G, cr=\\r, lf=\\n,\n";
    const std::string command =
        "tic -o " + folder.string() + " " + source.string() + " 2>/dev/null";
    // tic has to succeed; without it there is no compiled entry to read.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const char* previous = std::getenv("TERMINFO");
    // Copied now, because the string getenv returned may change or go away once setenv is called.
    const std::string kept = previous == nullptr ? "" : previous;
    // The overwrite flag of 1 lets the private folder win over any TERMINFO already set; the old
    // value is put back before the expectations run, so later tests read the usual database.
    setenv("TERMINFO", folder.c_str(), 1);
    const terminal_capabilities found = read_terminal_capabilities("gravel-printer");
    if (previous == nullptr) {
        unsetenv("TERMINFO");
    } else {
        setenv("TERMINFO", kept.c_str(), 1);
    }
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(found.entry_found);
    EXPECT_FALSE(found.cursor_addressing);
    EXPECT_EQ(terminal_unusable_reason("gravel-printer", found),
              "--terminal needs a terminal that can move its cursor: the terminfo entry of "
              "TERM=gravel-printer has no cursor addressing.");
}

TEST(terminal_capabilities, only_terminals_that_cannot_move_the_cursor_are_refused) {
    struct reason_case {
        const char* term;
        terminal_capabilities capabilities;
        std::string reason;
    };
    const std::string needed = "--terminal needs a terminal that can move its cursor";
    // Unset or empty TERM, and dumb with or without an entry, are refused. A found entry with
    // cursor addressing and a name the database lacks both pass with an empty reason. The control
    // characters in the last name come out as ? in the reason.
    const std::vector<reason_case> cases{
        {nullptr, {false, false, -1}, needed + ", and TERM is not set."},
        {"", {false, false, -1}, needed + ", and TERM is not set."},
        {"dumb", {true, false, -1}, needed + ": TERM=dumb names one that cannot."},
        // Without the database's word on it, the name alone says so.
        {"dumb", {false, false, -1}, needed + ": TERM=dumb names one that cannot."},
        {"xterm", {true, true, 8}, ""},
        // An entry the system lacks: most likely a terminal emulator of today.
        {"foot-extra", {false, false, -1}, ""},
        {"bad\x1b]0;x\x07",
         {true, false, -1},
         needed + ": the terminfo entry of TERM=bad?]0;x? has no cursor addressing."},
    };
    for (const reason_case& test : cases) {
        EXPECT_EQ(terminal_unusable_reason(test.term, test.capabilities), test.reason)
            << (test.term == nullptr ? "(unset)" : test.term);
    }
}

}  // namespace
