// SPDX-License-Identifier: GPL-2.0-or-later
// Terminal key decoding. A key arrives as one byte (a character or a control character),
// as a UTF-8 sequence (characters beyond ASCII, taken back to code page 437), or as an
// escape sequence: ESC [ parameters final (CSI), ESC O final (SS3), or ESC and any other
// key, which is that key with Alt. Terminals differ in which of these they send for the
// cursor block and the function keys, so every common form is accepted.
//
// A read may end in the middle of a sequence; the decoder keeps the unfinished bytes and
// goes on with the next read. A lone Escape cannot be told from the start of a sequence
// until no more bytes come, which is why the caller waits a moment before finishing it.
#include "runtime/keyboard/terminal_keys.h"

#include <algorithm>

#include "runtime/display/cp437_unicode.h"
#include "runtime/keyboard/key_intake.h"

namespace {

constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t control_c = 0x03;
constexpr std::uint8_t control_l = 0x0C;
constexpr std::uint8_t control_s = 0x13;
constexpr std::uint8_t delete_character = 0x7F;

constexpr std::int32_t tab_code = 9;
constexpr std::int32_t backspace_code = 8;
constexpr std::int32_t enter_code = 13;

constexpr std::int32_t up_code = 0x4800;
constexpr std::int32_t down_code = 0x5000;
constexpr std::int32_t right_code = 0x4D00;
constexpr std::int32_t left_code = 0x4B00;
constexpr std::int32_t home_code = 0x4700;
constexpr std::int32_t end_code = 0x4F00;
constexpr std::int32_t page_up_code = 0x4900;
constexpr std::int32_t page_down_code = 0x5100;
constexpr std::int32_t f1_code = 0x3B00;
constexpr std::int32_t f2_code = 0x3C00;
constexpr std::int32_t f3_code = 0x3D00;
constexpr std::int32_t f4_code = 0x3E00;
constexpr std::int32_t f5_code = 0x3F00;
constexpr std::int32_t f6_code = 0x4000;
constexpr std::int32_t f7_code = 0x4100;
constexpr std::int32_t f8_code = 0x4200;
constexpr std::int32_t f9_code = 0x4300;
constexpr std::int32_t f10_code = 0x4400;
constexpr std::int32_t f11_code = 0x8500;
constexpr std::int32_t f12_code = 0x8600;

// A sequence with more parameter bytes than this is nothing a keyboard sends.
constexpr std::size_t longest_parameters = 16;

struct final_key {
    std::uint8_t final;
    std::int32_t code;
};

// The final byte of CSI and SS3 sequences for the keys that have one of their own.
// clang-format off
constexpr std::array<final_key, 10> final_keys{{
    {'A', up_code}, {'B', down_code}, {'C', right_code}, {'D', left_code},
    {'H', home_code}, {'F', end_code},
    {'P', f1_code}, {'Q', f2_code}, {'R', f3_code}, {'S', f4_code},
}};
// clang-format on

struct numbered_key {
    std::int32_t number;
    std::int32_t code;
};

// CSI number ~: the VT220 editing keys and function keys, with the rxvt variants of Home
// and End.
// clang-format off
constexpr std::array<numbered_key, 20> numbered_keys{{
    {1, home_code}, {2, insert_key}, {3, delete_key}, {4, end_code},
    {5, page_up_code}, {6, page_down_code}, {7, home_code}, {8, end_code},
    {11, f1_code}, {12, f2_code}, {13, f3_code}, {14, f4_code}, {15, f5_code},
    {17, f6_code}, {18, f7_code}, {19, f8_code}, {20, f9_code}, {21, f10_code},
    {23, f11_code}, {24, f12_code},
}};
// clang-format on

// What one attempt at the front of the pending bytes found.
enum class found { key, nothing, incomplete, overlong };
struct parse_result {
    found kind;
    std::size_t length;  // bytes taken (key and nothing)
    terminal_key key;
};

parse_result incomplete() {
    return {found::incomplete, 0, {}};
}
parse_result nothing(std::size_t length) {
    return {found::nothing, length, {}};
}
parse_result key(std::size_t length, std::int32_t code, std::int32_t modifiers = 0) {
    return {found::key, length, {code, modifiers}};
}

std::int32_t code_of_final(std::uint8_t final) {
    for (const final_key& entry : final_keys) {
        if (entry.final == final) {
            return entry.code;
        }
    }
    return 0;
}

std::int32_t code_of_number(std::int32_t number) {
    for (const numbered_key& entry : numbered_keys) {
        if (entry.number == number) {
            return entry.code;
        }
    }
    return 0;
}

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8 (taken as Alt).
std::int32_t modifiers_of(std::int32_t parameter) {
    if (parameter < 2) {
        return 0;
    }
    const std::int32_t bits = parameter - 1;
    std::int32_t modifiers = 0;
    if ((bits & 1) != 0) {
        modifiers |= modifier_shift;
    }
    if ((bits & (2 | 8)) != 0) {
        modifiers |= modifier_alt;
    }
    if ((bits & 4) != 0) {
        modifiers |= modifier_ctrl;
    }
    return modifiers;
}

// The cp437 code whose glyph is code_point, or -1. Code 0 and 255 read as a space in the
// table; a typed non-breaking space is 255.
std::int32_t cp437_of(std::uint32_t code_point) {
    if (code_point == 0x00A0) {
        return 0xFF;
    }
    for (std::int32_t code = 1; code < 0xFF; ++code) {
        if (cp437_unicode[static_cast<std::size_t>(code)] == code_point) {
            return code;
        }
    }
    return -1;
}

parse_result parse_utf8(const std::uint8_t* bytes, std::size_t count) {
    const std::uint8_t lead = bytes[0];
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code_point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code_point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code_point = lead & 0x07u;
    } else {
        return nothing(1);  // a stray continuation byte or no UTF-8 lead at all
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == count) {
            return incomplete();
        }
        if ((bytes[i] & 0xC0) != 0x80) {
            return nothing(i);
        }
        code_point = code_point << 6 | (bytes[i] & 0x3Fu);
    }
    const std::int32_t code = cp437_of(code_point);
    return code < 0 ? nothing(length) : key(length, code);
}

