#include "runtime/platform/sleep.h"

#include <sched.h>

#include <cerrno>
#include <ctime>

#include "runtime/core/clock.h"

namespace {

void sleep_real(std::int64_t ms) {
    timespec remaining{static_cast<std::time_t>(ms / 1000),
                       static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}

}  // namespace

void sleep_ms(std::int64_t ms) {
    if (sleep_through_clock_source(ms)) {
        return;
    }
    if (ms <= 0) {
        sched_yield();
        return;
    }
    sleep_real(ms);
}

void sleep_minimal() {
    sleep_real(1);
}
