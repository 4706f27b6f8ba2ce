// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/message_box_browser.h"

#include <emscripten/em_asm.h>

#include <atomic>
#include <cstring>

#include "runtime/common/alert.h"
#include "runtime/core/run_flags.h"
#include "runtime/platform/futex.h"
#include "runtime/platform/sleep.h"

namespace {

constexpr std::int64_t answer_wait_ms = 100;
constexpr std::int64_t busy_wait_ms = 10;
constexpr std::uint32_t no_answer = 0xFFFFFFFF;

// One box at a time: a second thread that asks waits for the first box to be answered.
std::atomic<bool> box_busy{false};
// The answer word the asking thread waits on; no_answer until the page answers.
std::atomic<std::uint32_t> box_answer{no_answer};
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

std::uint32_t* answer_word() {
    return reinterpret_cast<std::uint32_t*>(&box_answer);
}

}  // namespace

std::int32_t page_message_box(const char* text, const char* caption, std::uint32_t type) {
    bool expected = false;
    while (!box_busy.compare_exchange_strong(expected, true)) {
        if (stop_requested.load() != 0) {
            return answer_failed;
        }
        expected = false;
        sleep_ms(busy_wait_ms);
    }
    box_answer.store(no_answer);
    MAIN_THREAD_ASYNC_EM_ASM({ Module["gravelShowBox"]($0, $1, $2, $3, $4); }, text,
                             std::strlen(text), caption, std::strlen(caption), type);
    std::uint32_t answer = box_answer.load();
    // Once shutdown has begun nobody is left to act on the answer.
    while (answer == no_answer && stop_requested.load() == 0) {
        futex_wait(answer_word(), no_answer, answer_wait_ms);
        answer = box_answer.load();
    }
    box_busy.store(false);
    return answer == no_answer ? answer_failed : static_cast<std::int32_t>(answer);
}

void answer_page_box(std::int32_t answer) {
    box_answer.store(static_cast<std::uint32_t>(answer));
    futex_wake_all(answer_word());
}