// One key that is not an escape sequence, as the window delivers it: control characters
// are Ctrl and a letter, except the keys that have a control character of their own.
parse_result parse_single(const std::uint8_t* bytes, std::size_t count) {
    const std::uint8_t byte = bytes[0];
    if (byte >= 0x80) {
        return parse_utf8(bytes, count);
    }
    switch (byte) {
        case '\r':
            return key(1, enter_code);
        case '\n':
            return key(1, enter_code, modifier_ctrl);  // Ctrl+J, Ctrl+Enter on most terminals
        case '\t':
            return key(1, tab_code);
        case '\b':
        case delete_character:
            return key(1, backspace_code);
        case control_c:
            return key(1, break_key);
        case control_s:
            return key(1, pause_key);
        case control_l:
            return key(1, terminal_redraw_key);
        default:
            break;
    }
    if (byte >= 0x20) {
        return key(1, byte);
    }
    if (byte >= 1 && byte <= 26) {
        return key(1, byte + 96, modifier_ctrl);
    }
    // Ctrl+@ (code 0) and Ctrl with \ ] ^ _ arrive as their control characters.
    return key(1, byte, modifier_ctrl);
}

// ESC [ parameters final; bytes[0] is ESC.
parse_result parse_csi(const std::uint8_t* bytes, std::size_t count) {
    if (count < 3) {
        return incomplete();
    }
    if (bytes[2] == '[') {
        // The Linux console's F1 to F5: ESC [ [ A to E.
        if (count < 4) {
            return incomplete();
        }
        if (bytes[3] >= 'A' && bytes[3] <= 'E') {
            return key(4, f1_code + (bytes[3] - 'A') * 0x100);
        }
        return nothing(4);
    }
    std::size_t end = 2;
    while (end < count && bytes[end] >= 0x30 && bytes[end] <= 0x3F) {
        if (end - 2 >= longest_parameters) {
            return {found::overlong, end + 1, {}};
        }
        ++end;
    }
    if (end == count) {
        return incomplete();
    }
    const std::uint8_t final = bytes[end];
    if (final < 0x40 || final > 0x7E) {
        return nothing(end);  // broken off; the stray byte is read again as a key of its own
    }
    std::array<std::int32_t, 2> parameters{0, 0};
    std::size_t index = 0;
    for (std::size_t i = 2; i < end; ++i) {
        if (bytes[i] == ';') {
            ++index;
        } else if (bytes[i] >= '0' && bytes[i] <= '9' && index < parameters.size()) {
            parameters[index] = std::min(parameters[index] * 10 + (bytes[i] - '0'), 9999);
        } else {
            return nothing(end + 1);  // private parameters: a report, not a key
        }
    }
    const std::size_t length = end + 1;
    const std::int32_t modifiers = modifiers_of(parameters[1]);
    if (final == '~') {
        const std::int32_t code = code_of_number(parameters[0]);
        return code == 0 ? nothing(length) : key(length, code, modifiers);
    }
    if (final == 'Z') {
        return key(length, tab_code, modifier_shift);
    }
    const std::int32_t code = code_of_final(final);
    return code == 0 ? nothing(length) : key(length, code, modifiers);
}

