// SPDX-License-Identifier: GPL-2.0-or-later
// Byte counts of growing tables are worked out in 64 bits, so that they cannot wrap. Where
// std::size_t is narrower (the 32-bit WebAssembly of the browser build) a count beyond it
// asks for SIZE_MAX bytes, which no allocator grants: it fails like any allocation that
// cannot be made, and the caller's out-of-memory path takes over.
#pragma once

#include <cstddef>
#include <cstdint>

inline std::size_t allocation_size(std::uint64_t bytes) {
    return bytes <= SIZE_MAX ? static_cast<std::size_t>(bytes) : SIZE_MAX;
}
