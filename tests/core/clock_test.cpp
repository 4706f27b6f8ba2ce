// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/core/errors.h"
#include "runtime/platform/sleep.h"
#include "tests/support/runtime_fixture.h"

namespace {

// A clock that stands still until something sleeps on it.
std::int64_t fake_now = 0;
std::vector<std::int64_t> sleeps;
void (*on_first_sleep)() = nullptr;

std::int64_t fake_now_ms() {
    return fake_now;
}

void fake_sleep_ms(std::int64_t ms) {
    sleeps.push_back(ms);
    fake_now += ms;
    if (sleeps.size() == 1 && on_first_sleep != nullptr) {
        on_first_sleep();
    }
}

std::vector<std::int64_t> wall_readings;  // returned in turn, the last one for ever
std::size_t wall_reads = 0;
std::vector<std::int64_t> converted;

std::int64_t fake_wall_seconds() {
    std::size_t at = std::min(wall_reads, wall_readings.size() - 1);
    ++wall_reads;
    return wall_readings[at];
}

std::int32_t fake_local_ms_of_day(std::int64_t seconds) {
    converted.push_back(seconds);
    return 45296000;  // 12:34:56
}

const clock_source test_clock{fake_now_ms, fake_sleep_ms, fake_wall_seconds, fake_local_ms_of_day};

void use_test_clock(std::int64_t now) {
    set_clock_source(&test_clock);
    record_message_boxes(answer_yes);
    fake_now = now;
}

constexpr double period_30 = 1000.0 / 30;

}  // namespace

// Every test starts with no sleeps, wall readings or conversions recorded.
class clock : public ::testing::Test {
protected:
    void SetUp() override {
        fake_now = 0;
        sleeps.clear();
        on_first_sleep = nullptr;
        wall_readings.clear();
        wall_reads = 0;
        converted.clear();
    }
};

TEST_F(clock, limit_rate_checks_events_after_each_long_slice) {
    use_test_clock(1010);
    rate_deadline = 1000;
    // An error raised during the first slice is reported by the event check that follows
    // it, with line 0, and the wait goes on after the answer.
    on_first_sleep = [] { raise_error(6); };
    limit_rate(30);
    const std::vector<box_call> boxes = recorded_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Line: 0 (in main module)\nOverflow\nContinue?");
    EXPECT_EQ(sleeps, (std::vector<std::int64_t>{9, 9, 5, 1}));
    EXPECT_DOUBLE_EQ(rate_deadline, 1000 + period_30);
}

TEST_F(clock, limit_rate_event_check_clears_events_pending) {
    use_test_clock(1010);
    rate_deadline = 1000;
    events_pending = 1;
    limit_rate(30);
    EXPECT_EQ(events_pending.load(), 0);
    EXPECT_TRUE(recorded_boxes().empty());
}

TEST_F(clock, limit_rate_second_call_right_after_the_first_waits_a_whole_period) {
    use_test_clock(5000);
    limit_rate(30);
    limit_rate(30);
    EXPECT_EQ(sleeps, (std::vector<std::int64_t>{9, 9, 9, 6, 1}));
    EXPECT_EQ(fake_now, 5034);
    EXPECT_DOUBLE_EQ(rate_deadline, 5000 + period_30);
}

