// SPDX-License-Identifier: GPL-2.0-or-later
// The window's state kept apart from the toolkit calls, so that Alt+Enter, the hooks and
// the sizing bookkeeping run, and are tested, without a display.
#include "runtime/display/window_state.h"

#include <atomic>

#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_intake.h"

window_unit_state window_unit{};

namespace {

constexpr std::int32_t hook_close = 1;
constexpr std::int32_t hook_key = 2;

constexpr std::int32_t close_button_bit = 1;

// Drawing passes that a full-screen change waits for an asked-for reshape report before it
// goes ahead without one: a window manager may refuse the size, and then no report comes.
// About half a second, for the refresh timer draws every pass while a change waits.
constexpr std::int32_t reshape_wait_passes_max = 30;

// Asks for a window of width x height and waits for its reshape report, unless the window
// already has that size: the toolkit reports only changes.
void ask_for_window_size(std::int32_t width, std::int32_t height,
                         const window_sizing_calls& calls) {
    calls.hold_size(width, height);
    calls.ask_for_size(width, height);
    if (window_state.width != width || window_state.height != height) {
        if (window_state.reshape_pending == 0) {
            window_state.reshape_wait_passes = 0;
        }
        window_state.reshape_pending = 1;
    }
}

}  // namespace

void fullscreen_key_step() {
    std::int32_t mode = fullscreen_request != -1 ? fullscreen_request : fullscreen_mode;
    std::int32_t smooth = smooth_scaling;
    if (mode == 2 && smooth == 1) {
        mode = 0;
    } else if (smooth == 0 && mode != 0) {
        smooth = 1;
    } else {
        mode += 1;
        smooth = 0;
    }
    smooth_scaling = smooth;
    if (mode != fullscreen_mode) {
        fullscreen_request = mode;
    }
    force_redraw.store(1);
}

std::int32_t window_event_hook(std::int32_t kind, std::int32_t code, std::int32_t direction) {
    if (kind == hook_close) {
        exit_request_bits.fetch_or(close_button_bit);
        wake_sleepers();
        return 0;
    }
    if (kind == hook_key && (code == pause_key || code == break_key)) {
        if (direction > 0) {
            key_down(code);
        } else {
            key_up(code);
        }
        return 0;
    }
    return -1;
}

std::int32_t raw_key_hook(std::uint32_t scan_code, bool down) {
    // The keyboard device's button table that would take these belongs to facilities this
    // runtime does not carry; the last message is kept so that it can be inspected.
    window_unit.last_raw_key.store((scan_code & 0x1FF) | (down ? 0x10000u : 0u));
    return 0;
}

void reset_window_state_for_tests() {
    fullscreen_mode = 0;
    fullscreen_request = -1;
    smooth_scaling = 0;
    refresh_rate = 60.0;
    window_state = window_geometry{};
    window_exposed.store(0);
    window_unit.last_raw_key.store(0);
}

void size_window_for_frame(std::int32_t frame_width, std::int32_t frame_height,
                           const window_sizing_calls& calls) {
    if (fullscreen_mode == 0 && fullscreen_request == -1) {
        window_state.frame_width = frame_width;
        window_state.frame_height = frame_height;
        window_state.frame_aspect =
            static_cast<float>(frame_width) / static_cast<float>(frame_height);
        calls.hold_size(frame_width, frame_height);
        // Resizing is never allowed, so the window returns to the frame's size whatever
        // the user or a window manager that ignores the size hints made of it.
        if (window_state.width != frame_width || window_state.height != frame_height) {
            ask_for_window_size(frame_width, frame_height, calls);
        }
    }
    if (window_state.reshape_pending != 0) {
        window_state.reshape_wait_passes += 1;
        if (window_state.reshape_wait_passes > reshape_wait_passes_max) {
            window_state.reshape_pending = 0;
        }
    }
    if (window_state.reshape_pending == 0 && fullscreen_request != -1) {
        if (fullscreen_request != 0) {
            if (fullscreen_mode == 0) {
                // Full screen is a size the hints would forbid.
                calls.hold_size(0, 0);
                calls.go_full_screen();
            }
            fullscreen_mode = fullscreen_request;
        } else {
            if (fullscreen_mode != 0) {
                ask_for_window_size(frame_width, frame_height, calls);
            }
            fullscreen_mode = 0;
        }
        fullscreen_request = -1;
    }
}

void note_window_reshape(std::int32_t width, std::int32_t height) {
    window_state.previous_width = window_state.width;
    window_state.previous_height = window_state.height;
    window_state.width = width;
    window_state.height = height;
    window_state.reshape_pending = 0;
    window_state.redraw_requested = 1;
}
