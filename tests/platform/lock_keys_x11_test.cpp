// SPDX-License-Identifier: GPL-2.0-or-later
// The X lock-key reader against a real X server. The locks are set on the server's core
// keyboard through the keyboard extension, under the server's own keymap (whose indicators
// are named "Caps Lock" and "Num Lock") and under the same keymap with its indicators named
// otherwise, where the reader can only learn the toggles from the locked modifiers. Both
// ways of reading are checked: asking the server, and the reports on a watched connection.
#include "runtime/platform/lock_keys_x11.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool, Status) that gtest's names collide with.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

struct lock_case {
    const char* name;
    bool caps_lock_on;
    bool num_lock_on;
};

// Every row differs from the one before in at least one lock, so that each step changes
// what the server reports.
constexpr lock_case lock_steps[] = {
    {"caps lock", true, false},
    {"caps and num lock", true, true},
    {"num lock", false, true},
    {"none", false, false},
};

struct keymap_case {
    const char* name;
    bool indicators_renamed;
};

constexpr keymap_case keymaps[] = {
    {"indicators named as usual", false},
    {"indicators named otherwise", true},
};

std::string describe(const lock_toggles& toggles) {
    return std::string("caps ") + (toggles.caps_lock_on ? "on" : "off") + ", num " +
           (toggles.num_lock_on ? "on" : "off") + ", scroll " +
           (toggles.scroll_lock_on ? "on" : "off");
}

std::string describe(const lock_case& step) {
    return describe(lock_toggles{step.caps_lock_on, step.num_lock_on, false});
}

// Each test loads a keymap into the server and puts the one it found back at the end, so
// that a run by hand on a desktop's display leaves its keyboard as it was.
class lock_keys_x11 : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            GTEST_SKIP() << "no X display: run under xvfb-run, as CTest does";
        }
        if (!run("command -v xkbcomp >/dev/null 2>&1")) {
            GTEST_SKIP() << "xkbcomp is not installed (tools/install_dependencies.sh test)";
        }
        const char* temporary = std::getenv("TMPDIR");
        const std::string folder = temporary != nullptr ? temporary : "/tmp";
        const std::string stem = folder + "/lock_keys_x11_test." + std::to_string(getpid());
        saved_keymap = stem + ".saved.xkb";
        loaded_keymap = stem + ".loaded.xkb";
        display_name = DisplayString(display);
        ASSERT_TRUE(run("xkbcomp -w 0 -xkb '" + display_name + "' '" + saved_keymap + "'"));
        saved = true;
        num_lock_mask = XkbKeysymToModifiers(display, XK_Num_Lock);
        ASSERT_NE(num_lock_mask, 0u) << "the server's keymap binds Num_Lock to no modifier";
        reset_lock_keys_x11_for_tests();
    }

    void TearDown() override {
        reset_lock_keys_x11_for_tests();
        if (display == nullptr) {
            return;
        }
        set_locks(false, false);
        if (saved) {
            run("xkbcomp -w 0 '" + saved_keymap + "' '" + display_name + "' 2>/dev/null");
            std::remove(saved_keymap.c_str());
            std::remove(loaded_keymap.c_str());
        }
        XCloseDisplay(display);
    }

    // The saved keymap as it is, or with the three lock indicators under names the reader
    // does not look for; loaded into the server, read afresh by the reader.
    void load_keymap(bool indicators_renamed) {
        std::string keymap = read_file(saved_keymap);
        if (indicators_renamed) {
            replace_all(keymap, "\"Caps Lock\"", "\"Lamp One\"");
            replace_all(keymap, "\"Num Lock\"", "\"Lamp Two\"");
            replace_all(keymap, "\"Scroll Lock\"", "\"Lamp Three\"");
        }
        std::ofstream(loaded_keymap) << keymap;
        ASSERT_TRUE(run("xkbcomp -w 0 '" + loaded_keymap + "' '" + display_name + "'"));
        set_locks(false, false);
        reset_lock_keys_x11_for_tests();
    }

    void set_locks(bool caps_lock_on, bool num_lock_on) {
        const unsigned int affected = LockMask | num_lock_mask;
        const unsigned int values =
            (caps_lock_on ? LockMask : 0u) | (num_lock_on ? num_lock_mask : 0u);
        XkbLockModifiers(display, XkbUseCoreKbd, affected, values);
        XSync(display, False);
    }

    Display* display = nullptr;
    std::string display_name;
    std::string saved_keymap;
    std::string loaded_keymap;
    bool saved = false;
    unsigned int num_lock_mask = 0;
};

bool matches(const lock_toggles& toggles, const lock_case& step) {
    return toggles.caps_lock_on == step.caps_lock_on && toggles.num_lock_on == step.num_lock_on &&
           !toggles.scroll_lock_on;
}

}  // namespace

TEST_F(lock_keys_x11, asking_the_server_reads_the_locks_with_or_without_indicators) {
    for (const keymap_case& keymap : keymaps) {
        SCOPED_TRACE(keymap.name);
        load_keymap(keymap.indicators_renamed);
        for (const lock_case& step : lock_steps) {
            SCOPED_TRACE(step.name);
            set_locks(step.caps_lock_on, step.num_lock_on);
            const key_sample sample = x11_sample_keys();
            EXPECT_EQ(describe({sample.caps_lock_on, sample.num_lock_on, sample.scroll_lock_on}),
                      describe(step));
            EXPECT_EQ(describe(x11_lock_toggles()), describe(step));
        }
    }
}

TEST_F(lock_keys_x11, a_watched_connection_reports_the_locks_with_or_without_indicators) {
    for (const keymap_case& keymap : keymaps) {
        SCOPED_TRACE(keymap.name);
        load_keymap(keymap.indicators_renamed);
        Display* hook = XOpenDisplay(display_name.c_str());
        ASSERT_NE(hook, nullptr);
        const int event_code = watch_lock_toggles(hook);
        ASSERT_GE(event_code, 0) << "the server has no keyboard extension";
        EXPECT_EQ(describe(x11_lock_toggles()), describe(lock_case{"start", false, false}));
        for (const lock_case& step : lock_steps) {
            SCOPED_TRACE(step.name);
            set_locks(step.caps_lock_on, step.num_lock_on);
            // The reports arrive on the hook's connection as the window hook's thread would
            // take them; a loaded machine may take its time.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!matches(x11_lock_toggles(), step) &&
                   std::chrono::steady_clock::now() < give_up) {
                while (XPending(hook) > 0) {
                    XEvent event;
                    XNextEvent(hook, &event);
                    if (event.type == event_code) {
                        take_lock_report(event);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(describe(x11_lock_toggles()), describe(step));
        }
        stop_watching_lock_toggles();
        XCloseDisplay(hook);
    }
}
