#include <atomic>

#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/window_loop.h"
#include "runtime/keyboard/key_intake.h"

std::int32_t fullscreen_mode = 0;
std::int32_t fullscreen_request = -1;
std::int32_t smooth_scaling = 0;
double refresh_rate = 60.0;
window_geometry window_state;
std::atomic<std::int32_t> window_exposed{0};

namespace {

constexpr std::int32_t hook_close = 1;
constexpr std::int32_t hook_key = 2;

constexpr std::int32_t close_button_bit = 1;

std::atomic<std::uint32_t> last_raw_key{0};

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
    last_raw_key.store((scan_code & 0x1FF) | (down ? 0x10000u : 0u));
    return 0;
}

void reset_window_state_for_tests() {
    fullscreen_mode = 0;
    fullscreen_request = -1;
    smooth_scaling = 0;
    refresh_rate = 60.0;
    window_state = window_geometry{};
    window_exposed.store(0);
    last_raw_key.store(0);
}
