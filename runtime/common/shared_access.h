// SPDX-License-Identifier: GPL-2.0-or-later
// Memory that one thread writes while another reads it without a lock: the shown page's
// cells and cursor (program thread writes, frame thread reads), the emulated PC memory,
// the indexed lists' tables. Every access on either side is an atomic access of its own,
// so none is undefined behaviour and none is torn below its own size; a reader of many
// words may still find some old and some new ones, which each caller tolerates (the frame
// thread draws the rest on its next pass).
//
// The compiler's atomic built-ins rather than std::atomic_ref, which the browser build's
// toolchain lacks. A relaxed load or store compiles to the plain move it replaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

enum class sharing : int {
    relaxed = __ATOMIC_RELAXED,
    acquire = __ATOMIC_ACQUIRE,
    release = __ATOMIC_RELEASE,
    ordered = __ATOMIC_SEQ_CST,
};

template <sharing order = sharing::relaxed, typename T>
inline T load_shared(const T& place) {
    return __atomic_load_n(&place, static_cast<int>(order));
}

template <sharing order = sharing::relaxed, typename T>
inline void store_shared(T& place, T value) {
    __atomic_store_n(&place, value, static_cast<int>(order));
}

// A field of a shared record that the writing thread changes in place: every read and
// write of it is a relaxed atomic access, while the code that uses it reads as if it were
// a plain value. One thread writes it, so the compound assignments need no exchange.
template <typename T>
struct shared_value {
    T value;

    operator T() const { return load_shared(value); }
    shared_value& operator=(T changed) {
        store_shared(value, changed);
        return *this;
    }
    // A copy between fields names its type (field = T{other}), so that it stays one
    // atomic store; the records holding these fields stay trivially copyable.
    shared_value& operator=(const shared_value&) = delete;
    shared_value& operator+=(T step) {
        store_shared(value, static_cast<T>(load_shared(value) + step));
        return *this;
    }
    shared_value& operator-=(T step) {
        store_shared(value, static_cast<T>(load_shared(value) - step));
        return *this;
    }
    shared_value& operator++() { return *this += T{1}; }
    shared_value& operator--() { return *this -= T{1}; }
    T operator++(int) {
        const T old = *this;
        *this += T{1};
        return old;
    }
    T operator--(int) {
        const T old = *this;
        *this -= T{1};
        return old;
    }
};

namespace shared_detail {

// Whole words may overlay bytes of any type.
using word = std::uint64_t __attribute__((may_alias));
using half = std::uint16_t __attribute__((may_alias));

inline bool word_aligned(const void* place) {
    return reinterpret_cast<std::uintptr_t>(place) % sizeof(word) == 0;
}

inline bool half_aligned(const void* place) {
    return reinterpret_cast<std::uintptr_t>(place) % sizeof(half) == 0;
}

}  // namespace shared_detail

// Copies count bytes out of shared memory into private memory, word by word where the
// source is aligned.
inline void copy_from_shared(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    using shared_detail::word;
    std::size_t i = 0;
    for (; i < count && !shared_detail::word_aligned(from + i); ++i) {
        to[i] = load_shared(from[i]);
    }
    for (; i + sizeof(word) <= count; i += sizeof(word)) {
        const word value = load_shared(*reinterpret_cast<const word*>(from + i));
        std::memcpy(to + i, &value, sizeof(word));
    }
    for (; i < count; ++i) {
        to[i] = load_shared(from[i]);
    }
}

// Whether count bytes of shared memory equal those of private memory, read word by word
// where the shared side is aligned. A frame pass that finds the page unchanged reads no
// more than this.
inline bool shared_equals(const std::uint8_t* shared, const std::uint8_t* mine, std::size_t count) {
    using shared_detail::word;
    std::size_t i = 0;
    for (; i < count && !shared_detail::word_aligned(shared + i); ++i) {
        if (load_shared(shared[i]) != mine[i]) {
            return false;
        }
    }
    // Differences are gathered over a line of words before they are tested: one branch
    // per line rather than per word.
    constexpr std::size_t line = 8 * sizeof(word);
    for (; i + line <= count; i += line) {
        word difference = 0;
        for (std::size_t k = 0; k < line; k += sizeof(word)) {
            word value;
            std::memcpy(&value, mine + i + k, sizeof(word));
            difference |= load_shared(*reinterpret_cast<const word*>(shared + i + k)) ^ value;
        }
        if (difference != 0) {
            return false;
        }
    }
    for (; i + sizeof(word) <= count; i += sizeof(word)) {
        word value;
        std::memcpy(&value, mine + i, sizeof(word));
        if (load_shared(*reinterpret_cast<const word*>(shared + i)) != value) {
            return false;
        }
    }
    for (; i < count; ++i) {
        if (load_shared(shared[i]) != mine[i]) {
            return false;
        }
    }
    return true;
}

// Copies count bytes of private memory, or of shared memory that only the calling thread
// writes, into shared memory; the ranges may overlap.
inline void copy_to_shared(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    using shared_detail::word;
    if (to == from || count == 0) {
        return;
    }
    const auto source_word = [&](std::size_t i) {
        word value;
        std::memcpy(&value, from + i, sizeof(word));
        return value;
    };
    if (to < from || to >= from + count) {
        std::size_t i = 0;
        for (; i < count && !shared_detail::word_aligned(to + i); ++i) {
            store_shared(to[i], from[i]);
        }
        for (; i + sizeof(word) <= count; i += sizeof(word)) {
            store_shared(*reinterpret_cast<word*>(to + i), source_word(i));
        }
        for (; i < count; ++i) {
            store_shared(to[i], from[i]);
        }
        return;
    }
    // Overlapping with the destination above the source: from the end backwards.
    std::size_t end = count;
    for (; end > 0 && !shared_detail::word_aligned(to + end); --end) {
        store_shared(to[end - 1], from[end - 1]);
    }
    for (; end >= sizeof(word); end -= sizeof(word)) {
        store_shared(*reinterpret_cast<word*>(to + end - sizeof(word)),
                     source_word(end - sizeof(word)));
    }
    for (; end > 0; --end) {
        store_shared(to[end - 1], from[end - 1]);
    }
}

// Stores one 16-bit value (a text cell) at a place of any alignment.
inline void store_shared_half(std::uint8_t* to, std::uint16_t value) {
    if (shared_detail::half_aligned(to)) {
        store_shared(*reinterpret_cast<shared_detail::half*>(to), value);
        return;
    }
    std::uint8_t bytes[2];
    std::memcpy(bytes, &value, sizeof(bytes));
    store_shared(to[0], bytes[0]);
    store_shared(to[1], bytes[1]);
}
