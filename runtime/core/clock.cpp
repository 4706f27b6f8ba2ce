// SPDX-License-Identifier: GPL-2.0-or-later
// One monotonic millisecond counter serves everything. The time of day is that counter
// offset by the local time taken at a whole second during start-up, so its milliseconds move
// in step with the wall clock's seconds and never jump when the wall clock is set.
// limit_rate keeps a schedule rather than sleeping a fixed period, so the time a pass takes
// is not added to the period; it sleeps in short slices with an event check between them,
// so that a pause, a closing window or an error is never kept waiting for a whole period.
#include "runtime/core/clock.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "runtime/core/errors.h"
#include "runtime/core/wakeups.h"
#include "runtime/platform/sleep.h"

clock_state runtime_clock{};

namespace {

constexpr std::uint32_t ms_per_day = 86400000;
constexpr double max_period_ms = 60000;
// Long waits are cut into slices so that a suspend, a stop or an error is seen this often.
constexpr std::int64_t wait_slice_ms = 9;
constexpr std::int64_t slice_threshold_ms = 10;
constexpr double late_allowance_ms = 32;
// Without an accuracy the time of day moves in the PC timer's ticks, 18.2 a second.
constexpr double timer_ticks_per_second = 18.2;

std::int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The monotonic clock counts from the machine's boot, so it is never 0 once read: 0 marks
// a start not yet fixed. The first reader fixes it; every later one finds it.
std::int64_t process_start_ms() {
    std::int64_t start = runtime_clock.process_start_ms.load();
    if (start == 0) {
        const std::int64_t now = monotonic_ms();
        runtime_clock.process_start_ms.compare_exchange_strong(start, now);
        start = runtime_clock.process_start_ms.load();
    }
    return start;
}

std::int64_t real_wall_seconds() {
    std::time_t now = std::time(nullptr);
    return now == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(now);
}

std::int32_t real_local_ms_of_day(std::int64_t wall_seconds) {
    std::time_t when = static_cast<std::time_t>(wall_seconds);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        return 0;
    }
    return (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000;
}

std::int64_t wall_seconds() {
    const clock_source* source = runtime_clock.installed_source.load();
    return source != nullptr && source->wall_seconds != nullptr ? source->wall_seconds()
                                                                : real_wall_seconds();
}

std::int32_t local_ms_of_day(std::int64_t seconds) {
    const clock_source* source = runtime_clock.installed_source.load();
    return source != nullptr && source->local_ms_of_day != nullptr
               ? source->local_ms_of_day(seconds)
               : real_local_ms_of_day(seconds);
}

// Fixes the start before main, so that "since the process started" does not mean "since
// the first reading".
[[maybe_unused]] const std::int64_t start_fixed = process_start_ms();

}  // namespace

void set_clock_source(const clock_source* source) {
    runtime_clock.installed_source.store(source);
}

bool sleep_through_clock_source(std::int64_t ms) {
    const clock_source* source = runtime_clock.installed_source.load();
    if (source == nullptr || source->sleep_ms == nullptr) {
        return false;
    }
    source->sleep_ms(ms);
    return true;
}

std::int64_t clock_ms() {
    const clock_source* source = runtime_clock.installed_source.load();
    if (source != nullptr && source->now_ms != nullptr) {
        return source->now_ms();
    }
    return monotonic_ms() - process_start_ms();
}

void set_clock_base() {
    std::int64_t first = wall_seconds();
    std::int64_t second = first;
    if (first == -1) {
        second = 0;
    } else {
        // A busy wait: a sleep could overshoot the boundary by a whole scheduler tick.
        while (second == first) {
            second = wall_seconds();
        }
        if (second == -1) {
            second = 0;
        }
    }
    clock_base_ms = static_cast<std::int32_t>(clock_ms());
    midnight_ms_at_base = local_ms_of_day(second);
}

double timer_seconds(double accuracy, bool accuracy_given) {
    note_program_activity();
    if (pending_error != 0) {
        return 0;
    }
    std::uint32_t t = static_cast<std::uint32_t>(clock_ms()) -
                      static_cast<std::uint32_t>(clock_base_ms) +
                      static_cast<std::uint32_t>(midnight_ms_at_base);
    t %= ms_per_day;
    double s = t / 1000.0;
    double factor = timer_ticks_per_second;
    if (accuracy_given) {
        if (!(accuracy > 0)) {
            raise_error(error_illegal_function_call);
            return 0;
        }
        factor = 1 / accuracy;
    }
    long double scaled = static_cast<long double>(s) * static_cast<long double>(factor);
    s = static_cast<double>(std::llrint(scaled)) / factor;
    if (!accuracy_given) {
        s = static_cast<float>(s);
    }
    return s;
}

void limit_rate(double passes_per_second) {
    note_program_activity();
    if (pending_error != 0) {
        return;
    }
    if (!(passes_per_second > 0)) {
        raise_error(error_illegal_function_call);
        return;
    }
    double period = 1000 / passes_per_second;
    if (period > max_period_ms) {
        raise_error(error_illegal_function_call);
        return;
    }
    for (;;) {
        double now = static_cast<double>(clock_ms());
        // The first call of the program, or a clock that went back: the schedule starts now.
        if (rate_deadline == 0 || rate_deadline > now) {
            rate_deadline = now;
            return;
        }
        double elapsed = now - rate_deadline;
        if (elapsed >= period) {
            // A pass that started a little late keeps the schedule's phase (the next period
            // is shorter); a caller far behind starts afresh instead of getting a burst of
            // short passes to catch up.
            if (elapsed <= period + late_allowance_ms) {
                rate_deadline += period;
            } else {
                rate_deadline = now;
            }
            return;
        }
        auto wait = static_cast<std::int64_t>(period - elapsed);
        if (wait == 0) {
            wait = 1;
        }
        if (wait >= slice_threshold_ms) {
            sleep_ms(wait_slice_ms);
            event_check(0, 0, nullptr);
        } else {
            sleep_ms(wait);
        }
    }
}

void reset_clock_for_tests() {
    // The process has started once: its start stays.
    runtime_clock.installed_source.store(nullptr);
    runtime_clock.clock_base_ms = 0;
    runtime_clock.midnight_ms_at_base = 0;
    runtime_clock.rate_deadline = 0;
}
