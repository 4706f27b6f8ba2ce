// SPDX-License-Identifier: GPL-2.0-or-later
// Process-wide flags of the running program, shared by the threads and the layers. Each is
// written by one side and polled by the other with short sleeps; none is guarded by a lock.
// They live at the bottom of the layers so that every layer can reach them without
// reaching the threads that set them.
#pragma once

#include <atomic>
#include <cstdint>

struct run_flags {
    // Incremented after every production pass of the frame thread; bit 3 drives blinking.
    std::atomic<std::int32_t> frame_counter;
    std::atomic<std::int32_t> threads_running;
    std::atomic<std::int32_t> window_allowed;
    std::atomic<std::int32_t> window_exists;
    std::atomic<std::int32_t> screen_hidden;
    std::atomic<std::int32_t> fbo_supported;
    std::atomic<std::uint8_t> program_done;
    std::atomic<std::uint8_t> stop_requested;
    // Bit 0: program thread parked; bit 1: event-timer thread ended.
    std::atomic<std::int32_t> threads_parked;
    // Bit 0: the window's close button; bit 1: Ctrl+Break while exit_polling is set.
    std::atomic<std::int32_t> exit_request_bits;
    std::atomic<std::int32_t> exit_polling;
    std::atomic<std::int32_t> retrace_latch;
    std::atomic<std::int32_t> in_retrace;
    // Cleared by page code whenever it changes the display page's mode, size or font.
    std::atomic<std::int32_t> compare_valid;
    // Set when the whole frame must be drawn again (a new window mode).
    std::atomic<std::int32_t> force_redraw;
    // 1 automatic presentation on, 0 off, -1 being switched off.
    std::atomic<std::int32_t> auto_display_state{1};
    // 0 none, 1 requested by page-changing code, 2 granted by the producer.
    std::atomic<std::int32_t> frame_hold;
};

// Trivially destructible: no exit handler takes it from a thread that still polls it.
extern run_flags shared_run_flags;

// The flags by the names the rest of the runtime uses.
inline std::atomic<std::int32_t>& threads_running = shared_run_flags.threads_running;
inline std::atomic<std::int32_t>& window_allowed = shared_run_flags.window_allowed;
inline std::atomic<std::int32_t>& window_exists = shared_run_flags.window_exists;
inline std::atomic<std::int32_t>& screen_hidden = shared_run_flags.screen_hidden;
inline std::atomic<std::int32_t>& fbo_supported = shared_run_flags.fbo_supported;
inline std::atomic<std::uint8_t>& program_done = shared_run_flags.program_done;
inline std::atomic<std::uint8_t>& stop_requested = shared_run_flags.stop_requested;
inline std::atomic<std::int32_t>& threads_parked = shared_run_flags.threads_parked;
inline std::atomic<std::int32_t>& exit_request_bits = shared_run_flags.exit_request_bits;
inline std::atomic<std::int32_t>& exit_polling = shared_run_flags.exit_polling;
inline std::atomic<std::int32_t>& frame_counter = shared_run_flags.frame_counter;
inline std::atomic<std::int32_t>& retrace_latch = shared_run_flags.retrace_latch;
inline std::atomic<std::int32_t>& in_retrace = shared_run_flags.in_retrace;
inline std::atomic<std::int32_t>& compare_valid = shared_run_flags.compare_valid;
inline std::atomic<std::int32_t>& force_redraw = shared_run_flags.force_redraw;
inline std::atomic<std::int32_t>& auto_display_state = shared_run_flags.auto_display_state;
inline std::atomic<std::int32_t>& frame_hold = shared_run_flags.frame_hold;

inline constexpr std::int32_t program_parked_bit = 1;
inline constexpr std::int32_t timer_ended_bit = 2;

// Test seam: every flag back to its value at process start. No runtime thread may be running.
void reset_run_flags();
