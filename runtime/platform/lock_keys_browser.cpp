// SPDX-License-Identifier: GPL-2.0-or-later
// The held modifiers are never sampled: the page learns of them only from their own key
// events, which deliver them.
#include "runtime/platform/lock_keys_browser.h"

#include <atomic>

namespace {

struct page_lock_toggles {
    std::atomic<bool> caps_lock;
    std::atomic<bool> num_lock;
    std::atomic<bool> scroll_lock;
};
page_lock_toggles toggles_seen{};

key_sample page_sample_keys() {
    key_sample sample{};
    sample.caps_lock_on = toggles_seen.caps_lock.load();
    sample.num_lock_on = toggles_seen.num_lock.load();
    sample.scroll_lock_on = toggles_seen.scroll_lock.load();
    return sample;
}

lock_toggles page_lock_toggles_now() {
    return {toggles_seen.caps_lock.load(), toggles_seen.num_lock.load(),
            toggles_seen.scroll_lock.load()};
}

}  // namespace

const lock_key_reader page_lock_key_reader = {page_sample_keys, page_lock_toggles_now};

void set_page_lock_toggles(bool caps_lock_on, bool num_lock_on, bool scroll_lock_on) {
    toggles_seen.caps_lock.store(caps_lock_on);
    toggles_seen.num_lock.store(num_lock_on);
    toggles_seen.scroll_lock.store(scroll_lock_on);
}