TEST_F(clock, limit_rate_schedules) {
    struct rate_case {
        const char* name;
        double passes;
        double deadline;
        std::int64_t now;
        std::vector<std::int64_t> sleeps;
        double deadline_after;
    };
    const rate_case cases[] = {
        // 10 ms into a period of 33.3: three slices with event checks, then the rest.
        {"worked_example_at_30", 30, 1000, 1010, {9, 9, 5, 1}, 1000 + period_30},
        // The first call of the program starts the schedule without a wait.
        {"first_call", 30, 0, 5000, {}, 5000},
        // A deadline ahead of the clock restarts the schedule from now.
        {"deadline_ahead", 30, 2000, 1500, {}, 1500},
        // Exactly one period: the schedule keeps its phase.
        {"exact_period", 50, 1000, 1020, {}, 1020},
        // Late by up to 32 ms: made up by a shorter next period.
        {"late_made_up", 30, 1000, 1065, {}, 1000 + period_30},
        // Later than that: no burst of catch-up passes, the schedule restarts.
        {"late_no_burst", 30, 1000, 1067, {}, 1067},
        {"much_later", 30, 1000, 9000, {}, 9000},
        // A short wait is slept in one piece.
        {"short_wait", 30, 1000, 1030, {3, 1}, 1000 + period_30},
        {"wait_of_ten", 50, 1000, 1010, {9, 1}, 1020},
        {"wait_of_nine", 50, 1000, 1011, {9}, 1020},
        // The longest period allowed.
        {"one_pass_a_minute", 1.0 / 60, 1000 - 60000, 1000, {}, 1000},
    };
    for (const rate_case& c : cases) {
        use_test_clock(c.now);
        sleeps.clear();
        rate_deadline = c.deadline;
        limit_rate(c.passes);
        EXPECT_EQ(sleeps, c.sleeps) << c.name;
        std::int64_t slept = 0;
        for (std::int64_t ms : c.sleeps) {
            slept += ms;
        }
        EXPECT_EQ(fake_now, c.now + slept) << c.name;
        EXPECT_DOUBLE_EQ(rate_deadline, c.deadline_after) << c.name;
        EXPECT_EQ(pending_error, 0u) << c.name;
    }
}

TEST_F(clock, limit_rate_late_caller_gets_no_burst) {
    use_test_clock(1000);
    limit_rate(30);
    fake_now += 200;  // a slow pass
    limit_rate(30);
    EXPECT_TRUE(sleeps.empty());
    // The next pass is a full period away again.
    limit_rate(30);
    EXPECT_EQ(fake_now - 1200, 34);
}

TEST_F(clock, set_clock_base_takes_the_next_whole_second) {
    struct base_case {
        const char* name;
        std::vector<std::int64_t> wall_readings;
        std::size_t reads;
        std::int64_t converted;
    };
    const base_case cases[] = {
        // Read until the second changes; the new second is the one converted.
        {"waits_for_the_next_second", {100, 100, 100, 101}, 4, 101},
        // Without a wall clock there is nothing to wait for: second 0 is converted.
        {"without_wall_clock", {-1}, 1, 0},
        // A wall clock lost during the wait counts as second 0 too.
        {"wall_clock_lost_in_the_wait", {100, 100, -1}, 3, 0},
    };
    for (const base_case& c : cases) {
        use_test_clock(7000);
        wall_readings = c.wall_readings;
        wall_reads = 0;
        converted.clear();
        clock_base_ms = 0;
        midnight_ms_at_base = 0;
        set_clock_base();
        EXPECT_EQ(wall_reads, c.reads) << c.name;
        EXPECT_EQ(converted, (std::vector<std::int64_t>{c.converted})) << c.name;
        EXPECT_EQ(clock_base_ms, 7000) << c.name;
        EXPECT_EQ(midnight_ms_at_base, 45296000) << c.name;
    }
}

TEST_F(clock, timer_seconds_readings) {
    struct timer_case {
        const char* name;
        std::int32_t base;
        std::int32_t midnight;
        std::int64_t now;
        double accuracy;
        bool accuracy_given;
        double seconds;
    };
    // clang-format off
    const timer_case cases[] = {
        {"to_the_ms",                  5000, 45296000, 5789, 0.001, true, 45296.789},
        {"ms_before_midnight",         5000, 86399000, 5999, 0.001, true, 86399.999},
        {"midnight",                   5000, 86399000, 6000, 0.001, true, 0},
        {"ms_after_midnight",          5000, 86399000, 6001, 0.001, true, 0.001},
        {"second_after_midnight",      5000, 86399000, 7000, 0.001, true, 1},
        {"at_the_base",                5000, 0,        5000, 0.001, true, 0},
        {"days_later",                 5000, 0,        5000 + 86400000LL * 3 + 250, 0.001, true, 0.25},
        // The sum is taken modulo 2^32 before the day is taken off.
        {"count_wraps",                1000, 0,        0x100000000LL + 3000, 0.001, true, 2},
        {"half_seconds",               5000, 45296000, 6234, 0.5,   true, 45297.0},
        {"whole_seconds",              5000, 45296000, 6234, 1,     true, 45297.0},
        {"hundredths",                 5000, 45296000, 6234, 0.01,  true, 45297.23},
        // Without an accuracy: PC timer ticks (45296.789 s x 18.2 = 824401.56), in single
        // precision; the accuracy argument is not looked at.
        {"ticks",                      5000, 45296000, 5789, 0,     false, static_cast<float>(824402 / 18.2)},
        {"ticks_ignore_the_argument",  5000, 45296000, 5789, -4,    false, static_cast<float>(824402 / 18.2)},
    };
    // clang-format on
    for (const timer_case& c : cases) {
        use_test_clock(c.now);
        clock_base_ms = c.base;
        midnight_ms_at_base = c.midnight;
        EXPECT_DOUBLE_EQ(timer_seconds(c.accuracy, c.accuracy_given), c.seconds) << c.name;
        EXPECT_EQ(pending_error, 0u) << c.name;
    }
}

