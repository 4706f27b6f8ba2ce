// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/keyboard/lock_keys.h"

#include <atomic>

namespace {

// Holds the installed reader's two functions and a test source, each atomic so the main thread can
// install them while start-up and the frame thread sample. A set test source answers both queries
// in place of the reader, and with neither, every sample reads all off.
struct lock_key_sources {
    std::atomic<key_sample (*)()> keys;
    std::atomic<lock_toggles (*)()> toggles;
    std::atomic<key_sample (*)()> test_source;
};
lock_key_sources sources{};

}  // namespace

void set_lock_key_reader(lock_key_reader reader) {
    sources.keys.store(reader.keys);
    sources.toggles.store(reader.toggles);
}

key_sample sample_keys() {
    if (key_sample(*source)() = sources.test_source.load()) {
        return source();
    }
    key_sample (*keys)() = sources.keys.load();
    return keys != nullptr ? keys() : key_sample{};
}

lock_toggles sample_lock_toggles() {
    // The test source gives a full key sample; only its three lock toggles are passed on.
    if (key_sample(*source)() = sources.test_source.load()) {
        key_sample sample = source();
        return {sample.caps_lock_on, sample.num_lock_on, sample.scroll_lock_on};
    }
    lock_toggles (*toggles)() = sources.toggles.load();
    return toggles != nullptr ? toggles() : lock_toggles{};
}

void set_key_sample_source(key_sample (*source)()) {
    sources.test_source.store(source);
}

// Clears the test source too, so samples fall back to all off.
void reset_lock_keys_for_tests() {
    sources.keys.store(nullptr);
    sources.toggles.store(nullptr);
    sources.test_source.store(nullptr);
}
