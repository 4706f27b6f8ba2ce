// The page's side of lock_keys_x11.h. The held modifiers are never sampled: the page learns
// of them only from their own key events, which deliver them.
#include <atomic>

#include "runtime/platform/lock_keys_browser.h"
#include "runtime/platform/lock_keys_x11.h"

namespace {

std::atomic<key_sample (*)()> installed_source{nullptr};
std::atomic<bool> caps_lock{false};
std::atomic<bool> num_lock{false};
std::atomic<bool> scroll_lock{false};

}  // namespace

void set_page_lock_toggles(bool caps_lock_on, bool num_lock_on, bool scroll_lock_on) {
    caps_lock.store(caps_lock_on);
    num_lock.store(num_lock_on);
    scroll_lock.store(scroll_lock_on);
}

key_sample sample_keys() {
    if (key_sample(*source)() = installed_source.load()) {
        return source();
    }
    key_sample sample{};
    sample.caps_lock_on = caps_lock.load();
    sample.num_lock_on = num_lock.load();
    sample.scroll_lock_on = scroll_lock.load();
    return sample;
}

lock_toggles sample_lock_toggles() {
    const key_sample sample = sample_keys();
    return {sample.caps_lock_on, sample.num_lock_on, sample.scroll_lock_on};
}

void use_no_keyboard_server() {
    // A page never has one.
}

void set_key_sample_source(key_sample (*source)()) {
    installed_source.store(source);
}
