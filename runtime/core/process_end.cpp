// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/process_end.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/run_flags.h"
#include "runtime/platform/process_exit.h"
#include "runtime/platform/sleep.h"

namespace {

constexpr std::int64_t park_step_ms = 16;

struct process_end_hooks {
    std::atomic<void (*)(int)> exit_handler;
    std::atomic<void (*)()> exit_cleanup;
    std::atomic<bool> threads_leave;
};
process_end_hooks hooks{};

// Sleeps for ever, or until a test asks the runtime's threads to leave.
[[noreturn]] void sleep_for_ever(std::int64_t step_ms) {
    for (;;) {
        if (hooks.threads_leave.load()) {
            throw thread_leave{};
        }
        sleep_ms(step_ms);
    }
}

}  // namespace

void park_program_thread() {
    threads_parked.fetch_or(program_parked_bit);
    while (stop_requested.load() == 0 && !hooks.threads_leave.load()) {
        sleep_ms(park_step_ms);
    }
    sleep_for_ever(park_step_ms);
}

void end_process(int status) {
    if (void (*cleanup)() = hooks.exit_cleanup.load()) {
        cleanup();
    }
    void (*handler)(int) = hooks.exit_handler.load();
    if (handler == nullptr) {
        // The main thread is still inside the toolkit's event loop, drawing. exit would
        // run the toolkit's and the GL driver's exit handlers and the static destructors
        // under its feet (the toolkit then fails with status 1, or the process crashes),
        // so the output streams are flushed and the process ends without them.
        end_host_process(status);
    }
    handler(status);
    // The replacement has recorded the exit; this thread goes no further.
    sleep_for_ever(park_step_ms);
}

void set_process_exit(void (*handler)(int status)) {
    hooks.exit_handler.store(handler);
}

void set_exit_cleanup(void (*cleanup)()) {
    hooks.exit_cleanup.store(cleanup);
}

void set_threads_leave_for_tests() {
    hooks.threads_leave.store(true);
}

bool threads_leaving_for_tests() {
    return hooks.threads_leave.load();
}

void reset_process_end_for_tests() {
    hooks.exit_handler.store(nullptr);
    hooks.exit_cleanup.store(nullptr);
    hooks.threads_leave.store(false);
}
