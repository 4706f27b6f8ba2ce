#include "runtime/common/runtime_mutex.h"

#include <semaphore>

// A binary semaphore rather than std::mutex: a std::mutex must be released by the thread
// that took it, and callers of this lock hand it across threads.
struct runtime_mutex {
    std::binary_semaphore available{1};
};

runtime_mutex* create_runtime_mutex() {
    return new runtime_mutex;
}

void mutex_lock(runtime_mutex* mutex) {
    if (mutex != nullptr) {
        mutex->available.acquire();
    }
}

void mutex_unlock(runtime_mutex* mutex) {
    if (mutex != nullptr) {
        mutex->available.release();
    }
}
