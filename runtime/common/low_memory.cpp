// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/low_memory.h"

#include <cstdlib>

#include "runtime/core/errors.h"

low_memory_state emulated_memory{};

void allocate_low_memory() {
    // A second call keeps the existing block, so pointers already taken into it stay valid.
    if (low_memory != nullptr) {
        return;
    }
    // calloc zero-fills the block, which the header promises to callers.
    low_memory = static_cast<std::uint8_t*>(std::calloc(1, low_memory_size));
    if (low_memory == nullptr) {
        raise_critical(error_critical_out_of_memory);
    }
}
