#include "runtime/common/runtime_mutex.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// A taken flag guarded by a std::mutex, rather than the std::mutex itself: a std::mutex
// must be released by the thread that took it, and callers of this lock hand it across
// threads. The std::mutex is only ever held for a moment by one thread. (A
// std::binary_semaphore would fit the contract, but the one in our standard library can
// sleep through a release and leave a waiter asleep on a free lock.)
struct runtime_mutex {
    std::mutex guard;
    std::condition_variable released;
    bool taken = false;
};

namespace {

// Tries before a waiter goes to sleep: a lock handed back within a few yields is taken
// without the sleep and wake-up, each of which costs a turn of the scheduler on a busy
// machine.
constexpr int tries_before_sleep = 16;

bool try_take(runtime_mutex* mutex) {
    std::lock_guard<std::mutex> hold(mutex->guard);
    if (mutex->taken) {
        return false;
    }
    mutex->taken = true;
    return true;
}

}  // namespace

runtime_mutex* create_runtime_mutex() {
    return new runtime_mutex;
}

void mutex_lock(runtime_mutex* mutex) {
    if (mutex == nullptr) {
        return;
    }
    for (int i = 0; i < tries_before_sleep; ++i) {
        if (try_take(mutex)) {
            return;
        }
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> hold(mutex->guard);
    mutex->released.wait(hold, [mutex] { return !mutex->taken; });
    mutex->taken = true;
}

void mutex_unlock(runtime_mutex* mutex) {
    if (mutex == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(mutex->guard);
        mutex->taken = false;
    }
    mutex->released.notify_one();
}
