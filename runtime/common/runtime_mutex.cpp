// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/runtime_mutex.h"

#include <condition_variable>
#include <mutex>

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

runtime_mutex* create_runtime_mutex() {
    return new runtime_mutex;
}

void mutex_lock(runtime_mutex* mutex) {
    if (mutex == nullptr) {
        return;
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
