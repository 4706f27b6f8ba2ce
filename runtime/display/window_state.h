// SPDX-License-Identifier: GPL-2.0-or-later
// The window's state without the window: the full-screen modes and Alt+Enter's steps
// through them, the window's size bookkeeping, and the hooks through which the window layer
// reports the close button, Pause and Break and raw key messages. Plain code, so that the
// keyboard code and headless tests can use it without a display.
#pragma once

#include <atomic>
#include <cstdint>

// Window size bookkeeping shared by the reshape callback and present_frame. Main thread.
struct window_geometry {
    std::int32_t width = 640;
    std::int32_t height = 400;
    std::int32_t previous_width = 640;
    std::int32_t previous_height = 400;
    std::int32_t reshape_pending = 1;
    std::int32_t redraw_requested = 0;
    std::int32_t frame_width = 640;
    std::int32_t frame_height = 400;
    float frame_aspect = 1.6f;
    // Drawing passes since the window was last asked for a size.
    std::int32_t reshape_wait_passes = 0;
};

struct window_unit_state {
    // 0 windowed, 1 full screen stretched, 2 full screen keeping the aspect ratio. Main
    // thread.
    std::int32_t fullscreen_mode = 0;
    // Mode asked for by Alt+Enter, carried out by the next drawing; -1 none. Main thread.
    std::int32_t fullscreen_request = -1;
    // Linear filtering of the frame while full screen. Main thread.
    std::int32_t smooth_scaling = 0;
    // Redisplay requests per second.
    double refresh_rate = 60.0;
    window_geometry window_state;
    // Set by the window hook when part of the window was uncovered and must be drawn
    // again; the toolkit's own expose report cannot be told apart from a refresh request.
    std::atomic<std::int32_t> window_exposed{0};
    // The last raw key message (scan code, bit 16 for down), kept so that it can be
    // inspected.
    std::atomic<std::uint32_t> last_raw_key{0};
};
// Trivially destructible: no exit handler takes it from a thread that still uses it.
extern window_unit_state window_unit;

// The state by the names the rest of the runtime uses.
inline std::int32_t& fullscreen_mode = window_unit.fullscreen_mode;
inline std::int32_t& fullscreen_request = window_unit.fullscreen_request;
inline std::int32_t& smooth_scaling = window_unit.smooth_scaling;
inline double& refresh_rate = window_unit.refresh_rate;
inline window_geometry& window_state = window_unit.window_state;
inline std::atomic<std::int32_t>& window_exposed = window_unit.window_exposed;

// Alt+Enter: steps through windowed, stretched, stretched smooth, aspect, aspect smooth and
// back to windowed by setting fullscreen_request; sets force_redraw. Called by key_down.
void fullscreen_key_step();

// The runtime side of what the window layer reports beyond the GLUT callbacks. kind 1: the
// close button (sets bit 0 of exit_request_bits); kind 2: code 100019 (Pause) or 100318
// (Break) with direction +1 down or -1 up, passed to key_down or key_up. Returns 0 when
// taken, -1 for any other kind or code. Main thread or the hook's thread.
std::int32_t window_event_hook(std::int32_t kind, std::int32_t code, std::int32_t direction);
// A raw key message with its 9-bit hardware scan code, reported before anything else is
// done with the key. Returns 0: key messages are never claimed. Any thread.
std::int32_t raw_key_hook(std::uint32_t scan_code, bool down);

// What the window sizing asks of the toolkit; the window supplies its own calls, tests
// record them.
struct window_sizing_calls {
    // Tells the window manager the only size the user may give the window; 0 x 0 lifts it.
    void (*hold_size)(std::int32_t width, std::int32_t height);
    // Asks for a window of width x height and for a redisplay.
    void (*ask_for_size)(std::int32_t width, std::int32_t height);
    void (*go_full_screen)();
};
// apply_window_sizing's bookkeeping on window_state, fullscreen_mode and fullscreen_request,
// with the toolkit reached through calls only. Main thread.
void size_window_for_frame(std::int32_t frame_width, std::int32_t frame_height,
                           const window_sizing_calls& calls);
// The toolkit's report of the window's new size: ends the wait of a full-screen change and
// asks for a redraw. Main thread.
void note_window_reshape(std::int32_t width, std::int32_t height);

// Test seam: the window's modes, geometry and reports as at process start.
void reset_window_state_for_tests();
