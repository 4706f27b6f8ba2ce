// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/threads.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "runtime/common/low_memory.h"
#include "runtime/core/clock.h"
#include "runtime/core/errors.h"
#include "runtime/core/process_end.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/screen_reading.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/lock_keys.h"
#include "runtime/platform/sleep.h"

thread_state runtime_threads{};

namespace {

constexpr std::int32_t all_parked = program_parked_bit | timer_ended_bit;

constexpr std::int64_t park_step_ms = 16;
// Nothing arms a timer without waking the sleepers: the idle wait's timeout only bounds a
// wake-up that went missing.
constexpr std::int64_t idle_timer_wait_ms = 1000;
// One pass of the frame thread: a frame about 30 times a second, and the lock keys polled
// as often.
constexpr std::int64_t frame_pass_ms = 32;
// A resting frame thread looks again this often even when nothing wakes it.
constexpr std::int64_t frame_rest_ms = 2000;
// The first pass after a rest that something ended: the program has had a moment to answer
// the key, and its screen shows at once rather than a whole pass after the key (a running
// pass would have come 16 ms after it on average).
constexpr std::int64_t frame_pass_after_rest_ms = 8;
constexpr std::uint32_t ms_per_day = 86400000;
// The PC's timer interrupt ran at 1193182 / 65536 Hz: 18.2 ticks a second.
constexpr double ticks_per_ms = 0.0182;

// Named so that tools reading the scheduler's per-thread figures can tell the threads apart
// (at most 15 characters).
void name_this_thread(const char* name) {
#if defined(__EMSCRIPTEN__)
    // A page's workers carry no names the browser's tools would show.
    static_cast<void>(name);
#else
    pthread_setname_np(pthread_self(), name);
#endif
}

void program_thread_main() {
    name_this_thread("program");
    try {
        runtime_threads.handles.program_routine();
        // A program is expected to end in end_program; one that simply returns is parked
        // all the same, so that a close request can still complete the shutdown.
        park_program_thread();
    } catch (const thread_leave&) {
    }
}

// The BIOS tick count at 0x46C that programs of the period read directly.
void store_tick_count() {
    std::uint32_t ms = static_cast<std::uint32_t>(clock_ms()) -
                       static_cast<std::uint32_t>(clock_base_ms) +
                       static_cast<std::uint32_t>(midnight_ms_at_base);
    ms %= ms_per_day;
    auto ticks = static_cast<std::uint32_t>(ms * ticks_per_ms);
    low_memory[tick_count_offset] = static_cast<std::uint8_t>(ticks);
    low_memory[tick_count_offset + 1] = static_cast<std::uint8_t>(ticks >> 8);
    low_memory[tick_count_offset + 2] = static_cast<std::uint8_t>(ticks >> 16);
}

// A lock switched while the window had no keyboard focus never reaches the key callbacks;
// the hardware state is compared with the held pseudo-keys instead. The toggles come from
// what the window hook has been told of, so a pass costs no round trip to the X server.
void poll_lock_keys() {
    lock_toggles sample = sample_lock_toggles();
    bool scroll_held = key_is_down(scroll_lock_on_key) != 0;
    if (sample.scroll_lock_on != scroll_held) {
        set_key_held(scroll_lock_on_key, sample.scroll_lock_on);
        update_shift_flags();
    }
    const std::pair<bool, std::int32_t> locks[] = {{sample.caps_lock_on, caps_lock_key},
                                                   {sample.num_lock_on, num_lock_key}};
    for (const auto& [on, code] : locks) {
        bool held = key_is_down(code) != 0;
        if (on != held) {
            if (held) {
                key_up(code);
            } else {
                key_down(code);
            }
            update_shift_flags();
        }
    }
}

void shut_down() {
    stop_requested.store(1);
    events_pending.store(1);
    wake_sleepers();
    while (threads_parked.load() != all_parked) {
        if (threads_leaving_for_tests()) {
            throw thread_leave{};
        }
        sleep_ms(park_step_ms);
    }
    // Files, devices and the printer page would be closed here; this runtime opens none.
    // Every producer has stopped now (this thread left its loop, the program thread is
    // parked), so this thread may own the stream's producer side for its last word; a
    // crash or a critical error, which may end the process while a pass runs, gets none.
    finish_screen_reading();
    end_process(0);
}

bool exit_requested() {
    return exit_request_bits.load() != 0 && exit_polling.load() == 0;
}

bool frame_thread_leaving() {
    return program_done.load() != 0 || threads_leaving_for_tests();
}

// Sleeps out one pass, cut short only when the program is to end: a close request or the
// end of the program wakes it, and the shutdown begins at once. Keys wake it too, but the
// pass goes on sleeping then, so frames keep their pace and the blink its period.
void sleep_frame_pass(std::int64_t pass_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(pass_ms);
    for (;;) {
        const std::uint32_t generation = wake_generation();
        if (exit_requested() || frame_thread_leaving()) {
            return;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !sleep_until_woken(generation, left.count())) {
            return;
        }
    }
}

// Whether another pass could show anything new, judged after one: made says whether the
// pass made a frame, mark is key_wait_mark() as read before it. None is needed while nothing
// on screen changes by itself (no cursor or cell blinks), and the pass found the page
// unchanged and said while the program slept in one key wait throughout, so that it cannot
// have drawn since. A program presenting by hand keeps the passes: they count its blink
// phase, and it is busy anyway.
bool frame_passes_needed(bool made, std::uint32_t mark) {
    if (frame_production.shows_blink.load() || frame_hold.load() != 0 ||
        auto_display_state.load() != 1) {
        return true;
    }
    // The screen reading's state is this thread's own while it presents.
    return made || !screen_reading_at_rest() || (mark & 1) == 0 || key_wait_mark() != mark;
}

// Rests until something happens that could change the screen: a key (the program's wait
// ends, or the key is a Pause, a Break, a lock key), an event, a close, a request for the
// time, a key wait that ended by its timeout. A program waiting for a key then costs no
// frame passes at all. Returns whether it rested and was woken.
bool rest_while_nothing_changes(bool made, std::uint32_t mark) {
    const std::uint32_t generation = wake_generation();
    if (frame_passes_needed(made, mark) || exit_requested() || frame_thread_leaving()) {
        return false;
    }
    return sleep_until_woken(generation, frame_rest_ms);
}

// A pass used to be two sleeps of 15 and 1 ms with a frame on every other pass; one sleep
// per frame wakes the processor a quarter as often for the same frames, lock-key polls and
// blink period.
void frame_loop() {
    std::int64_t pass_ms = frame_pass_ms;
    for (;;) {
        if (exit_requested()) {
            break;
        }
        store_tick_count();
        sleep_frame_pass(pass_ms);
        if (threads_leaving_for_tests()) {
            return;
        }
        if (exit_requested() || program_done.load() != 0) {
            break;
        }
        const std::uint32_t mark = key_wait_mark();
        retrace_latch.store(1);
        in_retrace.store(1);
        bool made = false;
        if (auto_display_state.load() != 0) {
            made = produce_frame();
        }
        frame_counter.fetch_add(1);
        in_retrace.store(0);
        poll_lock_keys();
        pass_ms = rest_while_nothing_changes(made, mark) ? frame_pass_after_rest_ms : frame_pass_ms;
    }
    shut_down();
}

void frame_thread_main() {
    name_this_thread("frame");
    try {
        frame_loop();
    } catch (const thread_leave&) {
    }
}

// One scan of the interval timers, cut short by a hold request. Returns whether any timer
// is armed and enabled, that is whether one can fall due before the next scan.
bool scan_timers() {
    double now = static_cast<double>(clock_ms()) * 0.001;
    std::int32_t count = timer_count.load();
    bool any_running = false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (timer_hold.load() != 0) {
            return true;
        }
        interval_timer& timer = timer_table[i];
        if (timer.in_use == 0 || timer.armed == 0 || timer.enabled == 0) {
            continue;
        }
        any_running = true;
        if (timer.pending != 0) {
            continue;
        }
        if (!(timer.interval < now - timer.last)) {
            continue;
        }
        if (timer.last == 0) {
            timer.last = now;
            continue;
        }
        timer.last += timer.interval;
        if (timer.interval <= std::fabs(now - timer.last)) {
            timer.last = now;
        }
        timer.pending = 1;
        events_pending.store(1);
        wake_sleepers();
    }
    return any_running;
}

