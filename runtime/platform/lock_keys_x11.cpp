// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/lock_keys_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/core/wakeups.h"
#include "runtime/platform/display_x11.h"

namespace {

enum lock { caps, num, scroll, lock_count };
constexpr std::array<const char*, lock_count> indicator_names = {"Caps Lock", "Num Lock",
                                                                 "Scroll Lock"};

enum modifier {
    scroll_key,
    left_shift,
    right_shift,
    left_ctrl,
    right_ctrl,
    left_alt,
    right_alt,
    // Many layouts put AltGr (ISO_Level3_Shift) where the right Alt key is.
    alt_gr,
    modifier_count
};
constexpr std::array<KeySym, modifier_count> modifier_keysyms = {
    XK_Scroll_Lock, XK_Shift_L, XK_Shift_R, XK_Control_L,
    XK_Control_R,   XK_Alt_L,   XK_Alt_R,   XK_ISO_Level3_Shift};

// Where the keyboard shows its lock toggles: the indicator of each (-1 when the keymap
// has none) and the modifier that Num Lock locks.
struct lock_layout {
    std::array<int, lock_count> indicator_index{-1, -1, -1};
    unsigned int num_lock_mask = 0;
};

lock_layout read_lock_layout(Display* display) {
    lock_layout layout;
    for (std::size_t i = 0; i < lock_count; ++i) {
        Atom name = XInternAtom(display, indicator_names[i], False);
        int index = -1;
        if (XkbGetNamedIndicator(display, name, &index, nullptr, nullptr, nullptr)) {
            layout.indicator_index[i] = index;
        }
    }
    layout.num_lock_mask = XkbKeysymToModifiers(display, XK_Num_Lock);
    return layout;
}

bool needs_locked_modifiers(const lock_layout& layout) {
    return layout.indicator_index[caps] < 0 || layout.indicator_index[num] < 0;
}

// Without indicators the locked modifiers tell Caps Lock and Num Lock.
lock_toggles toggles_from(const lock_layout& layout, unsigned int indicators,
                          unsigned int locked_modifiers) {
    std::array<bool, lock_count> on{};
    for (std::size_t i = 0; i < lock_count; ++i) {
        int index = layout.indicator_index[i];
        on[i] = index >= 0 && ((indicators >> index) & 1) != 0;
    }
    if (layout.indicator_index[caps] < 0) {
        on[caps] = (locked_modifiers & LockMask) != 0;
    }
    if (layout.indicator_index[num] < 0) {
        on[num] = (locked_modifiers & layout.num_lock_mask) != 0;
    }
    return {on[caps], on[num], on[scroll]};
}

// One round trip for the indicators, and a second one only for a keymap that lacks them.
lock_toggles read_toggles(Display* display, const lock_layout& layout) {
    unsigned int indicators = 0;
    XkbGetIndicatorState(display, XkbUseCoreKbd, &indicators);
    XkbStateRec state{};
    if (needs_locked_modifiers(layout)) {
        XkbGetState(display, XkbUseCoreKbd, &state);
    }
    return toggles_from(layout, indicators, state.locked_mods);
}

// The connection, and what the keymap says about it, are fetched on first use and kept;
// a failed attempt is not repeated, so a headless process pays for it once.
struct keyboard_connection {
    Display* display = nullptr;
    lock_layout layout;
    std::array<KeyCode, modifier_count> keycodes{};
};

// What the reports on the hook's connection have said so far. Written by watch_lock_toggles
// before the hook's thread starts, then by that thread alone.
struct lock_watch {
    lock_layout layout;
    unsigned int indicators = 0;
    unsigned int locked_modifiers = 0;
};

struct lock_keys_x11_state {
    keyboard_connection keyboard;
    bool connection_tried = false;
    lock_watch watched;
    // The toggles as last reported, for the frame thread: one bit per lock, and a bit that
    // says the reports are being received at all.
    std::atomic<std::uint32_t> reported_toggles{0};
};
lock_keys_x11_state x11_keys;

Display* connect_keyboard() {
    if (x11_keys.connection_tried) {
        return x11_keys.keyboard.display;
    }
    x11_keys.connection_tried = true;
    Display* display = open_x_display();
    if (display == nullptr) {
        return nullptr;
    }
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    x11_keys.keyboard.layout = read_lock_layout(display);
    for (std::size_t i = 0; i < modifier_count; ++i) {
        x11_keys.keyboard.keycodes[i] = XKeysymToKeycode(display, modifier_keysyms[i]);
    }
    x11_keys.keyboard.display = display;
    return display;
}

bool is_down(const char keys[32], KeyCode keycode) {
    return keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

key_sample sample_x_keyboard() {
    key_sample sample{};
    Display* display = connect_keyboard();
    if (display == nullptr) {
        return sample;
    }
    lock_toggles toggles = read_toggles(display, x11_keys.keyboard.layout);
    sample.caps_lock_on = toggles.caps_lock_on;
    sample.num_lock_on = toggles.num_lock_on;
    sample.scroll_lock_on = toggles.scroll_lock_on;

    char keys[32] = {};
    XQueryKeymap(display, keys);
    const auto& codes = x11_keys.keyboard.keycodes;
    sample.scroll_lock_down = is_down(keys, codes[scroll_key]);
    sample.left_shift_down = is_down(keys, codes[left_shift]);
    sample.right_shift_down = is_down(keys, codes[right_shift]);
    sample.left_ctrl_down = is_down(keys, codes[left_ctrl]);
    sample.right_ctrl_down = is_down(keys, codes[right_ctrl]);
    sample.left_alt_down = is_down(keys, codes[left_alt]);
    sample.right_alt_down = is_down(keys, codes[right_alt]) || is_down(keys, codes[alt_gr]);
    return sample;
}

constexpr std::uint32_t caps_bit = 1;
constexpr std::uint32_t num_bit = 2;
constexpr std::uint32_t scroll_bit = 4;
constexpr std::uint32_t watching_bit = 8;
void publish_watched_toggles() {
    lock_toggles toggles = toggles_from(x11_keys.watched.layout, x11_keys.watched.indicators,
                                        x11_keys.watched.locked_modifiers);
    const std::uint32_t reported = watching_bit | (toggles.caps_lock_on ? caps_bit : 0) |
                                   (toggles.num_lock_on ? num_bit : 0) |
                                   (toggles.scroll_lock_on ? scroll_bit : 0);
    // The frame thread, which turns a switched lock into its key, may be resting.
    if (x11_keys.reported_toggles.exchange(reported) != reported) {
        wake_sleepers();
    }
}

}  // namespace

key_sample x11_sample_keys() {
    return sample_x_keyboard();
}

lock_toggles x11_lock_toggles() {
    std::uint32_t reported = x11_keys.reported_toggles.load();
    if ((reported & watching_bit) != 0) {
        return {(reported & caps_bit) != 0, (reported & num_bit) != 0,
                (reported & scroll_bit) != 0};
    }
    Display* display = connect_keyboard();
    if (display == nullptr) {
        return {};
    }
    return read_toggles(display, x11_keys.keyboard.layout);
}

int watch_lock_toggles(Display* display) {
    int opcode = 0, event_base = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event_base, &error, &major, &minor)) {
        return -1;
    }
    x11_keys.watched = lock_watch{};
    x11_keys.watched.layout = read_lock_layout(display);
    // The indicators change with the toggles wherever the keyboard's focus is; the locked
    // modifiers are asked for only where an indicator is missing.
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbIndicatorStateNotify, XkbAllIndicatorsMask,
                          XkbAllIndicatorsMask);
    if (needs_locked_modifiers(x11_keys.watched.layout)) {
        XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask,
                              XkbModifierLockMask);
    }
    // Read after selecting: a change in between is also reported, so the reports that
    // follow end at the newest state.
    XkbGetIndicatorState(display, XkbUseCoreKbd, &x11_keys.watched.indicators);
    if (needs_locked_modifiers(x11_keys.watched.layout)) {
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        x11_keys.watched.locked_modifiers = state.locked_mods;
    }
    publish_watched_toggles();
    return event_base;
}

void take_lock_report(const XEvent& event) {
    const auto& report = reinterpret_cast<const XkbEvent&>(event);
    if (report.any.xkb_type == XkbIndicatorStateNotify) {
        x11_keys.watched.indicators = report.indicators.state;
    } else if (report.any.xkb_type == XkbStateNotify) {
        x11_keys.watched.locked_modifiers = report.state.locked_mods;
    } else {
        return;
    }
    publish_watched_toggles();
}

void stop_watching_lock_toggles() {
    x11_keys.reported_toggles.store(0);
}

void reset_lock_keys_x11_for_tests() {
    x11_keys.reported_toggles.store(0);
    if (x11_keys.keyboard.display != nullptr) {
        XCloseDisplay(x11_keys.keyboard.display);
    }
    x11_keys.keyboard = keyboard_connection{};
    x11_keys.connection_tried = false;
    x11_keys.watched = lock_watch{};
}
