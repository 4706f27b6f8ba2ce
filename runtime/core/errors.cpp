// SPDX-License-Identifier: GPL-2.0-or-later
// Runtime errors. raise_error only records the first error of a statement and sets
// events_pending; the report waits for the statement's end, where the program calls
// event_check with the statement's line number, so that the dialog can name the line. The
// critical codes cannot wait (the memory they stand for is gone): they show their box and
// end the process inside raise_error, on whatever thread raised them.
#include "runtime/core/errors.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/common/alert.h"
#include "runtime/core/error_messages.h"
#include "runtime/core/process_end.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"
#include "runtime/platform/sleep.h"

error_state runtime_errors{};

namespace {

// The hold sleeps until the next key or the shutdown wakes it; the timeout only bounds a
// wake-up that something forgot to give.
constexpr std::int64_t suspend_wait_ms = 100;

const critical_error_entry* find_critical(std::int32_t code) {
    for (const critical_error_entry& entry : critical_errors) {
        if (code >= entry.first && code <= entry.last) {
            return &entry;
        }
    }
    return nullptr;
}

[[noreturn]] void show_critical(const critical_error_entry& entry, std::int32_t code) {
    char caption[48];
    if (entry.numbered) {
        std::snprintf(caption, sizeof caption, "%s%d", entry.caption,
                      code - numbered_caption_offset);
    } else {
        std::snprintf(caption, sizeof caption, "%s", entry.caption);
    }
    show_message_box(entry.text, caption, box_ok | box_system_modal);
    end_process(0);
}

// Returns a malloc'ed text made with format, or nullptr when memory is out.
template <typename... Arguments>
char* format_text(const char* format, Arguments... arguments) {
    int length = std::snprintf(nullptr, 0, format, arguments...);
    if (length < 0) {
        return nullptr;
    }
    auto* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (text != nullptr) {
        std::snprintf(text, static_cast<std::size_t>(length) + 1, format, arguments...);
    }
    return text;
}

}  // namespace

const char* error_message(error_code code) {
    for (const error_message_entry& entry : error_messages) {
        if (entry.code == code) {
            return entry.message;
        }
    }
    return unprintable_error;
}

void raise_error(std::int32_t code) {
    if (const critical_error_entry* entry = find_critical(code)) {
        show_critical(*entry, code);
    }
    if (pending_error != 0) {
        return;
    }
    if (code <= 0) {
        code = error_illegal_function_call;
    }
    pending_error = static_cast<error_code>(code);
    events_pending = 1;
}

void raise_critical(std::int32_t code) {
    raise_error(code);
    // Only reached for a code outside the critical ranges: a fault of the caller.
    std::abort();
}

void event_check(std::uint32_t line, std::uint32_t include_line, const char* include_file) {
    events_pending = 0;
    for (;;) {
        // Taken before the look: the key that ends the hold wakes the sleep below.
        const std::uint32_t generation = wake_generation();
        if ((suspended.load() & 1) == 0 && stop_requested.load() == 0) {
            break;
        }
        if (stop_requested.load() != 0) {
            park_program_thread();
        }
        sleep_until_woken(generation, suspend_wait_ms);
    }
    if (pending_error != 0) {
        error_line = line;
        error_include_line = include_line;
        error_include_file = include_file;
        report_error();
    }
}

void report_error() {
    bool critical = pending_error >= first_dialog_critical && pending_error <= last_dialog_critical;
    bool included = error_include_line != 0;
    char* text = format_text("Line: %u (in %s)\n%s%s", included ? error_include_line : error_line,
                             included ? error_include_file : "main module",
                             error_message(pending_error), critical ? "" : "\nContinue?");
    char* caption =
        format_text("%s%u", critical ? "Critical Error #" : "Unhandled Error #", pending_error);
    if (text == nullptr || caption == nullptr) {
        end_process(0);
    }
    if (critical) {
        show_message_box(text, caption, box_ok);
        end_process(0);
    }
    std::int32_t answer = show_message_box(text, caption, box_system_modal | box_yes_no);
    std::free(text);
    std::free(caption);
    if (answer == answer_no) {
        program_done = 1;
        park_program_thread();
    }
    pending_error = 0;
}

void reset_errors_for_tests() {
    runtime_errors.pending_error = 0;
    runtime_errors.events_pending.store(0);
    runtime_errors.suspended.store(0);
    runtime_errors.error_line = 0;
    runtime_errors.error_include_line = 0;
    runtime_errors.error_include_file = nullptr;
}
