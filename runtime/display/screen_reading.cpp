// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/screen_reading.h"

#include <array>
#include <atomic>

namespace {

constexpr std::size_t most_listeners = 4;

struct screen_reading_state {
    std::array<std::atomic<reading_listener>, most_listeners> listeners{};
    std::atomic<std::int32_t> listener_count{0};
    std::atomic<bool> time_requested{false};
};

screen_reading_state& reading = *new screen_reading_state{};

}  // namespace

void add_reading_listener(reading_listener listener) {
    const std::int32_t count = reading.listener_count.load();
    if (count < static_cast<std::int32_t>(most_listeners)) {
        reading.listeners[static_cast<std::size_t>(count)].store(listener);
        reading.listener_count.store(count + 1);
    }
}

void request_time_reading() {
    reading.time_requested.store(true);
}

bool screen_reading_wanted() {
    return reading.listener_count.load(std::memory_order_relaxed) != 0;
}

void read_page_cells(const std::uint8_t*, std::int32_t, std::int32_t) {}

void settle_screen_reading() {}

void set_screen_reading_clock_for_tests(std::int64_t (*)()) {}

void reset_screen_reading_for_tests() {
    reading.listener_count.store(0);
    reading.time_requested.store(false);
}
