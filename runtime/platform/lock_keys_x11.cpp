#include "runtime/platform/lock_keys_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <atomic>

namespace {

std::atomic<key_sample (*)()> installed_source{nullptr};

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

// The connection, and what the keymap says about it, are fetched on first use and kept;
// a failed attempt is not repeated, so a headless process pays for it once. Polling then
// costs two round trips to the server.
struct keyboard_connection {
    Display* display = nullptr;
    std::array<int, lock_count> indicator_index{-1, -1, -1};
    std::array<KeyCode, modifier_count> keycodes{};
    unsigned int num_lock_mask = 0;
};
keyboard_connection keyboard;
bool connection_tried = false;

Display* connect_keyboard() {
    if (connection_tried) {
        return keyboard.display;
    }
    connection_tried = true;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    for (int i = 0; i < lock_count; ++i) {
        Atom name = XInternAtom(display, indicator_names[i], False);
        int index = -1;
        if (XkbGetNamedIndicator(display, name, &index, nullptr, nullptr, nullptr)) {
            keyboard.indicator_index[i] = index;
        }
    }
    for (int i = 0; i < modifier_count; ++i) {
        keyboard.keycodes[i] = XKeysymToKeycode(display, modifier_keysyms[i]);
    }
    keyboard.num_lock_mask = XkbKeysymToModifiers(display, XK_Num_Lock);
    keyboard.display = display;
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
    unsigned int indicators = 0;
    XkbGetIndicatorState(display, XkbUseCoreKbd, &indicators);
    std::array<bool, lock_count> on{};
    for (int i = 0; i < lock_count; ++i) {
        int index = keyboard.indicator_index[i];
        on[i] = index >= 0 && ((indicators >> index) & 1) != 0;
    }
    // Without indicators the locked modifiers tell Caps Lock and Num Lock.
    if (keyboard.indicator_index[caps] < 0 || keyboard.indicator_index[num] < 0) {
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        if (keyboard.indicator_index[caps] < 0) {
            on[caps] = (state.locked_mods & LockMask) != 0;
        }
        if (keyboard.indicator_index[num] < 0) {
            on[num] = (state.locked_mods & keyboard.num_lock_mask) != 0;
        }
    }
    sample.caps_lock_on = on[caps];
    sample.num_lock_on = on[num];
    sample.scroll_lock_on = on[scroll];

    char keys[32] = {};
    XQueryKeymap(display, keys);
    const auto& codes = keyboard.keycodes;
    sample.scroll_lock_down = is_down(keys, codes[scroll_key]);
    sample.left_shift_down = is_down(keys, codes[left_shift]);
    sample.right_shift_down = is_down(keys, codes[right_shift]);
    sample.left_ctrl_down = is_down(keys, codes[left_ctrl]);
    sample.right_ctrl_down = is_down(keys, codes[right_ctrl]);
    sample.left_alt_down = is_down(keys, codes[left_alt]);
    sample.right_alt_down = is_down(keys, codes[right_alt]) || is_down(keys, codes[alt_gr]);
    return sample;
}

}  // namespace

key_sample sample_keys() {
    key_sample (*source)() = installed_source.load();
    return source != nullptr ? source() : sample_x_keyboard();
}

void set_key_sample_source(key_sample (*source)()) {
    installed_source.store(source);
}