parse_result parse(const std::uint8_t* bytes, std::size_t count) {
    if (bytes[0] != escape) {
        return parse_single(bytes, count);
    }
    if (count < 2) {
        return incomplete();
    }
    if (bytes[1] == '[') {
        return parse_csi(bytes, count);
    }
    if (bytes[1] == 'O') {
        if (count < 3) {
            return incomplete();
        }
        const std::int32_t code = code_of_final(bytes[2]);
        return code == 0 ? nothing(3) : key(3, code);
    }
    if (bytes[1] == escape) {
        return key(1, escape);  // the first of two Escapes stands alone
    }
    parse_result alt = parse_single(bytes + 1, count - 1);
    if (alt.kind == found::incomplete) {
        return alt;
    }
    ++alt.length;
    if (alt.kind == found::key && alt.key.code >= 0) {
        alt.key.modifiers |= modifier_alt;
    }
    return alt;
}

void drop_front(key_decoder& decoder, std::size_t length) {
    std::copy(decoder.pending.begin() + static_cast<std::ptrdiff_t>(length),
              decoder.pending.begin() + static_cast<std::ptrdiff_t>(decoder.count),
              decoder.pending.begin());
    decoder.count -= length;
}

// Takes every whole key from the front of the pending bytes.
void take_keys(key_decoder& decoder, std::vector<terminal_key>& keys) {
    while (decoder.count > 0) {
        parse_result result = parse(decoder.pending.data(), decoder.count);
        if (result.kind == found::incomplete) {
            if (decoder.count == decoder.pending.size()) {
                // Nothing a key sends runs this long: give up on the first byte.
                drop_front(decoder, 1);
                continue;
            }
            return;
        }
        if (result.kind == found::key) {
            keys.push_back(result.key);
        }
        if (result.kind == found::overlong) {
            decoder.skipping = true;
        }
        drop_front(decoder, result.length);
    }
}

}  // namespace

void decode_terminal_bytes(key_decoder& decoder, const std::uint8_t* bytes, std::size_t count,
                           std::vector<terminal_key>& keys) {
    for (std::size_t i = 0; i < count; ++i) {
        if (decoder.skipping) {
            // The rest of an overlong sequence: its parameters, then its final byte.
            if (bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
                continue;
            }
            decoder.skipping = false;
            if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) {
                continue;
            }
        }
        decoder.pending[decoder.count++] = bytes[i];
        // Whole keys leave at once, so only a sequence in progress stays pending.
        take_keys(decoder, keys);
    }
}

bool keys_pending(const key_decoder& decoder) {
    return decoder.count > 0;
}

void finish_terminal_keys(key_decoder& decoder, std::vector<terminal_key>& keys) {
    if (decoder.count == 1 && decoder.pending[0] == escape) {
        keys.push_back({escape, 0});
    } else if (decoder.count == 2 && decoder.pending[0] == escape && decoder.pending[1] < 0x80) {
        // Alt with [ or O: the start of a sequence that never went on.
        keys.push_back({decoder.pending[1], modifier_alt});
    }
    decoder.count = 0;
    decoder.skipping = false;
}
