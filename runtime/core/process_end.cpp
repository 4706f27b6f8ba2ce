// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/process_end.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/run_flags.h"
#include "runtime/platform/process_exit.h"
#include "runtime/platform/sleep.h"

namespace {

constexpr std::int64_t park_step_ms = 16;
constexpr std::size_t most_exit_flushes = 4;

struct process_end_hooks {
    std::atomic<void (*)(int)> exit_handler;
    std::array<std::atomic<void (*)()>, most_exit_flushes> exit_flushes;
    std::atomic<std::size_t> exit_flush_count;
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
    const std::size_t flushes = hooks.exit_flush_count.load();
    for (std::size_t i = 0; i < flushes; ++i) {
        if (void (*flush)() = hooks.exit_flushes[i].load()) {
            flush();
        }
    }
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

void add_exit_flush(void (*flush)()) {
    const std::size_t count = hooks.exit_flush_count.load();
    if (count < most_exit_flushes) {
        hooks.exit_flushes[count].store(flush);
        hooks.exit_flush_count.store(count + 1);
    }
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
    for (std::atomic<void (*)()>& flush : hooks.exit_flushes) {
        flush.store(nullptr);
    }
    hooks.exit_flush_count.store(0);
    hooks.exit_cleanup.store(nullptr);
    hooks.threads_leave.store(false);
}