void event_timer_thread_main() {
    name_this_thread("event timer");
    for (;;) {
        if (timer_hold.load() == 1) {
            timer_hold.store(2);
        }
        bool stopping = false;
        while (timer_hold.load() != 0) {
            sleep_ms(1);
            if (stop_requested.load() != 0) {
                stopping = true;
                break;
            }
        }
        if (!stopping) {
            // With no timer running nothing can fall due, and a 1 ms pass would wake the
            // processor a thousand times a second for nothing: the pass sleeps until the
            // shutdown wakes it, or for idle_timer_wait_ms. Code that arms a timer or asks
            // for a hold wakes the sleepers too.
            const std::uint32_t generation = wake_generation();
            if (scan_timers()) {
                sleep_ms(1);
            } else if (stop_requested.load() == 0) {
                sleep_until_woken(generation, idle_timer_wait_ms);
            }
        }
        if (stop_requested.load() != 0) {
            threads_parked.fetch_or(timer_ended_bit);
            return;
        }
    }
}

}  // namespace

void initialise_timer_table() {
    timer_table = runtime_threads.first_block;
    timer_table[0] = interval_timer{};
    timer_table[0].in_use = 1;
    timer_count.store(1);
}

void start_runtime_threads(void (*program)()) {
    runtime_threads.handles.program_routine = program;
    runtime_threads.handles.program = new std::thread(program_thread_main);
    runtime_threads.handles.event_timer = new std::thread(event_timer_thread_main);
    threads_running.store(1);
    runtime_threads.handles.frame = new std::thread(frame_thread_main);
}

void stop_runtime_threads_for_tests() {
    if (runtime_threads.handles.program == nullptr) {
        return;
    }
    set_threads_leave_for_tests();
    stop_requested.store(1);
    events_pending.store(1);
    wake_sleepers();
    for (std::thread** thread :
         {&runtime_threads.handles.program, &runtime_threads.handles.event_timer,
          &runtime_threads.handles.frame}) {
        (*thread)->join();
        delete *thread;
        *thread = nullptr;
    }
    runtime_threads.handles = runtime_thread_handles{};
}

void reset_threads_for_tests() {
    stop_runtime_threads_for_tests();
    runtime_threads.first_block[0] = interval_timer{};
    runtime_threads.timer_table = nullptr;
    runtime_threads.timer_count.store(0);
    runtime_threads.timer_hold.store(0);
}
