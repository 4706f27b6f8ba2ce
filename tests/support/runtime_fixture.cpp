// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/runtime_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "runtime/common/indexed_list.h"
#include "runtime/common/low_memory.h"
#include "runtime/core/clock.h"
#include "runtime/core/process_end.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/startup.h"
#include "runtime/core/threads.h"
#include "runtime/core/wakeups.h"
#if defined(__EMSCRIPTEN__)
#include "runtime/display/browser_presenter.h"
#endif
#include "runtime/display/fonts.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/presentation_damage.h"
#include "runtime/display/screen_reading.h"
#if !defined(__EMSCRIPTEN__)
#include "runtime/display/terminal_loop.h"
#include "runtime/platform/terminal_tty.h"
#endif
#include "runtime/display/window_loop.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/keyboard/lock_keys.h"
#include "runtime/keyboard/window_key_events.h"
#include "runtime/platform/sleep.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/digit_form.h"
#include "runtime/values/format_using.h"
#include "runtime/values/scratch.h"
#include "runtime/values/string_value.h"

namespace {

// boxes_lock guards boxes because the recording handler can run on any runtime thread while a test
// reads or clears the list.
std::mutex boxes_lock;
std::vector<box_call> boxes;
// Atomic so that a test can change the answer while a runtime thread is inside recording_box.
std::atomic<std::int32_t> box_answer{answer_ok};

// Copies text and caption into the record under the lock, then answers with whatever box_answer
// holds at the moment of the call.
std::int32_t recording_box(const char* text, const char* caption, std::uint32_t type) {
    const std::lock_guard guard(boxes_lock);
    boxes.push_back({text, caption, type});
    return box_answer.load();
}

string_value* string_holding(const std::string& text, bool temporary) {
    // Allocates exactly text.size() bytes; the copy is skipped for empty text, so data is never
    // touched when the length is 0.
    string_value* string = string_new(static_cast<std::uint32_t>(text.size()), temporary);
    if (!text.empty()) {
        std::memcpy(string->data, text.data(), text.size());
    }
    return string;
}

}  // namespace

void reset_runtime_for_tests() {
    // Threads are stopped first so that no runtime thread touches a unit's state while it is being
    // reset.
    reset_threads_for_tests();
    reset_process_end_for_tests();
    reset_run_flags();
    reset_alert_for_tests();
    reset_indexed_list_for_tests();
    reset_clock_for_tests();
    reset_wakeups_for_tests();
    reset_errors_for_tests();
    reset_startup_for_tests();
    reset_digit_form_for_tests();
    reset_format_using_for_tests();
    reset_string_value_for_tests();
    reset_scratch_for_tests();
    reset_key_intake_for_tests();
    reset_key_reading_for_tests();
    reset_lock_keys_for_tests();
    reset_frame_producer_for_tests();
    reset_window_state_for_tests();
    reset_sleep_for_tests();
    reset_presentation_damage_for_tests();
    reset_screen_pages_for_tests();
    reset_image_table_for_tests();
    reset_screen_reading_for_tests();
    reset_display_tables_for_tests();
#if defined(__EMSCRIPTEN__)
    reset_browser_presenter_for_tests();
#else
    // The page's build has no terminal; the window's units are reset by the window's tests
    // (test_window.h), as the headless runtime every test links has no window.
    reset_terminal_loop_for_tests();
    reset_terminal_tty_for_tests();
#endif
    // The fixture's own recording state goes back last: the answer to answer_ok and an empty list
    // of boxes.
    box_answer.store(answer_ok);
    clear_recorded_boxes();
}

void start_headless_strings() {
    allocate_low_memory();
    initialise_strings();
}

void start_headless_keyboard() {
    start_headless_strings();
    initialise_keyboard();
    // The key hits live outside low memory: a test must not read those of the one before.
    clear_key_hit_queue();
}

std::string text_of(const string_value* value) {
    // Built from the stored length rather than a terminator, so embedded zero bytes survive.
    return {reinterpret_cast<const char*>(value->data), static_cast<std::size_t>(value->length)};
}

string_value* string_variable(const std::string& text) {
    return string_holding(text, false);
}

string_value* string_temporary(const std::string& text) {
    return string_holding(text, true);
}

error_code take_error() {
    const error_code code = pending_error;
    // Both the error and events_pending go back to 0; rebuild_text_screen clears the same pair.
    pending_error = 0;
    events_pending = 0;
    return code;
}

bool eventually(const std::function<bool()>& condition, std::int64_t timeout_ms) {
    // The deadline is fixed once; the condition is checked before each deadline test, so false is
    // returned only after a failed check made past the deadline, and a condition that already
    // holds returns true even with a timeout of 0.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void press_key(std::int32_t code) {
    // Down and up follow each other at once, with nothing run between them.
    key_down(code);
    key_up(code);
}

void holding(std::int32_t glut_key, const std::function<void()>& inside) {
    // The third argument is 0 for both press and release.
    special_key_event(glut_key, true, 0);
    inside();
    special_key_event(glut_key, false, 0);
}

void record_message_boxes(std::int32_t answer) {
    // The answer is stored before the handler goes in, so even the first recorded box gets it.
    box_answer.store(answer);
    set_message_box_handler(recording_box);
}

void set_box_answer(std::int32_t answer) {
    box_answer.store(answer);
}

std::vector<box_call> recorded_boxes() {
    // Returns a copy taken under the lock, so the caller can inspect it while the handler keeps
    // appending.
    const std::lock_guard guard(boxes_lock);
    return boxes;
}

void clear_recorded_boxes() {
    const std::lock_guard guard(boxes_lock);
    boxes.clear();
}

std::int32_t printing_box(const char* text, const char* caption, std::uint32_t type) {
    // Caption comes before text, matching the "[caption|text|type]" pattern death tests match.
    std::fprintf(stderr, "[%s|%s|%u]", caption, text, type);
    return answer_ok;
}

std::vector<std::int32_t> queued_hits() {
    std::vector<std::int32_t> hits;
    // Walks the ring from read_position to write_position without moving either; for example with
    // a size of 16, read 14 and write 2 it yields entries 14, 15, 0, 1.
    for (std::int32_t i = key_hit_queue.read_position.load();
         i != key_hit_queue.write_position.load(); i = (i + 1) % key_hit_queue_size) {
        hits.push_back(key_hit_queue.entries[static_cast<std::size_t>(i)].load());
    }
    return hits;
}

std::vector<keystroke> buffered_keystrokes() {
    std::vector<keystroke> keys;
    // Head and tail are offsets relative to bios_data_offset; each keystroke is two bytes,
    // character then scan code, and a step that lands on key_buffer_end wraps to
    // key_buffer_first_slot.
    for (std::size_t offset = low_memory[key_buffer_head_offset];
         offset != low_memory[key_buffer_tail_offset];
         offset = offset + 2 == key_buffer_end ? key_buffer_first_slot : offset + 2) {
        keys.emplace_back(low_memory[bios_data_offset + offset],
                          low_memory[bios_data_offset + offset + 1]);
    }
    return keys;
}

const frame_slot* newest_frame() {
    const frame_slot* newest = nullptr;
    for (const frame_slot& slot : frame_slots) {
        const std::int32_t state = slot.state.load();
        // Only ready or shown slots count; the strict comparison keeps the first slot found when
        // two share a sequence.
        if ((state == slot_ready || state == slot_shown) &&
            (newest == nullptr || slot.sequence.load() > newest->sequence.load())) {
            newest = &slot;
        }
    }
    return newest;
}
