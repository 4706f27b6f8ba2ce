// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/common/low_memory.h"
#include "runtime/core/clock.h"
#include "runtime/core/threads.h"
#include "runtime/display/fonts.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/lock_keys.h"
#include "runtime/screen/image.h"
#include "runtime/values/scratch.h"

extern char** environ;

startup_state runtime_startup{};

namespace {

constexpr std::size_t module_path_size = 65536;

string_value* permanent_string(const std::string& text) {
    string_value* string = string_new(static_cast<std::uint32_t>(text.size()), false);
    if (!text.empty()) {
        std::memcpy(string->data, text.data(), text.size());
    }
    return string;
}

std::string current_directory() {
    std::vector<char> buffer(module_path_size);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

// The folder of the running executable, cut at the last separator; the whole path when it
// has none (as a drive-relative name would).
std::string executable_folder() {
    std::vector<char> path(module_path_size, '\0');
    ssize_t length = readlink("/proc/self/exe", path.data(), module_path_size - 1);
    if (length < 0) {
        length = 0;
    }
    std::string folder(path.data(), static_cast<std::size_t>(length));
    for (std::size_t i = folder.size(); i-- > 0;) {
        char c = folder[i];
        if (c == '\\' || c == '/') {
            folder.resize(i);
            break;
        }
        if (c == ':') {
            folder.resize(i + 1);
            break;
        }
    }
    return folder;
}

std::string joined_arguments(int argc, char** argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            joined += ' ';
        }
        joined += argv[i];
    }
    return joined;
}

// The lock toggles and held modifiers as the keyboard has them when the program starts;
// their key events are dropped afterwards, only the held state stays.
void sample_start_keys() {
    key_sample sample = sample_keys();
    if (sample.scroll_lock_on) {
        set_key_held(scroll_lock_on_key, true);
    }
    const std::pair<bool, std::int32_t> held[] = {
        {sample.scroll_lock_down, scroll_lock_key}, {sample.left_shift_down, left_shift_key},
        {sample.right_shift_down, right_shift_key}, {sample.left_ctrl_down, left_ctrl_key},
        {sample.right_ctrl_down, right_ctrl_key},   {sample.left_alt_down, left_alt_key},
        {sample.right_alt_down, right_alt_key},
    };
    for (const auto& [down, code] : held) {
        if (down) {
            key_down(code);
        }
    }
    if (sample.caps_lock_on) {
        key_down(caps_lock_key);
    }
    if (sample.num_lock_on) {
        key_down(num_lock_key);
    }
}

}  // namespace

void initialise_runtime(int argc, char** argv) {
    // The block of emulated PC memory exists (zero-filled) before any table that lives in it.
    allocate_low_memory();
    initialise_frame_slots();
    initialise_keyboard();
    initialise_timer_table();

    environment_count = 1;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        ++environment_count;
    }

    // Metrics come before the first image slot is reserved; the same call loads the
    // palettes and glyphs that the text screen needs further down.
    load_display_tables();
    initialise_image_table();
    initialise_scratch();
    initialise_strings();

    start_directory = permanent_string(current_directory());
    std::string folder = executable_folder();
    if (!folder.empty()) {
        // A folder that cannot be entered leaves the start folder current.
        [[maybe_unused]] int changed = chdir(folder.c_str());
    }

    argument_count = argc;
    argument_vector = argv;
    command_line = permanent_string(argc < 2 ? std::string() : joined_arguments(argc, argv));

    set_clock_base();

    sample_start_keys();
    update_shift_flags();
    clear_key_hit_queue();

    low_memory[key_buffer_head_offset] = key_buffer_first_slot;
    low_memory[key_buffer_tail_offset] = key_buffer_first_slot;

    initialise_text_screen();
}

void reset_startup_for_tests() {
    runtime_startup = startup_state{};
}
