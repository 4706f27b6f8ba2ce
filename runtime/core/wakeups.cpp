#include "runtime/core/wakeups.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "runtime/core/clock.h"

namespace {

std::atomic<std::uint32_t> generation_count{0};
std::atomic<std::int32_t> sleepers{0};
std::uint32_t activity_count = 0;

// Never destroyed: threads may still sleep here while the process ends.
std::mutex& wake_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::condition_variable& wake_condition() {
    static auto* condition = new std::condition_variable;
    return *condition;
}

}  // namespace

std::uint32_t wake_generation() {
    return generation_count.load();
}

void wake_sleepers() {
    generation_count.fetch_add(1);
    if (sleepers.load() == 0) {
        return;
    }
    // Taking the mutex orders this wake-up after a sleeper's last look at the generation,
    // so the notification cannot fall between that look and its wait.
    { std::lock_guard<std::mutex> lock(wake_mutex()); }
    wake_condition().notify_all();
}

bool sleep_until_woken(std::uint32_t generation, std::int64_t timeout_ms) {
    if (sleep_through_clock_source(timeout_ms)) {
        return generation_count.load() != generation;
    }
    std::unique_lock<std::mutex> lock(wake_mutex());
    sleepers.fetch_add(1);
    const bool woken =
        wake_condition().wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                  [generation] { return generation_count.load() != generation; });
    sleepers.fetch_sub(1);
    return woken;
}

void note_program_activity() {
    ++activity_count;
}

std::uint32_t program_activity() {
    return activity_count;
}
