// SPDX-License-Identifier: GPL-2.0-or-later
// Keys from a text terminal: the bytes a terminal sends for each key (characters, control
// characters, UTF-8, escape sequences of the xterm and VT families) become the key codes
// the window would have delivered for the same key, with the modifiers held for it. A
// terminal reports presses only; the caller turns each key into a press and a release.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/keyboard/key_modifiers.h"

// Keys the terminal gives a meaning of its own (negative: never a key code).
inline constexpr std::int32_t terminal_redraw_key = -1;  // Ctrl+L: draw the whole screen again

// Modifier bits of terminal_key: the modifier_* values of key_modifiers.h.
struct terminal_key {
    std::int32_t code;
    std::int32_t modifiers;

    bool operator==(const terminal_key&) const = default;
};

// Bytes of a key sequence that has begun but not ended, kept between reads.
struct key_decoder {
    std::array<std::uint8_t, 32> pending{};
    std::size_t count = 0;
    bool skipping = false;  // inside a sequence too long to be a key, until its final byte
};

// Decodes bytes as they were read, appending each whole key to keys. A sequence cut off at
// the end of bytes is kept in the decoder and completed by the next call. Bytes that form
// no key are dropped. Any thread, one decoder per thread.
void decode_terminal_bytes(key_decoder& decoder, const std::uint8_t* bytes, std::size_t count,
                           std::vector<terminal_key>& keys);

// Whether an unfinished sequence waits in the decoder; the caller waits escape_wait_ms for
// its rest and then calls finish_terminal_keys.
bool keys_pending(const key_decoder& decoder);
// No more bytes came: a lone Escape is the Escape key, Escape and one byte are Alt and that
// key; anything longer is dropped.
void finish_terminal_keys(key_decoder& decoder, std::vector<terminal_key>& keys);

// How long a lone Escape waits for the rest of a sequence. Terminals send a key's sequence
// in one write, so the rest follows within a few milliseconds even over a network.
inline constexpr std::int64_t escape_wait_ms = 50;
