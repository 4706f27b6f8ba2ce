// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "runtime/common/indexed_list.h"
#include "runtime/common/low_memory.h"
#include "runtime/core/clock.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/threads.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/presentation.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/keyboard/lock_keys.h"
#include "runtime/screen/image.h"

// The process environment as POSIX exposes it, walked by the count test before the runtime starts.
extern char** environ;

namespace {

// Each read of the wall second returns the next whole second, from 1000 upward; the clock's other
// three entries are left null.
std::int64_t wall = 1000;
std::int64_t next_wall_second() {
    return wall++;
}
const clock_source quick_start{nullptr, nullptr, next_wall_second, nullptr};

// The key state the runtime samples at start; each key test resets it before calling start, so one
// test's held keys never leak into the next.
key_sample start_keys{};
key_sample sampled_keys() {
    return start_keys;
}

// Built from the value's data and length, not up to a terminator, so an embedded zero byte stays
// in the comparison.
std::string text_of(const string_value* value) {
    return std::string(reinterpret_cast<const char*>(value->data),
                       static_cast<std::size_t>(value->length));
}

std::string current_directory() {
    std::array<char, PATH_MAX> buffer{};
    // An empty string stands for getcwd failing, for example on a path longer than the buffer.
    return getcwd(buffer.data(), buffer.size()) != nullptr ? buffer.data() : "";
}

std::string executable_folder() {
    std::array<char, PATH_MAX> buffer{};
    // readlink writes no terminator, so the length it returns bounds the copy; on failure it
    // returns -1 and the path stays empty. A path of /opt/t/startup_test gives /opt/t.
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    std::string path(buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    return path.substr(0, path.rfind('/'));
}

void start(std::vector<std::string> arguments) {
    set_clock_source(&quick_start);
    set_key_sample_source(sampled_keys);
    // Static, so the strings and the pointer array outlive start: the runtime's argument_vector
    // still points into them when the test reads it afterwards.
    static std::vector<std::string> kept;
    static std::vector<char*> pointers;
    kept = std::move(arguments);
    pointers.clear();
    for (std::string& argument : kept) {
        pointers.push_back(argument.data());
    }
    // A null entry ends the array, as at the end of the argv a process is given.
    pointers.push_back(nullptr);
    initialise_runtime(static_cast<int>(kept.size()), pointers.data());
}

TEST(startup, command_line_joins_the_arguments_with_single_spaces) {
    start({"program", "a", "b c"});
    // The first argument, the program name, is left out; the rest are joined in order, and the
    // space inside "b c" is kept as it stands.
    EXPECT_EQ(text_of(command_line), "a b c");
    EXPECT_EQ(argument_count, 3);
    EXPECT_STREQ(argument_vector[2], "b c");
}

TEST(startup, command_line_is_empty_without_arguments) {
    start({"program"});
    EXPECT_EQ(command_line->length, 0);
    EXPECT_EQ(argument_count, 1);
}

TEST(startup, working_directory_becomes_the_executable_folder) {
    // Starting in the root folder makes the recorded start directory differ from the folder the
    // runtime moves to, so both checks below mean something.
    ASSERT_EQ(chdir("/"), 0);
    start({"program"});
    EXPECT_EQ(text_of(start_directory), "/");
    EXPECT_EQ(current_directory(), executable_folder());
}

TEST(startup, environment_entries_are_counted_plus_one) {
    std::int32_t entries = 0;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        ++entries;
    }
    start({"program"});
    // One more than the entries counted before the start.
    EXPECT_EQ(environment_count, entries + 1);
}

TEST(startup, modifiers_held_at_start_are_held_without_events) {
    start_keys = {};
    start_keys.left_shift_down = true;
    start_keys.right_ctrl_down = true;
    start({"program"});
    EXPECT_EQ(key_is_down(100304), 1);
    EXPECT_EQ(key_is_down(100305), 1);
    EXPECT_EQ(key_is_down(100303), 0);
    // Keys held at start are only marked down; they queue no keystroke.
    EXPECT_EQ(next_key_hit(), 0);
    EXPECT_EQ(read_key()->length, 0);
    EXPECT_EQ(low_memory[0x41A], 30);
    EXPECT_EQ(low_memory[0x41C], 30);
    // Left Shift and a Ctrl in the BIOS flags; Right Ctrl in the third byte.
    EXPECT_EQ(low_memory[0x417] & 0x06, 0x06);
    EXPECT_EQ(low_memory[0x496] & 0x01, 0x01);
}

TEST(startup, lock_toggles_on_at_start_are_held) {
    start_keys = {};
    start_keys.caps_lock_on = true;
    start_keys.num_lock_on = true;
    start_keys.scroll_lock_on = true;
    start({"program"});
    EXPECT_EQ(key_is_down(100301), 1);
    EXPECT_EQ(key_is_down(100300), 1);
    EXPECT_EQ(key_is_down(200011), 1);
    EXPECT_EQ(next_key_hit(), 0);
    EXPECT_EQ(low_memory[0x417] & 0x70, 0x70);
}

TEST(startup, nothing_held_when_the_keyboard_is_idle) {
    start_keys = {};
    start({"program"});
    for (std::int32_t code :
         {100300, 100301, 100302, 100303, 100304, 100305, 100306, 100307, 100308, 200011}) {
        EXPECT_EQ(key_is_down(code), 0) << code;
    }
    EXPECT_EQ(low_memory[0x417], 0);
}

TEST(startup, tables_and_screen_are_ready_before_any_thread) {
    // Kept from before the start so the test can show that the start replaced neither list.
    const indexed_list* const window_images = hardware_image_list;
    const indexed_list* const window_commands = hgc_list;
    start({"program"});
    EXPECT_EQ(threads_running.load(), 0);
    for (const frame_slot& slot : frame_slots) {
        EXPECT_EQ(slot.state.load(), slot_free);
        EXPECT_EQ(slot.pixels, nullptr);
    }
    // The presentation's lists are the window's to make: a start in the terminal or the
    // page makes none.
    EXPECT_EQ(hardware_image_list, window_images);
    EXPECT_EQ(hgc_list, window_commands);
    EXPECT_EQ(get_display(), -2);
    EXPECT_EQ(image_width(0, 0), 80);
    EXPECT_EQ(image_height(0, 0), 25);
    // After start exactly one timer is counted, and its slot is in use but not armed.
    EXPECT_EQ(timer_count.load(), 1);
    EXPECT_EQ(timer_table[0].in_use, 1);
    EXPECT_EQ(timer_table[0].armed, 0);
}

}  // namespace