TEST_F(clock, arguments_out_of_range_raise_error_5_and_change_nothing) {
    struct range_case {
        const char* name;
        void (*call)();
    };
    const range_case cases[] = {
        {"limit_rate_below_one_a_minute", [] { limit_rate(0.01); }},
        {"limit_rate_just_below_one_a_minute", [] { limit_rate(1.0 / 60.5); }},
        {"limit_rate_zero", [] { limit_rate(0.0); }},
        {"limit_rate_negative", [] { limit_rate(-30.0); }},
        {"limit_rate_nan", [] { limit_rate(std::numeric_limits<double>::quiet_NaN()); }},
        {"timer_accuracy_zero", [] { EXPECT_EQ(timer_seconds(0.0, true), 0); }},
        {"timer_accuracy_negative", [] { EXPECT_EQ(timer_seconds(-0.001, true), 0); }},
        {"timer_accuracy_nan",
         [] { EXPECT_EQ(timer_seconds(std::numeric_limits<double>::quiet_NaN(), true), 0); }},
    };
    for (const range_case& c : cases) {
        use_test_clock(1000);
        sleeps.clear();
        pending_error = 0;
        rate_deadline = 500;
        c.call();
        EXPECT_EQ(pending_error, 5u) << c.name;
        EXPECT_TRUE(sleeps.empty()) << c.name;
        EXPECT_EQ(rate_deadline, 500) << c.name;
    }
}

TEST_F(clock, a_pending_error_makes_every_operation_return_at_once) {
    struct pending_case {
        const char* name;
        void (*call)();
    };
    // Arguments that would otherwise wait, or raise error 5 in place of the pending 9.
    const pending_case cases[] = {
        {"limit_rate_mid_period", [] { limit_rate(30); }},
        {"limit_rate_out_of_range", [] { limit_rate(0); }},
        {"timer_seconds", [] { EXPECT_EQ(timer_seconds(0.001, true), 0); }},
        {"timer_seconds_bad_accuracy", [] { EXPECT_EQ(timer_seconds(0, true), 0); }},
    };
    for (const pending_case& c : cases) {
        use_test_clock(5000 + 1234);
        sleeps.clear();
        clock_base_ms = 5000;
        midnight_ms_at_base = 45296000;
        rate_deadline = 5000 + 1200;
        pending_error = 0;
        raise_error(9);
        c.call();
        EXPECT_TRUE(sleeps.empty()) << c.name;
        EXPECT_EQ(rate_deadline, 5000 + 1200) << c.name;
        EXPECT_EQ(pending_error, 9u) << c.name;
    }
}

TEST_F(clock, sleep_goes_through_the_test_clock) {
    use_test_clock(100);
    sleep_ms(25);
    sleep_ms(0);
    EXPECT_EQ(sleeps, (std::vector<std::int64_t>{25, 0}));
    EXPECT_EQ(clock_ms(), 125);
}

TEST_F(clock, real_clock_follows_real_time) {
    use_test_clock(123456);
    set_clock_source(nullptr);
    std::int64_t before = clock_ms();
    EXPECT_GE(before, 0);
    sleep_ms(20);
    std::int64_t after = clock_ms();
    EXPECT_GE(after - before, 20);
    sleep_ms(0);
    sleep_minimal();
    EXPECT_GE(clock_ms(), after + 1);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(clock, real_clock_base_sits_on_a_whole_second) {
    set_clock_base();
    EXPECT_EQ(midnight_ms_at_base % 1000, 0);
    EXPECT_GE(midnight_ms_at_base, 0);
    EXPECT_LT(midnight_ms_at_base, 86400000);
    double now = timer_seconds(0.001, true);
    EXPECT_GE(now, 0);
    EXPECT_LT(now, 86400);
}
